-- The ed-tech catalogue as the course screens read it: the curriculum
-- categories inside the frameworks, the category keys and optional details
-- of a course, each learner's own topic completions with the course
-- progress the backend keeps from them, and topic quizzes.

-- ---- curriculum categories (readable by signed-in users) ----

create table public.fll_divisions (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  description text not null default '',
  age_min integer not null default 0,
  age_max integer not null default 0,
  team_size_min integer,
  team_size_max integer,
  display_order integer not null default 0
);

create table public.wro_age_categories (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  description text not null default '',
  age_min integer not null default 0,
  age_max integer not null default 0,
  team_size_min integer,
  team_size_max integer,
  display_order integer not null default 0
);

create table public.wro_competition_categories (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  code text not null default '',
  description text not null default '',
  robot_type text,
  display_order integer not null default 0
);

create table public.custom_age_categories (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  age_min integer not null default 0,
  age_max integer not null default 0,
  focus_area text not null default '',
  learning_approach text not null default '',
  display_order integer not null default 0
);

create table public.custom_complexity_levels (
  id uuid primary key default gen_random_uuid(),
  level_number integer not null default 1,
  name text not null,
  duration_min_hours integer,
  duration_max_hours integer,
  team_size_min integer,
  team_size_max integer,
  characteristics text not null default '',
  display_order integer not null default 0
);

alter table public.fll_divisions enable row level security;
alter table public.wro_age_categories enable row level security;
alter table public.wro_competition_categories enable row level security;
alter table public.custom_age_categories enable row level security;
alter table public.custom_complexity_levels enable row level security;

create policy fll_divisions_read on public.fll_divisions for select to authenticated using (true);
create policy wro_age_categories_read on public.wro_age_categories for select to authenticated using (true);
create policy wro_competition_categories_read on public.wro_competition_categories for select to authenticated using (true);
create policy custom_age_categories_read on public.custom_age_categories for select to authenticated using (true);
create policy custom_complexity_levels_read on public.custom_complexity_levels for select to authenticated using (true);

-- ---- courses: category keys and optional details ----

alter table public.courses
  add column custom_age_category_id uuid references public.custom_age_categories (id) on delete set null,
  add column custom_complexity_level_id uuid references public.custom_complexity_levels (id) on delete set null,
  add column wro_age_category_id uuid references public.wro_age_categories (id) on delete set null,
  add column wro_competition_category_id uuid references public.wro_competition_categories (id) on delete set null,
  add column fll_division_id uuid references public.fll_divisions (id) on delete set null,
  add column difficulty_level text,
  add column target_age_min integer,
  add column target_age_max integer,
  add column recommended_team_size_min integer,
  add column recommended_team_size_max integer,
  add column estimated_duration_hours integer,
  add column tags text[];

-- The client writes a course's creation time as its local time without a
-- zone; kept as written, it reads back the same whatever the server's zone.
alter table public.courses alter column created_at drop default;
alter table public.courses alter column created_at type timestamp without time zone using created_at::timestamp;
alter table public.courses alter column created_at set default localtimestamp;

-- ---- topics ----

update public.topics set pdf_urls = '{}' where pdf_urls is null;
alter table public.topics alter column pdf_urls set default '{}';
alter table public.topics alter column pdf_urls set not null;
-- Lets a completion name its topic and course together (below).
alter table public.topics add constraint topics_id_course_key unique (id, course_id);

-- ---- each learner's completions ----

create table public.user_topic_progress (
  user_id uuid not null references public.users (id) on delete cascade,
  topic_id uuid not null,
  course_id uuid not null,
  completed boolean not null default true,
  completed_at timestamp without time zone,
  primary key (user_id, topic_id),
  -- The course must be the topic's own; the row goes with its topic.
  constraint user_topic_progress_topic_fkey foreign key (topic_id, course_id)
    references public.topics (id, course_id) on delete cascade
);
create index user_topic_progress_course_idx on public.user_topic_progress (course_id, user_id);

alter table public.user_topic_progress enable row level security;

create policy user_topic_progress_read_own on public.user_topic_progress
  for select to authenticated using (user_id = auth.uid());
create policy user_topic_progress_insert_own on public.user_topic_progress
  for insert to authenticated with check (user_id = auth.uid());
