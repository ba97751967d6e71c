-- Demo comments on the demo posts. The post counters follow by trigger.

insert into public.post_comments (post_id, user_id, comment, created_at)
select p.post_id, c.user_id::uuid, c.comment, localtimestamp - c.age
from public.posts p
join (values
  ('Our solar charger works!', '11111111-0000-0000-0000-000000000005', 'Brilliant! How long does a full charge take?', interval '5 hours'),
  ('Our solar charger works!', '11111111-0000-0000-0000-000000000004', 'Let us show it at the next open day.', interval '4 hours'),
  ('River sensors installed this week.', '11111111-0000-0000-0000-000000000001', 'Can we see the readings online?', interval '1 day')
) as c(caption, user_id, comment, age) on c.caption = p.caption;
