-- Demo forum: a post in each category, one pinned, one about a course, with
-- comments and likes (the post counters follow by trigger).

insert into public.forum_posts (id, user_id, course_id, title, content, category, is_pinned, created_at) values
  ('66666666-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000004', null,
   'Welcome to the community forum',
   'Introduce yourself, ask questions and show what you are building. Be kind and help each other.',
   'discussion', true, localtimestamp - interval '9 days'),
  ('66666666-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000001',
   '44444444-0000-0000-0000-000000000001',
   'Why does my LED burn out?',
   'I connected an LED straight to a 9 V battery and it flashed once. Which resistor should I use?',
   'question', false, localtimestamp - interval '3 hours'),
  ('66666666-0000-0000-0000-000000000003', '11111111-0000-0000-0000-000000000005', null,
   'Our line-following robot',
   'After two weekends of tuning, our robot finally follows the black line around the whole track.',
   'showcase', false, localtimestamp - interval '2 days'),
  ('66666666-0000-0000-0000-000000000004', '11111111-0000-0000-0000-000000000002', null,
   'Best sensors for a weather station?',
   'We want to log temperature, humidity and rain at school. What has worked for you?',
   'discussion', false, localtimestamp - interval '25 minutes');

insert into public.forum_comments (post_id, user_id, content, created_at) values
  ('66666666-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000004',
   'Use about 330 ohms in series; work it out with Ohm''s law from the LED''s voltage.', localtimestamp - interval '2 hours'),
  ('66666666-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000001',
   'Thank you, it works now!', localtimestamp - interval '1 hour'),
  ('66666666-0000-0000-0000-000000000003', '11111111-0000-0000-0000-000000000003',
   'Impressive! Which controller did you use?', localtimestamp - interval '1 day'),
  ('66666666-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000005',
   'Happy to be here.', localtimestamp - interval '8 days');

insert into public.forum_likes (post_id, user_id) values
  ('66666666-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000001'),
  ('66666666-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000002'),
  ('66666666-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000005'),
  ('66666666-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000004'),
  ('66666666-0000-0000-0000-000000000003', '11111111-0000-0000-0000-000000000001'),
  ('66666666-0000-0000-0000-000000000003', '11111111-0000-0000-0000-000000000002'),
  ('66666666-0000-0000-0000-000000000003', '11111111-0000-0000-0000-000000000004');
