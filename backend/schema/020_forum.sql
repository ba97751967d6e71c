-- The community forum: posts with an optional related course, their comments
-- and their likes.
--
-- Members read everything and write only rows of their own. The counters
-- `likes` and `comments_count` follow the rows of `forum_likes` and
-- `forum_comments` (kept by triggers, as the feed's counters are in 022 and
-- 023); no client writes them or `is_pinned`. Times the client writes are its
-- local time without a zone.

create table public.forum_posts (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null,
  course_id uuid,
  title text not null,
  content text not null,
  category text not null default 'discussion',
  likes integer not null default 0,
  comments_count integer not null default 0,
  is_pinned boolean not null default false,
  created_at timestamp without time zone default localtimestamp,
  constraint forum_posts_user_id_fkey foreign key (user_id) references public.profiles (id) on delete cascade,
  constraint forum_posts_course_id_fkey foreign key (course_id) references public.courses (id) on delete set null
);
create index forum_posts_created_idx on public.forum_posts (created_at desc);
create index forum_posts_user_idx on public.forum_posts (user_id);
create index forum_posts_course_idx on public.forum_posts (course_id);

create table public.forum_comments (
  id uuid primary key default gen_random_uuid(),
  post_id uuid not null,
  user_id uuid not null,
  content text not null,
  created_at timestamp without time zone not null default localtimestamp,
  constraint forum_comments_post_id_fkey foreign key (post_id) references public.forum_posts (id) on delete cascade,
  constraint forum_comments_user_id_fkey foreign key (user_id) references public.profiles (id) on delete cascade
);
create index forum_comments_post_created_idx on public.forum_comments (post_id, created_at);

create table public.forum_likes (
  id uuid primary key default gen_random_uuid(),
  post_id uuid not null,
  user_id uuid not null,
  created_at timestamp without time zone not null default localtimestamp,
  constraint forum_likes_post_id_fkey foreign key (post_id) references public.forum_posts (id) on delete cascade,
  constraint forum_likes_user_id_fkey foreign key (user_id) references public.profiles (id) on delete cascade,
  constraint forum_likes_post_id_user_id_key unique (post_id, user_id)
);
create index forum_likes_user_idx on public.forum_likes (user_id);

alter table public.forum_posts enable row level security;
alter table public.forum_comments enable row level security;
alter table public.forum_likes enable row level security;

create policy forum_posts_read on public.forum_posts
  for select to authenticated using (true);
create policy forum_posts_insert_own on public.forum_posts
  for insert to authenticated with check (user_id = auth.uid());

create policy forum_comments_read on public.forum_comments
  for select to authenticated using (true);
create policy forum_comments_insert_own on public.forum_comments
  for insert to authenticated with check (user_id = auth.uid());

create policy forum_likes_read on public.forum_likes
  for select to authenticated using (true);
create policy forum_likes_insert_own on public.forum_likes
  for insert to authenticated with check (user_id = auth.uid());
create policy forum_likes_delete_own on public.forum_likes
  for delete to authenticated using (user_id = auth.uid());

-- Clients insert posts with these columns only; the counters and the pin are
-- the backend's.
revoke insert, update on public.forum_posts from anon, authenticated;
grant insert (title, content, category, user_id, course_id, created_at) on public.forum_posts to authenticated;
revoke update on public.forum_comments, public.forum_likes from anon, authenticated;

-- ---------------------------------------------------------------- counters

create or replace function public.keep_forum_post_counts() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  new.likes := (select count(*) from public.forum_likes l where l.post_id = new.id);
  new.comments_count := (select count(*) from public.forum_comments c where c.post_id = new.id);
  return new;
end
$$;

create trigger forum_posts_keep_counts
  before insert or update on public.forum_posts
  for each row execute function public.keep_forum_post_counts();

-- Rewrites one post so that the trigger above recounts it.
create or replace function public.recount_forum_post(target uuid) returns void
language sql security definer set search_path = public as $$
  update public.forum_posts set likes = likes where id = target;
$$;
revoke all on function public.recount_forum_post(uuid) from public, anon, authenticated;

create or replace function public.forum_rows_changed() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  if tg_op <> 'INSERT' then
    perform public.recount_forum_post(old.post_id);
  end if;
  if tg_op <> 'DELETE' and (tg_op = 'INSERT' or new.post_id is distinct from old.post_id) then
    perform public.recount_forum_post(new.post_id);
  end if;
  return null;
end
$$;
revoke all on function public.forum_rows_changed() from public, anon, authenticated;

create trigger forum_likes_recount
  after insert or delete or update of post_id on public.forum_likes
  for each row execute function public.forum_rows_changed();
create trigger forum_comments_recount
  after insert or delete or update of post_id on public.forum_comments
  for each row execute function public.forum_rows_changed();
