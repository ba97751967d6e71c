-- Accounts: the public mirror of each auth user, the consents given at
-- sign-up, the base profile and a student's onboarding choices.

create table public.users (
  id uuid primary key references auth.users (id) on delete cascade,
  email text not null,
  full_name text,
  role text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.legal_acceptances (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.users (id) on delete cascade,
  terms_accepted boolean not null default false,
  privacy_accepted boolean not null default false,
  payment_consent boolean not null default false,
  terms_version text not null,
  privacy_version text not null,
  accepted_at timestamptz not null default now(),
  ip_address text,
  created_at timestamptz not null default now()
);
create index legal_acceptances_user_idx on public.legal_acceptances (user_id);

create table public.profiles (
  id uuid primary key references public.users (id) on delete cascade,
  full_name text,
  username text unique,
  school text,
  role text,
  email text,
  profile_avatar_url text,
  date_of_birth date,
  country text,
  city text,
  phone_number text,
  skills_interests text,
  emergency_contact_name text,
  emergency_contact_phone text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.student_profiles (
  user_id uuid primary key references public.users (id) on delete cascade,
  interests text[] not null default '{}',
  skill_level text default 'Beginner',
  onboarding_completed_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- A new auth user gets its public row, and the consent it gave in its sign-up
-- metadata is recorded here, so it is kept even when sign-up returns no
-- session and the application cannot write the row itself.
create or replace function public.handle_new_auth_user() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  meta jsonb := coalesce(new.raw_user_meta_data, '{}');
  consent_time timestamptz;
begin
  insert into public.users (id, email, full_name, role, created_at, updated_at)
  values (new.id, new.email, meta ->> 'full_name', meta ->> 'role', new.created_at, new.updated_at)
  on conflict (id) do nothing;

  if jsonb_typeof(meta -> 'legal_consent_accepted') = 'boolean'
     and (meta ->> 'legal_consent_accepted')::boolean then
    begin
      consent_time := (meta ->> 'consent_timestamp')::timestamptz;
    exception when others then
      consent_time := null;
    end;
    insert into public.legal_acceptances
      (user_id, terms_accepted, privacy_accepted, payment_consent,
       terms_version, privacy_version, accepted_at, ip_address)
    values
      (new.id, true, true,
       coalesce(jsonb_typeof(meta -> 'payment_consent_accepted') = 'boolean'
                and (meta ->> 'payment_consent_accepted')::boolean, false),
       coalesce(meta ->> 'terms_version', ''), coalesce(meta ->> 'privacy_version', ''),
       coalesce(consent_time, now()), 'pending');
  end if;
  return new;
end
$$;

create trigger on_auth_user_created
  after insert on auth.users
  for each row execute function public.handle_new_auth_user();

-- The application also inserts the consent row after sign-up. When the
-- trigger above already recorded the same consent for this user, the second
-- copy is dropped, so each sign-up keeps one row.
create or replace function public.skip_repeated_consent() returns trigger
language plpgsql as $$
begin
  if new.user_id = auth.uid() and exists (
       select 1 from public.legal_acceptances a
       where a.user_id = new.user_id
         and a.terms_version = new.terms_version
         and a.privacy_version = new.privacy_version
         and a.terms_accepted = new.terms_accepted
         and a.privacy_accepted = new.privacy_accepted
         and a.payment_consent = new.payment_consent) then
    return null;
  end if;
  return new;
end
$$;

create trigger skip_repeated_consent
  before insert on public.legal_acceptances
  for each row execute function public.skip_repeated_consent();

alter table public.users enable row level security;
alter table public.legal_acceptances enable row level security;
alter table public.profiles enable row level security;
alter table public.student_profiles enable row level security;

create policy users_read_own on public.users
  for select to authenticated using (id = auth.uid());
create policy users_update_own on public.users
  for update to authenticated using (id = auth.uid()) with check (id = auth.uid());

create policy legal_read_own on public.legal_acceptances
  for select to authenticated using (user_id = auth.uid());
create policy legal_insert_own on public.legal_acceptances
  for insert to authenticated with check (user_id = auth.uid());

-- Profiles are shown beside posts and comments to every signed-in user.
create policy profiles_read on public.profiles
  for select to authenticated using (true);
create policy profiles_insert_own on public.profiles
  for insert to authenticated with check (id = auth.uid());
create policy profiles_update_own on public.profiles
  for update to authenticated using (id = auth.uid()) with check (id = auth.uid());

create policy student_profiles_read_own on public.student_profiles
  for select to authenticated using (user_id = auth.uid());
create policy student_profiles_insert_own on public.student_profiles
  for insert to authenticated with check (user_id = auth.uid());
create policy student_profiles_update_own on public.student_profiles
  for update to authenticated using (user_id = auth.uid()) with check (user_id = auth.uid());
