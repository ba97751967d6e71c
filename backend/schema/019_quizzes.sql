-- Learners' points: one row of figures per user, filled by the backend
-- (service role or its own jobs); signed-in users read every row, clients
-- never write. `user_id` refers to the profile, so a read can embed it as
-- profiles:user_id(username, avatar_url).

create table if not exists public.user_stats (
  user_id uuid primary key references public.profiles (id) on delete cascade,
  rank integer,
  total_points integer,
  courses_completed integer,
  current_streak integer
);

create index if not exists user_stats_total_points_idx on public.user_stats (total_points desc nulls last);

alter table public.user_stats enable row level security;

drop policy if exists user_stats_read on public.user_stats;
create policy user_stats_read on public.user_stats
  for select to authenticated using (true);

revoke insert, update, delete on public.user_stats from anon, authenticated;
grant select on public.user_stats to authenticated;
