-- Demo creator earnings: the management account is a monetized creator with
-- a balance and payment history; the employer account makes a course but is
-- not monetized yet. Never applied to a hosted project.

insert into public.courses (id, title, description, image_url, framework_id, created_by, created_at) values
 ('28280000-0000-0000-0000-000000000001', 'Sensors for Beginners', 'Light, sound and distance sensors.', '',
  '33333333-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000003', now() - interval '20 days');

insert into public.course_analytics (course_id, user_id, total_views, unique_viewers, total_watch_time_minutes,
                                     avg_completion_rate, total_enrollments, revenue_generated, last_viewed_at) values
 ('44444444-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000004', 8450, 3120, 41800, 72.5, 640, 98.40,
  now() - interval '2 hours'),
 ('44444444-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000004', 4000, 1585, 20810, 58.0, 310, 54.00,
  now() - interval '1 day'),
 ('28280000-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000003', 3200, 1410, 8400, 44.2, 190, 0,
  now() - interval '3 days');

insert into public.creator_monetization (user_id, is_monetized, monetization_enabled_at, total_views, total_watch_hours,
                                         total_earnings, pending_earnings, lifetime_earnings, minimum_payout) values
 ('11111111-0000-0000-0000-000000000004', true, now() - interval '60 days', 12450, 1043.5, 152.40, 57.50, 152.40, 10),
 ('11111111-0000-0000-0000-000000000003', false, null, 3200, 140, 0, 0, 0, 10);

insert into public.payment_history (user_id, amount, platform_fee, net_amount, currency, payment_method, payment_provider,
                                    payment_details, transaction_id, status, requested_at, processed_at) values
 ('11111111-0000-0000-0000-000000000004', 50.00, 0, 50.00, 'USD', 'mobile_money', 'mpesa',
  '{"phone_number": "+255712345678", "provider": "mpesa"}', 'TXN_1717999200000', 'completed',
  now() - interval '40 days', now() - interval '37 days'),
 ('11111111-0000-0000-0000-000000000004', 44.90, 0, 44.90, 'USD', 'bank_transfer', 'bank',
  '{"account_name": "David Management", "account_number": "0150123456", "bank_name": "CRDB Bank", "bank_branch": "Arusha"}',
  'TXN_1720591200000', 'processing', now() - interval '10 days', null);

insert into public.creator_earnings (user_id, amount, source_type, source_id, description, created_at) values
 ('11111111-0000-0000-0000-000000000004', 152.40, 'course_views', '44444444-0000-0000-0000-000000000001',
  'Course views', now() - interval '45 days'),
 ('11111111-0000-0000-0000-000000000004', -50.00, 'withdrawal', null, 'Withdrawal request: TXN_1717999200000',
  now() - interval '40 days'),
 ('11111111-0000-0000-0000-000000000004', -44.90, 'withdrawal', null, 'Withdrawal request: TXN_1720591200000',
  now() - interval '10 days');
