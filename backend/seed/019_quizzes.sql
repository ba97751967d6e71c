-- Demo points: the demo accounts ranked by their points, with streaks; the
-- community member has no points yet.

insert into public.user_stats (user_id, rank, total_points, courses_completed, current_streak) values
  ('11111111-0000-0000-0000-000000000001', 2, 1250, 4, 6),
  ('11111111-0000-0000-0000-000000000002', 1, 1480, 5, 12),
  ('11111111-0000-0000-0000-000000000003', 3, 920, 3, 0),
  ('11111111-0000-0000-0000-000000000004', 4, 610, 2, 3),
  ('11111111-0000-0000-0000-000000000005', null, null, 0, 0)
on conflict (user_id) do nothing;
