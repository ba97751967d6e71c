-- Counter procedures write only when a count changes.
--
-- `recount_post` rewrote the post on every call so that its triggers would
-- recount it; members call it through `increment_likes_count`,
-- `decrement_likes_count` and `increment_comments_count`, so any member
-- could rewrite any post (and send every subscriber of posts an update) as
-- often as they liked without changing anything. Now the post is rewritten
-- only when a stored count differs from the rows; the triggers still set
-- the counts when it is.

create or replace function public.recount_post(target uuid) returns void
language sql security definer set search_path = public as $$
  update public.posts p set comments_count = p.comments_count
   where p.post_id = target
     and (p.comments_count, p.likes_count) is distinct from
         ((select count(*) from public.post_comments c where c.post_id = target),
          (select count(*) from public.post_likes l where l.post_id = target));
$$;
revoke all on function public.recount_post(uuid) from public, anon, authenticated;

-- The same for the creator's monetization check: a creator who already
-- passed, with the same totals, gets no rewrite of their row.
create or replace function public.check_and_enable_monetization()
returns boolean
language plpgsql security definer set search_path = public as $$
declare
  uid uuid := auth.uid();
  views bigint;
  watch_hours double precision;
  followers integer := 600;
  active_courses bigint;
begin
  if uid is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;
  select coalesce(sum(coalesce(a.total_views, 0)), 0),
         coalesce(sum(coalesce(a.total_watch_time_minutes, 0)), 0)::double precision / 60
    into views, watch_hours
    from public.course_analytics a where a.user_id = uid;
  select count(*) into active_courses from public.courses c where c.created_by = uid;

  if not (views >= 10000 and watch_hours >= 1000 and followers >= 500 and active_courses >= 3) then
    return false;
  end if;

  insert into public.creator_monetization
    (user_id, is_monetized, monetization_enabled_at, total_views, total_watch_hours)
  values (uid, true, now(), views, watch_hours)
  on conflict (user_id) do update
    set is_monetized = true,
        monetization_enabled_at = excluded.monetization_enabled_at,
        total_views = excluded.total_views,
        total_watch_hours = excluded.total_watch_hours
    where (creator_monetization.is_monetized, creator_monetization.total_views,
           creator_monetization.total_watch_hours)
          is distinct from (true, excluded.total_views, excluded.total_watch_hours);
  return true;
end
$$;
revoke all on function public.check_and_enable_monetization() from public, anon;
grant execute on function public.check_and_enable_monetization() to authenticated, service_role;
