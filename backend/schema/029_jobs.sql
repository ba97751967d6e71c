-- Field jobs: the jobs employers post, the employees who take them and the
-- positions those employees report while online.
--
-- Who may do what (row-level security and the status-step trigger):
-- - An employer inserts jobs only as themselves, new and unassigned, and
--   reads their own jobs. An employee (a user with an `employees` row) reads
--   pending jobs and the jobs assigned to them.
-- - Accepting is a conditional update: only a pending job, only with
--   `employee_id` = the accepting user, so of two employees racing for one
--   job exactly one wins. An employee holds at most one assigned or
--   in-progress job.
-- - Only the assigned employee moves a job on, from assigned to inProgress to
--   completed; no other change of status, employer or job details passes.
-- - `employees` and `locations` rows are written only by their own user
--   (`employees` only in its status and position columns). Signed-in users
--   read their own `employees` row and those of online employees. An
--   employee's positions are read by that employee and by the employer of a
--   job assigned to or in progress with them; realtime follows the same rule.
--
-- Times the client writes are its local time without a zone.

create table public.employees (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null unique references public.users (id) on delete cascade,
  employee_id text not null,
  job_title text not null,
  department text not null,
  hourly_rate double precision not null default 0,
  status text not null default 'offline' check (status in ('offline', 'online', 'busy')),
  skills text[] not null default '{}',
  current_location jsonb,
  hire_date date not null default current_date,
  phone_number text,
  address text,
  updated_at timestamp without time zone
);
create index employees_status_idx on public.employees (status);

create table public.jobs (
  id uuid primary key default gen_random_uuid(),
  employer_id uuid not null references public.users (id) on delete cascade,
  employee_id uuid references public.users (id) on delete set null,
  title text not null,
  description text not null,
  required_skills text[] not null default '{}',
  job_location jsonb not null,
  estimated_duration double precision not null default 0,
  pay_rate double precision not null default 0,
  status text not null default 'pending'
    check (status in ('pending', 'assigned', 'inProgress', 'completed', 'cancelled')),
  created_at timestamp without time zone not null default localtimestamp,
  updated_at timestamp without time zone,
  assigned_at timestamp without time zone,
  completed_at timestamp without time zone,
  employee_name text,
  employee_location_snapshot jsonb
);
-- Pending jobs by overlapping skills.
create index jobs_required_skills_idx on public.jobs using gin (required_skills);
create index jobs_employer_created_idx on public.jobs (employer_id, created_at desc);
-- At most one active job per employee; also serves the active-job read.
create unique index jobs_one_active_per_employee on public.jobs (employee_id)
  where status in ('assigned', 'inProgress');

create table public.locations (
  id text primary key,
  employee_id uuid not null references public.users (id) on delete cascade,
  latitude double precision not null,
  longitude double precision not null,
  altitude double precision,
  speed double precision,
  accuracy double precision,
  "timestamp" timestamp without time zone not null,
  address text
);
-- The newest row of one employee.
create index locations_employee_newest_idx on public.locations (employee_id, "timestamp" desc);

-- Whether the signed-in user is an employee. Security definer, so policies
-- of other tables can ask without the `employees` policies in the way.
create or replace function public.is_employee() returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.employees where user_id = auth.uid())
$$;

-- Whether the signed-in user employs `worker` on a job that is under way.
create or replace function public.employs_now(worker uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (
    select 1 from public.jobs
     where employer_id = auth.uid() and employee_id = worker
       and status in ('assigned', 'inProgress'))
$$;

-- The status steps a signed-in user may make on a job. Requests without a
-- user (migrations, seed data, the service role) are not checked here.
create or replace function public.check_job_step() returns trigger
language plpgsql set search_path = public as $$
declare
  me uuid := auth.uid();
  -- The columns a step may change; everything else stays as it was.
  step_columns text[] := array['status', 'updated_at', 'employee_id', 'employee_name',
                               'employee_location_snapshot', 'assigned_at', 'completed_at'];
begin
  if me is null then
    return new;
  end if;
  if to_jsonb(new) - step_columns is distinct from to_jsonb(old) - step_columns then
    raise exception 'only the status of a job changes' using errcode = '42501';
  end if;
  if old.status = 'pending' and new.status = 'assigned' then
    if old.employee_id is null and new.employee_id = me and new.completed_at is null then
      return new;
    end if;
  elsif (old.status = 'assigned' and new.status = 'inProgress')
     or (old.status = 'inProgress' and new.status = 'completed') then
    if old.employee_id = me
       and new.employee_id is not distinct from old.employee_id
       and new.employee_name is not distinct from old.employee_name
       and new.employee_location_snapshot is not distinct from old.employee_location_snapshot
       and new.assigned_at is not distinct from old.assigned_at
       and (new.status = 'completed' or new.completed_at is not distinct from old.completed_at) then
      return new;
    end if;
  end if;
  raise exception 'job % cannot go from % to %', old.id, old.status, new.status using errcode = '42501';
end
$$;

create trigger check_job_step
  before update on public.jobs
  for each row execute function public.check_job_step();

alter table public.employees enable row level security;
alter table public.jobs enable row level security;
alter table public.locations enable row level security;

create policy jobs_read on public.jobs
  for select to authenticated
  using (employer_id = auth.uid() or employee_id = auth.uid() or (status = 'pending' and public.is_employee()));
create policy jobs_insert_own on public.jobs
  for insert to authenticated
  with check (employer_id = auth.uid() and status = 'pending' and employee_id is null);
-- Which rows a step may start from; check_job_step decides the step itself.
create policy jobs_step on public.jobs
  for update to authenticated
  using ((status = 'pending' and public.is_employee()) or employee_id = auth.uid())
  with check (employee_id = auth.uid());

create policy employees_read on public.employees
  for select to authenticated using (user_id = auth.uid() or status = 'online');
create policy employees_update_own on public.employees
  for update to authenticated using (user_id = auth.uid()) with check (user_id = auth.uid());
revoke insert, update, delete on public.employees from anon, authenticated;
grant update (status, current_location, updated_at) on public.employees to authenticated;

create policy locations_read on public.locations
  for select to authenticated using (employee_id = auth.uid() or public.employs_now(employee_id));
create policy locations_insert_own on public.locations
  for insert to authenticated with check (employee_id = auth.uid());
revoke update, delete on public.locations from anon, authenticated;

select app_realtime.publish_changes('public.locations');