create policy user_topic_progress_update_own on public.user_topic_progress
  for update to authenticated using (user_id = auth.uid()) with check (user_id = auth.uid());
create policy user_topic_progress_delete_own on public.user_topic_progress
  for delete to authenticated using (user_id = auth.uid());

-- ---- course progress, kept by the backend ----

create table public.course_progress (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.users (id) on delete cascade,
  course_id uuid not null references public.courses (id) on delete cascade,
  completed_topics integer not null default 0,
  total_topics integer not null default 0,
  last_accessed timestamp without time zone not null default localtimestamp,
  unique (user_id, course_id)
);

alter table public.course_progress enable row level security;

-- Readable by its user; no client writes it.
create policy course_progress_read_own on public.course_progress
  for select to authenticated using (user_id = auth.uid());
revoke insert, update, delete on public.course_progress from anon, authenticated;

-- Recounts one user's progress in one course from their completions and
-- the course's topics.
create function public.refresh_course_progress(p_user uuid, p_course uuid) returns void
language plpgsql security definer set search_path = public as $$
declare
  total integer;
  done integer;
begin
  if not exists (select 1 from public.courses where id = p_course)
     or not exists (select 1 from public.users where id = p_user) then
    return;
  end if;
  select count(*) into total from public.topics where course_id = p_course;
  select count(*) into done from public.user_topic_progress
    where user_id = p_user and course_id = p_course and completed;
  insert into public.course_progress (user_id, course_id, completed_topics, total_topics, last_accessed)
  values (p_user, p_course, done, total, localtimestamp)
  on conflict (user_id, course_id) do update
    set completed_topics = excluded.completed_topics,
        total_topics = excluded.total_topics,
        last_accessed = excluded.last_accessed;
end $$;
revoke execute on function public.refresh_course_progress(uuid, uuid) from public, anon, authenticated;

create function public.user_topic_progress_changed() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  if tg_op in ('UPDATE', 'DELETE') then
    perform public.refresh_course_progress(old.user_id, old.course_id);
  end if;
  if tg_op in ('INSERT', 'UPDATE') then
    perform public.refresh_course_progress(new.user_id, new.course_id);
  end if;
  return null;
end $$;
revoke execute on function public.user_topic_progress_changed() from public, anon, authenticated;

create trigger user_topic_progress_counts
  after insert or update or delete on public.user_topic_progress
  for each row execute function public.user_topic_progress_changed();

-- A topic added to or removed from a course changes every learner's total.
create function public.topics_changed_progress() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  learner uuid;
  affected uuid;
begin
  foreach affected in array array[case when tg_op <> 'INSERT' then old.course_id end,
                                  case when tg_op <> 'DELETE' then new.course_id end] loop
    continue when affected is null;
    for learner in
      select user_id from public.course_progress where course_id = affected
      union
      select user_id from public.user_topic_progress where course_id = affected
    loop
      perform public.refresh_course_progress(learner, affected);
    end loop;
  end loop;
  return null;
end $$;
revoke execute on function public.topics_changed_progress() from public, anon, authenticated;

create trigger topics_progress_totals
  after insert or delete or update of course_id on public.topics
  for each row execute function public.topics_changed_progress();

-- ---- quizzes: one per topic ----

create table public.quizzes (
  id uuid primary key default gen_random_uuid(),
  topic_id uuid not null unique references public.topics (id) on delete cascade,
  questions jsonb not null default '[]'::jsonb,
  created_at timestamp without time zone not null default localtimestamp
);

alter table public.quizzes enable row level security;

create policy quizzes_read on public.quizzes
  for select to authenticated using (true);
-- Written only by the creator of the topic's course.
create policy quizzes_write_course_creator on public.quizzes
  for all to authenticated
  using (exists (select 1 from public.topics t join public.courses c on c.id = t.course_id
                 where t.id = topic_id and c.created_by = auth.uid()))
  with check (exists (select 1 from public.topics t join public.courses c on c.id = t.course_id
                      where t.id = topic_id and c.created_by = auth.uid()));

-- ---- profiles: the avatar under the name the forum and leaderboard read ----

alter table public.profiles
  add column avatar_url text generated always as (profile_avatar_url) stored;

-- ---- upload limits of the course buckets ----

update storage.buckets set file_size_limit = 5242880 where id = 'course_images';
update storage.buckets set file_size_limit = 104857600 where id = 'course_videos';
