-- Comments on feed posts, and the post's comment counter.
--
-- The counter is never trusted to callers: a trigger on `posts` sets
-- `comments_count` to the number of comment rows whenever a post is written,
-- and every change of `post_comments` rewrites its post, so the counter
-- always equals the rows. `increment_comments_count(post_id)` keeps the name
-- and argument clients call after adding a comment, but only recounts:
-- calling it again changes nothing.

create table public.post_comments (
  id uuid primary key default gen_random_uuid(),
  post_id uuid not null,
  user_id uuid not null,
  comment text not null,
  created_at timestamp without time zone not null default now(),
  constraint post_comments_post_id_fkey foreign key (post_id) references public.posts (post_id) on delete cascade,
  constraint post_comments_user_id_fkey foreign key (user_id) references public.profiles (id) on delete cascade
);
create index post_comments_post_created_idx on public.post_comments (post_id, created_at desc);

alter table public.post_comments enable row level security;

create policy post_comments_read on public.post_comments
  for select to authenticated using (true);
create policy post_comments_insert_own on public.post_comments
  for insert to authenticated with check (user_id = auth.uid());

-- Rewrites one post so that its counter triggers recount it.
create or replace function public.recount_post(target uuid) returns void
language sql security definer set search_path = public as $$
  update public.posts set comments_count = comments_count where post_id = target;
$$;
revoke all on function public.recount_post(uuid) from public, anon, authenticated;

create or replace function public.keep_post_comments_count() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  new.comments_count := (select count(*) from public.post_comments c where c.post_id = new.post_id);
  return new;
end
$$;

create trigger posts_keep_comments_count
  before insert or update on public.posts
  for each row execute function public.keep_post_comments_count();

create or replace function public.post_comments_changed() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  if tg_op <> 'INSERT' then
    perform public.recount_post(old.post_id);
  end if;
  if tg_op <> 'DELETE' and (tg_op = 'INSERT' or new.post_id is distinct from old.post_id) then
    perform public.recount_post(new.post_id);
  end if;
  return null;
end
$$;

create trigger post_comments_recount
  after insert or delete or update of post_id on public.post_comments
  for each row execute function public.post_comments_changed();

create or replace function public.increment_comments_count(post_id uuid) returns void
language sql security definer set search_path = public as $$
  select public.recount_post($1);
$$;
revoke all on function public.increment_comments_count(uuid) from public, anon;
grant execute on function public.increment_comments_count(uuid) to authenticated;
