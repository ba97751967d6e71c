-- Demo social network: posts with pictures served by the local storage
-- (the files are in backend/seed/storage/images/), likes, stories of the
-- last day, social profiles and a conversation between two demo members.
-- Uses the psql variable backend_url (the address the local server answers
-- on).

\set pictures :backend_url '/storage/v1/object/public/images/'

insert into public.posts (user_id, caption, image_url, created_at) values
 ('11111111-0000-0000-0000-000000000004', 'Saturday workshop: thirty new makers soldered their first circuit.',
  :'pictures' || 'demo/workshop.jpg', localtimestamp - interval '40 minutes'),
 ('11111111-0000-0000-0000-000000000001', 'Our line-following robot finished the course in 41 seconds!',
  :'pictures' || 'demo/robot.jpg', localtimestamp - interval '3 hours'),
 ('11111111-0000-0000-0000-000000000005', 'Breadboard of the week: a rain alarm for the school garden.',
  :'pictures' || 'demo/circuit.jpg', localtimestamp - interval '9 days');

-- Likes (the counters follow by trigger).
insert into public.post_likes (post_id, user_id)
select p.post_id, u.id
from public.posts p
cross join (values ('11111111-0000-0000-0000-000000000001'::uuid), ('11111111-0000-0000-0000-000000000002'::uuid),
                   ('11111111-0000-0000-0000-000000000003'::uuid), ('11111111-0000-0000-0000-000000000005'::uuid)) as u(id)
where p.caption in ('Our solar charger works!', 'Saturday workshop: thirty new makers soldered their first circuit.')
   or (p.caption = 'River sensors installed this week.' and u.id <> '11111111-0000-0000-0000-000000000003');

insert into public.stories (user_id, media_url, media_type, caption, created_at) values
 ('11111111-0000-0000-0000-000000000001', :'pictures' || 'stories/lab.jpg',
  'image', 'In the lab early today', localtimestamp - interval '2 hours'),
 ('11111111-0000-0000-0000-000000000001', :'pictures' || 'stories/team.jpg',
  'image', null, localtimestamp - interval '5 hours'),
 ('11111111-0000-0000-0000-000000000005', :'pictures' || 'stories/demo-day.jpg',
  'image', 'Demo day!', localtimestamp - interval '1 hour');

insert into public.user_profiles (user_id, bio, website, location, phone_number, profession, gender, category,
                                  is_private, social_links, created_at, updated_at) values
 ('11111111-0000-0000-0000-000000000001', 'Robotics club captain. Building things that move.', '', 'Nairobi', '',
  'Student', 'Female', 'Personal', false, '{"instagram": "amina.builds"}', localtimestamp - interval '30 days',
  localtimestamp - interval '2 days'),
 ('11111111-0000-0000-0000-000000000005', 'Community science: water, soil and solar.', 'https://example.org', 'Kisumu', '',
  'Field officer', '', 'Creator', false, '{}', localtimestamp - interval '20 days', localtimestamp - interval '20 days');

with c as (
  insert into public.conversations (user1_id, user2_id, created_at)
  values ('11111111-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000005', localtimestamp - interval '1 day')
  returning id)
insert into public.messages (conversation_id, sender_id, message, is_read, created_at)
select c.id, m.sender::uuid, m.message, m.is_read, localtimestamp - m.age
from c cross join (values
  ('11111111-0000-0000-0000-000000000001', 'Hi Esther! Could we borrow the river sensors for the science fair?', true, interval '1 day'),
  ('11111111-0000-0000-0000-000000000005', 'Of course. Pick them up on Friday.', true, interval '20 hours'),
  ('11111111-0000-0000-0000-000000000001', 'Thank you, see you then!', false, interval '19 hours')
) as m(sender, message, is_read, age);
