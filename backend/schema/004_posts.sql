-- Feed posts, as far as the offline sync reads and replays them.

create table public.posts (
  post_id uuid primary key default gen_random_uuid(),
  user_id uuid not null,
  image_url text,
  video_url text,
  caption text,
  likes_count integer not null default 0,
  comments_count integer not null default 0,
  created_at timestamptz not null default now(),
  constraint posts_user_id_fkey foreign key (user_id) references public.profiles (id) on delete cascade
);
create index posts_created_idx on public.posts (created_at desc);

alter table public.posts enable row level security;

create policy posts_read on public.posts
  for select to authenticated using (true);
create policy posts_insert_own on public.posts
  for insert to authenticated with check (user_id = auth.uid());
create policy posts_update_own on public.posts
  for update to authenticated using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy posts_delete_own on public.posts
  for delete to authenticated using (user_id = auth.uid());
