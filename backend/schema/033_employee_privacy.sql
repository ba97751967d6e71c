-- Employees' private columns stay private.
--
-- An `employees` row carries the employee's phone number, address and live
-- position (`current_location`). Until now every signed-in account could read
-- the rows of online employees in full, which also got around the rule that
-- only the current employer reads an employee's `locations`.
--
-- Now the table answers only its own row to an employee. Accounts that run
-- the jobs screens (role recorded at sign-up in public.users, which the
-- account cannot change: management, employer, admin) read the online
-- employees through `employee_directory`, which has only the columns those
-- screens show: no phone number, address or position.

-- Whether the signed-in account runs the jobs screens.
create or replace function public.is_jobs_staff() returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.users
                 where id = auth.uid() and lower(role) in ('management', 'employer', 'admin'))
$$;
revoke execute on function public.is_jobs_staff() from public;
grant execute on function public.is_jobs_staff() to authenticated, service_role;

drop policy employees_read on public.employees;
create policy employees_read_own on public.employees
  for select to authenticated using (user_id = auth.uid());

-- Runs with its owner's rights (the row policies above do not apply); the
-- barrier keeps a caller's filters from seeing rows the condition drops.
create view public.employee_directory with (security_barrier = true) as
  select e.id, e.user_id, e.employee_id, e.job_title, e.department, e.hourly_rate, e.status, e.skills,
         e.hire_date, e.updated_at
    from public.employees e
   where e.status = 'online' and public.is_jobs_staff();
revoke all on public.employee_directory from public, anon, authenticated;
grant select on public.employee_directory to authenticated, service_role;
