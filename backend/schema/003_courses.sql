-- The course catalogue as far as the offline sync and downloads read it.

create table public.competition_frameworks (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  code text not null unique,
  description text,
  website_url text,
  logo_url text,
  is_active boolean not null default true,
  created_at timestamptz not null default now()
);

create table public.courses (
  id uuid primary key default gen_random_uuid(),
  title text not null,
  description text not null default '',
  image_url text not null default '',
  video_url text,
  framework_id uuid references public.competition_frameworks (id) on delete set null,
  created_by uuid references public.users (id) on delete set null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index courses_framework_idx on public.courses (framework_id);

create table public.topics (
  id uuid primary key default gen_random_uuid(),
  course_id uuid not null references public.courses (id) on delete cascade,
  title text not null default '',
  notes text,
  video_url text,
  pdf_urls text[],
  order_index integer not null default 0,
  duration_minutes integer,
  is_completed boolean not null default false,
  created_by uuid references public.users (id) on delete set null,
  created_at timestamptz not null default now()
);
create index topics_course_idx on public.topics (course_id, order_index);

create trigger courses_touch before update on public.courses
  for each row execute function public.touch_updated_at();

alter table public.competition_frameworks enable row level security;
alter table public.courses enable row level security;
alter table public.topics enable row level security;

create policy frameworks_read on public.competition_frameworks
  for select to anon, authenticated using (true);

create policy courses_read on public.courses
  for select to anon, authenticated using (true);
create policy courses_insert_own on public.courses
  for insert to authenticated with check (created_by = auth.uid());
create policy courses_update_own on public.courses
  for update to authenticated using (created_by = auth.uid()) with check (created_by = auth.uid());
create policy courses_delete_own on public.courses
  for delete to authenticated using (created_by = auth.uid());

-- Topics belong to whoever created their course.
create policy topics_read on public.topics
  for select to anon, authenticated using (true);
create policy topics_write_own_course on public.topics
  for all to authenticated
  using (exists (select 1 from public.courses c where c.id = course_id and c.created_by = auth.uid()))
  with check (exists (select 1 from public.courses c where c.id = course_id and c.created_by = auth.uid()));
