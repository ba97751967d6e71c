-- The social network: likes, stories, one-to-one chat and the social
-- profile beside the base profile.
--
-- Times the client writes are its local time without a zone; they live in
-- `timestamp without time zone` columns so that they read back as written.

-- Posts keep the local times they were written with (the values as the
-- database's time zone shows them).
alter table public.posts
  alter column created_at type timestamp without time zone using created_at::timestamp without time zone;

-- ------------------------------------------------------------------ likes
-- One like per member and post. `likes_count` is kept by triggers exactly as
-- `comments_count` is (022): the post's counter is recounted whenever the
-- post or one of its likes is written. The two procedures keep the names and
-- argument clients call after a like or an unlike, and only recount.

create table public.post_likes (
  id uuid primary key default gen_random_uuid(),
  post_id uuid not null,
  user_id uuid not null,
  created_at timestamp without time zone not null default now(),
  constraint post_likes_post_id_fkey foreign key (post_id) references public.posts (post_id) on delete cascade,
  constraint post_likes_user_id_fkey foreign key (user_id) references public.profiles (id) on delete cascade,
  constraint post_likes_post_id_user_id_key unique (post_id, user_id)
);
create index post_likes_user_idx on public.post_likes (user_id);

alter table public.post_likes enable row level security;

create policy post_likes_read_own on public.post_likes
  for select to authenticated using (user_id = auth.uid());
create policy post_likes_insert_own on public.post_likes
  for insert to authenticated with check (user_id = auth.uid());
create policy post_likes_delete_own on public.post_likes
  for delete to authenticated using (user_id = auth.uid());

create or replace function public.keep_post_likes_count() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  new.likes_count := (select count(*) from public.post_likes l where l.post_id = new.post_id);
  return new;
end
$$;

create trigger posts_keep_likes_count
  before insert or update on public.posts
  for each row execute function public.keep_post_likes_count();

create or replace function public.post_likes_changed() returns trigger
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

create trigger post_likes_recount
  after insert or delete or update of post_id on public.post_likes
  for each row execute function public.post_likes_changed();

create or replace function public.increment_likes_count(post_id uuid) returns void
language sql security definer set search_path = public as $$
  select public.recount_post($1);
$$;
create or replace function public.decrement_likes_count(post_id uuid) returns void
language sql security definer set search_path = public as $$
  select public.recount_post($1);
$$;
revoke all on function public.increment_likes_count(uuid) from public, anon;
revoke all on function public.decrement_likes_count(uuid) from public, anon;
grant execute on function public.increment_likes_count(uuid) to authenticated;
grant execute on function public.decrement_likes_count(uuid) to authenticated;

-- ---------------------------------------------------------------- stories
-- Short-lived pictures; the feed shows those of the last 24 hours.

create table public.stories (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null,
  media_url text not null,
  media_type text not null default 'image',
  caption text,
  created_at timestamp without time zone not null default now(),
  constraint stories_user_id_fkey foreign key (user_id) references public.profiles (id) on delete cascade
);
create index stories_created_idx on public.stories (created_at desc);

alter table public.stories enable row level security;

create policy stories_read on public.stories
  for select to authenticated using (true);
create policy stories_insert_own on public.stories
  for insert to authenticated with check (user_id = auth.uid());
create policy stories_delete_own on public.stories
  for delete to authenticated using (user_id = auth.uid());

-- ------------------------------------------------------------------- chat
-- One conversation per pair of members, whoever opened it. Only its two
-- participants see it and its messages; a member opens conversations only
-- as `user1_id`, sends only as `sender_id`, and may only mark the other's
-- messages read. The newest message is kept on the conversation by a
-- trigger, not by clients.

create table public.conversations (
  id uuid primary key default gen_random_uuid(),
  user1_id uuid not null,
  user2_id uuid not null,
  last_message text,
  last_message_at timestamp without time zone,
  created_at timestamp without time zone not null default now(),
  constraint conversations_user1_id_fkey foreign key (user1_id) references public.profiles (id) on delete cascade,
  constraint conversations_user2_id_fkey foreign key (user2_id) references public.profiles (id) on delete cascade,
  constraint conversations_two_members check (user1_id <> user2_id)
);
create unique index conversations_pair_key
  on public.conversations (least(user1_id, user2_id), greatest(user1_id, user2_id));
create index conversations_user2_idx on public.conversations (user2_id);

create table public.messages (
  id uuid primary key default gen_random_uuid(),
  conversation_id uuid not null,
  sender_id uuid not null,
  message text not null,
  message_type text not null default 'text',
  media_url text,
  is_read boolean not null default false,
  created_at timestamp without time zone not null default now(),
  constraint messages_conversation_id_fkey foreign key (conversation_id) references public.conversations (id) on delete cascade,
  constraint messages_sender_id_fkey foreign key (sender_id) references public.profiles (id) on delete cascade
);
create index messages_conversation_created_idx on public.messages (conversation_id, created_at);

alter table public.conversations enable row level security;
alter table public.messages enable row level security;

create policy conversations_read_participants on public.conversations
  for select to authenticated using (auth.uid() = user1_id or auth.uid() = user2_id);
create policy conversations_open_as_user1 on public.conversations
  for insert to authenticated with check (user1_id = auth.uid());

create policy messages_read_participants on public.messages
  for select to authenticated
  using (exists (select 1 from public.conversations c
                 where c.id = conversation_id and (auth.uid() = c.user1_id or auth.uid() = c.user2_id)));
create policy messages_send_as_self on public.messages
  for insert to authenticated
  with check (sender_id = auth.uid()
              and exists (select 1 from public.conversations c
                          where c.id = conversation_id and (auth.uid() = c.user1_id or auth.uid() = c.user2_id)));
create policy messages_mark_others_read on public.messages
  for update to authenticated
  using (sender_id <> auth.uid()
         and exists (select 1 from public.conversations c
                     where c.id = conversation_id and (auth.uid() = c.user1_id or auth.uid() = c.user2_id)))
  with check (sender_id <> auth.uid());
-- Marking read is the only change members make to a message.
revoke update on public.messages from anon, authenticated;
grant update (is_read) on public.messages to authenticated;

create or replace function public.keep_last_message() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  update public.conversations
     set last_message = new.message, last_message_at = new.created_at
   where id = new.conversation_id
     and (last_message_at is null or last_message_at <= new.created_at);
  return null;
end
$$;

create trigger messages_keep_last_message
  after insert on public.messages
  for each row execute function public.keep_last_message();

select app_realtime.publish_changes('public.messages');

-- ---------------------------------------------------------- social profile
-- One social profile per member beside the base profile. Members never set
-- `is_verified`; the organisation does.

create or replace function public.social_links_are_texts(links jsonb) returns boolean
language sql immutable as $$
  select jsonb_typeof(links) = 'object'
         and not exists (select 1 from jsonb_each(links) e where jsonb_typeof(e.value) <> 'string');
$$;

create table public.user_profiles (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null,
  bio text,
  website text,
  location text,
  phone_number text,
  profession text,
  gender text,
  category text,
  is_private boolean not null default false,
  is_verified boolean not null default false,
  social_links jsonb not null default '{}'::jsonb,
  created_at timestamp without time zone not null default now(),
  updated_at timestamp without time zone not null default now(),
  constraint user_profiles_user_id_key unique (user_id),
  constraint user_profiles_user_id_fkey foreign key (user_id) references public.profiles (id) on delete cascade,
  constraint user_profiles_social_links_texts check (public.social_links_are_texts(social_links))
);

alter table public.user_profiles enable row level security;

create policy user_profiles_read on public.user_profiles
  for select to authenticated using (true);
create policy user_profiles_insert_own on public.user_profiles
  for insert to authenticated with check (user_id = auth.uid());
create policy user_profiles_update_own on public.user_profiles
  for update to authenticated using (user_id = auth.uid()) with check (user_id = auth.uid());

create or replace function public.guard_profile_verification() returns trigger
language plpgsql as $$
begin
  if current_user in ('anon', 'authenticated')
     and ((tg_op = 'INSERT' and new.is_verified)
          or (tg_op = 'UPDATE' and new.is_verified is distinct from old.is_verified)) then
    raise exception 'Only the organisation verifies profiles' using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger user_profiles_guard_verification
  before insert or update on public.user_profiles
  for each row execute function public.guard_profile_verification();
