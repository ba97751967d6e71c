-- Maker projects, their donations and the texts the global search looks in.

create table public.projects (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  project_name text not null,
  project_description text not null,
  project_category text not null,
  difficulty_level text not null,
  estimated_duration_weeks integer,
  required_budget numeric(14, 2) default 0,
  current_funding numeric(14, 2) default 0,
  funding_goal numeric(14, 2) default 0,
  components_needed jsonb,
  tools_required text[],
  skills_required text[],
  learning_outcomes text[],
  target_audience text,
  project_status text default 'planning',
  creator_id uuid references public.users (id) on delete set null,
  team_members jsonb,
  project_image_url text,
  documentation_url text,
  video_url text,
  github_repo_url text,
  views_count integer default 0,
  likes_count integer default 0,
  donor_count integer default 0,
  location text,
  impact_area text,
  sdg_goals integer[],
  tags text[],
  is_featured boolean default false,
  is_public boolean default true
);
create index projects_created_idx on public.projects (created_at desc);

create table public.project_donors (
  id uuid primary key default gen_random_uuid(),
  project_id uuid not null references public.projects (id) on delete cascade,
  donor_id uuid not null references public.users (id) on delete cascade,
  donation_amount numeric(14, 2) not null check (donation_amount > 0),
  donation_status text not null default 'pending',
  donation_message text,
  is_anonymous boolean not null default false,
  created_at timestamptz not null default now()
);
create index project_donors_project_idx on public.project_donors (project_id);

create table public.searchable_content (
  id uuid primary key default gen_random_uuid(),
  content_type text not null,
  title text not null,
  description text,
  category text not null,
  tags text[],
  navigation_url text not null,
  created_at timestamptz not null default now()
);

create or replace function public.touch_updated_at() returns trigger
language plpgsql as $$
begin
  new.updated_at := now();
  return new;
end
$$;

create trigger projects_touch before update on public.projects
  for each row execute function public.touch_updated_at();

alter table public.projects enable row level security;
alter table public.project_donors enable row level security;
alter table public.searchable_content enable row level security;

-- The dashboard counts every active project, public or not; listings filter
-- on is_public themselves. Visitors without a session see public ones only.
create policy projects_read on public.projects
  for select to authenticated using (true);
create policy projects_read_public on public.projects
  for select to anon using (is_public);
create policy projects_insert_own on public.projects
  for insert to authenticated with check (creator_id = auth.uid());
create policy projects_update_own on public.projects
  for update to authenticated using (creator_id = auth.uid()) with check (creator_id = auth.uid());
create policy projects_delete_own on public.projects
  for delete to authenticated using (creator_id = auth.uid());

-- Donation counts on the dashboard cover all donations.
create policy project_donors_read on public.project_donors
  for select to authenticated using (true);
create policy project_donors_insert_own on public.project_donors
  for insert to authenticated with check (donor_id = auth.uid());

create policy searchable_content_read on public.searchable_content
  for select to authenticated using (true);
