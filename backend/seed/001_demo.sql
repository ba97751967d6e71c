-- Demo data for local runs: one account per role (all with the password
-- "tallowyn-demo"), their profiles, maker projects with donations, search
-- texts, a small course catalogue and a few posts. Never applied to a hosted
-- project.

with accounts(id, email, full_name, role) as (values
  ('11111111-0000-0000-0000-000000000001'::uuid, 'student@demo.local', 'Amina Student', 'student'),
  ('11111111-0000-0000-0000-000000000002'::uuid, 'employee@demo.local', 'Brian Employee', 'employee'),
  ('11111111-0000-0000-0000-000000000003'::uuid, 'employer@demo.local', 'Carol Employer', 'employer'),
  ('11111111-0000-0000-0000-000000000004'::uuid, 'management@demo.local', 'David Management', 'management'),
  ('11111111-0000-0000-0000-000000000005'::uuid, 'community@demo.local', 'Esther Community', 'community'))
insert into auth.users (id, email, encrypted_password, email_confirmed_at, last_sign_in_at, raw_user_meta_data)
select id, email,
       'scrypt$15$8$1$RXzmPl3l06WoJveJ-XGs9g$6HzLmhkJWUgoxCafmoFdYFWaFiVn-GokNvUIELcvCnQ',
       now(), null,
       jsonb_build_object('full_name', full_name, 'role', role,
                          'legal_consent_accepted', true, 'payment_consent_accepted', true,
                          'terms_version', '1.0.0', 'privacy_version', '1.0.0',
                          'consent_timestamp', to_char(now(), 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                          'onboarding_completed', true)
from accounts;

insert into auth.identities (user_id, provider, provider_id, identity_data)
select id, 'email', id::text,
       jsonb_build_object('sub', id::text, 'email', email, 'email_verified', true, 'phone_verified', false)
from auth.users where email like '%@demo.local';

insert into public.profiles (id, full_name, username, school, role, email, country, city, skills_interests)
select u.id, u.raw_user_meta_data ->> 'full_name', split_part(u.email, '@', 1), 'Nairobi STEM Academy',
       initcap(u.raw_user_meta_data ->> 'role'), u.email, 'Kenya', 'Nairobi', 'Robotics, solar energy'
from auth.users u where u.email like '%@demo.local';

insert into public.student_profiles (user_id, interests, skill_level)
values ('11111111-0000-0000-0000-000000000001', '{Robotics,"Renewable Energy"}', 'Intermediate');

insert into public.projects (id, project_name, project_description, project_category, difficulty_level,
  estimated_duration_weeks, required_budget, current_funding, funding_goal, tools_required, skills_required,
  learning_outcomes, target_audience, project_status, creator_id, views_count, likes_count, donor_count,
  location, impact_area, sdg_goals, tags, is_featured, is_public, created_at) values
 ('22222222-0000-0000-0000-000000000001', 'Solar Phone Charger', 'Build a solar-powered charging station for a village kiosk.',
  'Renewable Energy', 'Beginner', 4, 150, 90, 150, '{soldering iron,multimeter}', '{electronics}', '{circuits,solar basics}',
  'Secondary students', 'active', '11111111-0000-0000-0000-000000000001', 120, 14, 3, 'Kisumu', 'Energy access',
  '{7,13}', '{solar,electronics}', true, true, now() - interval '2 days'),
 ('22222222-0000-0000-0000-000000000002', 'Line-Following Robot', 'A robot that follows a taped track, for competition practice.',
  'Robotics', 'Intermediate', 6, 300, 120, 300, '{Arduino,3D printer}', '{programming,mechanics}', '{sensors,control loops}',
  'Robotics club', 'planning', '11111111-0000-0000-0000-000000000001', 80, 9, 2, 'Nairobi', 'Education',
  '{4,9}', '{robotics,arduino}', false, true, now() - interval '5 days'),
 ('22222222-0000-0000-0000-000000000003', 'Water Quality Monitor', 'Sensors that report river water quality by SMS.',
  'Environment', 'Advanced', 10, 800, 800, 800, '{sensors,GSM module}', '{programming,chemistry}', '{data logging}',
  'Community groups', 'completed', '11111111-0000-0000-0000-000000000005', 310, 40, 6, 'Mombasa', 'Clean water',
  '{6}', '{water,iot}', true, true, now() - interval '40 days'),
 ('22222222-0000-0000-0000-000000000004', 'Smart Irrigation Kit', 'Soil-moisture driven drip irrigation for school gardens.',
  'Agriculture', 'Intermediate', 8, 450, 60, 450, '{pump,moisture sensor}', '{electronics,agriculture}', '{automation}',
  'Farmers and schools', 'active', '11111111-0000-0000-0000-000000000004', 95, 11, 1, 'Nakuru', 'Food security',
  '{2,6}', '{agriculture,iot}', false, true, now() - interval '1 day'),
 ('22222222-0000-0000-0000-000000000005', 'Staff Training Lab', 'Internal maker lab for staff training sessions.',
  'Education', 'Beginner', 3, 200, 0, 200, null, '{teaching}', null,
  'Staff', 'planning', '11111111-0000-0000-0000-000000000004', 5, 0, 0, 'Nairobi', 'Education',
  '{4}', '{training}', false, false, now() - interval '3 days');

insert into public.project_donors (project_id, donor_id, donation_amount, donation_status, donation_message, is_anonymous, created_at) values
 ('22222222-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000003', 50, 'completed', 'Keep it up!', false, now() - interval '1 day'),
 ('22222222-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000004', 40, 'completed', null, true, now() - interval '2 hours'),
 ('22222222-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000003', 120, 'completed', null, false, now() - interval '45 days'),
 ('22222222-0000-0000-0000-000000000003', '11111111-0000-0000-0000-000000000002', 300, 'completed', 'For clean water', false, now() - interval '60 days'),
 ('22222222-0000-0000-0000-000000000004', '11111111-0000-0000-0000-000000000005', 60, 'completed', null, false, now() - interval '3 hours');

insert into public.searchable_content (content_type, title, description, category, tags, navigation_url) values
 ('project', 'Solar Phone Charger', 'Solar charging station for a village kiosk', 'Renewable Energy', '{solar,electronics}', '/projects/22222222-0000-0000-0000-000000000001'),
 ('project', 'Line-Following Robot', 'Competition practice robot', 'Robotics', '{robotics}', '/projects/22222222-0000-0000-0000-000000000002'),
 ('project', 'Water Quality Monitor', 'River water quality by SMS', 'Environment', '{water,iot}', '/projects/22222222-0000-0000-0000-000000000003'),
 ('donor', 'Carol Employer', 'Supports renewable energy and robotics projects', 'Corporate donor', '{donor}', '/donors/11111111-0000-0000-0000-000000000003'),
 ('report', 'Quarterly Impact Report', 'Projects funded and students reached this quarter', 'Impact', '{report,impact}', '/reports/q1');

insert into public.competition_frameworks (id, name, code, description, website_url, is_active) values
 ('33333333-0000-0000-0000-000000000001', 'Custom Curriculum', 'CUSTOM', 'Our own STEM curriculum', null, true),
 ('33333333-0000-0000-0000-000000000002', 'World Robot Olympiad', 'WRO', 'International robotics competition', 'https://wro-association.org', true),
 ('33333333-0000-0000-0000-000000000003', 'FIRST LEGO League', 'FLL', 'Team robotics challenge', null, true);

insert into public.courses (id, title, description, image_url, framework_id, created_by, created_at) values
 ('44444444-0000-0000-0000-000000000001', 'Introduction to Electronics', 'Circuits, components and safety.', '',
  '33333333-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000004', now() - interval '10 days'),
 ('44444444-0000-0000-0000-000000000002', 'Robot Building Basics', 'From chassis to first program.', '',
  '33333333-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000004', now() - interval '4 days');

insert into public.topics (course_id, title, notes, order_index, duration_minutes) values
 ('44444444-0000-0000-0000-000000000001', 'What is a circuit?', '<p>Current, voltage and resistance.</p>', 0, 20),
 ('44444444-0000-0000-0000-000000000001', 'Soldering safely', '<p>Tools and good habits.</p>', 1, 30),
 ('44444444-0000-0000-0000-000000000002', 'Chassis and motors', '<p>Putting the frame together.</p>', 0, 25);

-- Their pictures are demo files of the local storage, at the address the
-- local server answers on (the psql variable backend_url).
\set stored :backend_url '/storage/v1/object/public/'
insert into public.posts (user_id, caption, image_url, likes_count, comments_count, created_at) values
 ('11111111-0000-0000-0000-000000000001', 'Our solar charger works!',
  :'stored' || 'product-images/products/demo-solar-kit.jpg', 5, 1, now() - interval '6 hours'),
 ('11111111-0000-0000-0000-000000000005', 'River sensors installed this week.',
  :'stored' || 'course_images/demo/sensors.jpg', 8, 0, now() - interval '2 days');
