-- Creator earnings: per-course analytics totals, each creator's monetization
-- row, payout methods, payment history, the earnings ledger and the platform's
-- withdrawal fees.
--
-- Money is numeric(14,2) in US dollars. Clients only read their own rows;
-- eligibility, balances, the history and the ledger are written by the
-- procedures below, never by a client directly.

-- One row of totals per course, kept by the backend (service role).
create table if not exists public.course_analytics (
  id uuid primary key default gen_random_uuid(),
  course_id uuid not null unique references public.courses (id) on delete cascade,
  user_id uuid not null references public.users (id) on delete cascade,
  total_views integer default 0 check (total_views >= 0),
  unique_viewers integer default 0 check (unique_viewers >= 0),
  total_watch_time_minutes integer default 0 check (total_watch_time_minutes >= 0),
  avg_completion_rate double precision default 0,
  total_enrollments integer default 0 check (total_enrollments >= 0),
  revenue_generated numeric(14, 2) default 0,
  last_viewed_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists course_analytics_user_idx on public.course_analytics (user_id);

create table public.creator_monetization (
  user_id uuid primary key references public.users (id) on delete cascade,
  id uuid not null unique default gen_random_uuid(),
  is_monetized boolean not null default false,
  monetization_enabled_at timestamptz,
  total_views integer not null default 0,
  total_watch_hours double precision not null default 0,
  total_earnings numeric(14, 2) not null default 0,
  pending_earnings numeric(14, 2) not null default 0 check (pending_earnings >= 0),
  lifetime_earnings numeric(14, 2) not null default 0,
  -- null reads as the default minimum of 10
  minimum_payout numeric(14, 2) default 10 check (minimum_payout >= 0),
  payment_method text,
  payment_details jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.creator_payment_methods (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.users (id) on delete cascade,
  payment_method text not null check (payment_method in ('mobile_money', 'bank_transfer')),
  provider text not null,
  account_details jsonb not null default '{}' check (jsonb_typeof(account_details) = 'object'),
  account_holder_name text not null,
  is_default boolean not null default false,
  is_active boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index creator_payment_methods_user_idx on public.creator_payment_methods (user_id);

create table public.payment_history (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.users (id) on delete cascade,
  amount numeric(14, 2) not null check (amount > 0),
  platform_fee numeric(14, 2) not null default 0,
  net_amount numeric(14, 2) not null,
  currency text not null default 'USD',
  payment_method text not null,
  payment_provider text,
  payment_details jsonb,
  transaction_id text,
  status text not null default 'pending',
  requested_at timestamptz not null default now(),
  processed_at timestamptz,
  notes text,
  created_at timestamptz not null default now()
);
create index payment_history_user_idx on public.payment_history (user_id, requested_at desc);

-- Every change of a creator's earnings: positive for income, negative for
-- withdrawals.
create table public.creator_earnings (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.users (id) on delete cascade,
  amount numeric(14, 2) not null,
  source_type text not null,
  source_id text,
  description text,
  created_at timestamptz not null default now()
);
create index creator_earnings_user_idx on public.creator_earnings (user_id, created_at desc);

-- The platform's settings: exactly one row.
create table public.platform_revenue_config (
  id boolean primary key default true check (id),
  withdrawal_fee_percentage numeric(5, 2),
  withdrawal_fee_fixed numeric(14, 2),
  updated_at timestamptz not null default now()
);
insert into public.platform_revenue_config (id, withdrawal_fee_percentage, withdrawal_fee_fixed)
values (true, 0, 0) on conflict (id) do nothing;

create trigger creator_monetization_touch before update on public.creator_monetization
  for each row execute function public.touch_updated_at();
create trigger creator_payment_methods_touch before update on public.creator_payment_methods
  for each row execute function public.touch_updated_at();
create trigger course_analytics_touch before update on public.course_analytics
  for each row execute function public.touch_updated_at();

alter table public.course_analytics enable row level security;
alter table public.creator_monetization enable row level security;
alter table public.creator_payment_methods enable row level security;
alter table public.payment_history enable row level security;
alter table public.creator_earnings enable row level security;
alter table public.platform_revenue_config enable row level security;

-- Clients read; only the procedures (and the service role) write.
revoke insert, update, delete, truncate on public.course_analytics, public.creator_monetization,
  public.payment_history, public.creator_earnings, public.platform_revenue_config
  from anon, authenticated;
revoke all on public.course_analytics, public.creator_monetization, public.payment_history,
  public.creator_earnings, public.platform_revenue_config, public.creator_payment_methods from anon;
revoke delete, truncate on public.creator_payment_methods from authenticated;

-- A course's analytics belong to the course's creator.
create policy course_analytics_read_creator on public.course_analytics
  for select to authenticated
  using (user_id = auth.uid()
         and exists (select 1 from public.courses c where c.id = course_id and c.created_by = auth.uid()));

create policy creator_monetization_read_own on public.creator_monetization
  for select to authenticated using (user_id = auth.uid());

create policy payment_history_read_own on public.payment_history
  for select to authenticated using (user_id = auth.uid());

create policy creator_earnings_read_own on public.creator_earnings
  for select to authenticated using (user_id = auth.uid());

create policy platform_revenue_config_read on public.platform_revenue_config
  for select to authenticated using (true);

create policy creator_payment_methods_read_own on public.creator_payment_methods
  for select to authenticated using (user_id = auth.uid());
create policy creator_payment_methods_insert_own on public.creator_payment_methods
  for insert to authenticated with check (user_id = auth.uid());
create policy creator_payment_methods_update_own on public.creator_payment_methods
  for update to authenticated using (user_id = auth.uid()) with check (user_id = auth.uid());

-- Records one change of a creator's earnings in the ledger. Income (any
-- source but a withdrawal) also moves the creator's balances; a withdrawal's
-- balance is lowered by request_withdrawal in the same transaction. Not
-- callable by clients.
create or replace function public.record_earning(
  p_user_id uuid, p_amount numeric, p_source_type text, p_source_id text, p_description text)
returns uuid
language plpgsql security definer set search_path = public as $$
declare
  entry uuid;
begin
  if p_user_id is null or p_amount is null or p_source_type is null then
    raise exception 'record_earning needs a user, an amount and a source type';
  end if;
  insert into public.creator_earnings (user_id, amount, source_type, source_id, description)
  values (p_user_id, round(p_amount, 2), p_source_type, p_source_id, p_description)
  returning id into entry;
  if p_source_type <> 'withdrawal' then
    insert into public.creator_monetization (user_id, total_earnings, pending_earnings, lifetime_earnings)
    values (p_user_id, round(p_amount, 2), round(p_amount, 2), greatest(round(p_amount, 2), 0))
    on conflict (user_id) do update
      set total_earnings = creator_monetization.total_earnings + excluded.total_earnings,
          pending_earnings = creator_monetization.pending_earnings + excluded.pending_earnings,
          lifetime_earnings = creator_monetization.lifetime_earnings + excluded.lifetime_earnings;
  end if;
  return entry;
end
$$;
revoke all on function public.record_earning(uuid, numeric, text, text, text) from public, anon, authenticated;
grant execute on function public.record_earning(uuid, numeric, text, text, text) to service_role;

-- Computes the signed-in creator's statistics and, when every threshold is
-- met, marks the creator monetized. Thresholds (all inclusive): 10000 views,
-- 1000 watch hours (whole minutes over 60), 500 followers (a fixed 600 for
-- now: no follower data exists), 3 courses made by the creator. Returns
-- whether the creator passed; nothing is written when not.
create or replace function public.check_and_enable_monetization()
returns boolean
language plpgsql security definer set search_path = public as $$
declare
  uid uuid := auth.uid();
  views bigint;
  watch_hours double precision;
  followers integer := 600;
  active_courses bigint;
begin
  if uid is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;
  select coalesce(sum(coalesce(a.total_views, 0)), 0),
         coalesce(sum(coalesce(a.total_watch_time_minutes, 0)), 0)::double precision / 60
    into views, watch_hours
    from public.course_analytics a where a.user_id = uid;
  select count(*) into active_courses from public.courses c where c.created_by = uid;

  if not (views >= 10000 and watch_hours >= 1000 and followers >= 500 and active_courses >= 3) then
    return false;
  end if;

  insert into public.creator_monetization
    (user_id, is_monetized, monetization_enabled_at, total_views, total_watch_hours)
  values (uid, true, now(), views, watch_hours)
  on conflict (user_id) do update
    set is_monetized = true,
        monetization_enabled_at = excluded.monetization_enabled_at,
        total_views = excluded.total_views,
        total_watch_hours = excluded.total_watch_hours;
  return true;
end
$$;
revoke all on function public.check_and_enable_monetization() from public, anon;
grant execute on function public.check_and_enable_monetization() to authenticated, service_role;

-- A payout request of the signed-in creator to one of the creator's own
-- payout methods. In one transaction, with the creator's row locked so that
-- concurrent requests never overdraw: the balance test, then the minimum
-- payout (null counts 10); the fee from the platform's settings (nulls count
-- 0) rounded to the cent; the "pending" history row; the lowered balance and
-- the ledger entry. A refused amount writes nothing and answers
-- {"success": false, "error": ...}; success answers the new history row's id,
-- the transaction id and the net amount.
create or replace function public.request_withdrawal(p_method_id uuid, p_amount numeric)
returns jsonb
language plpgsql security definer set search_path = public as $$
declare
  uid uuid := auth.uid();
  amount numeric(14, 2);
  balance numeric(14, 2);
  minimum numeric(14, 2);
  method public.creator_payment_methods;
  fee_percentage numeric;
  fee_fixed numeric;
  fee numeric(14, 2);
  net numeric(14, 2);
  txn text;
  payment uuid;
begin
  if uid is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;
  if p_amount is null or p_amount <> round(p_amount, 2) then
    raise exception 'Invalid amount';
  end if;
  amount := p_amount;

  select m.pending_earnings, coalesce(m.minimum_payout, 10) into balance, minimum
    from public.creator_monetization m where m.user_id = uid for update;
  if not found then
    raise exception 'No monetization record for this creator';
  end if;

  if amount > balance then
    return jsonb_build_object('success', false, 'error', 'Insufficient balance');
  end if;
  if amount < minimum then
    return jsonb_build_object('success', false, 'error', 'Amount below minimum payout threshold');
  end if;
  if amount <= 0 then
    raise exception 'Invalid amount';
  end if;

  select * into method from public.creator_payment_methods pm
    where pm.id = p_method_id and pm.user_id = uid;
  if not found then
    raise exception 'Payment method not found';
  end if;

  select c.withdrawal_fee_percentage, c.withdrawal_fee_fixed into fee_percentage, fee_fixed
    from public.platform_revenue_config c limit 1;
  if not found then
    raise exception 'No platform revenue configuration';
  end if;
  fee := round(amount * coalesce(fee_percentage, 0) / 100 + coalesce(fee_fixed, 0), 2);
  net := amount - fee;

  txn := 'TXN_' || floor(extract(epoch from clock_timestamp()) * 1000)::bigint;

  insert into public.payment_history
    (user_id, amount, platform_fee, net_amount, currency, payment_method, payment_provider,
     payment_details, transaction_id, status)
  values (uid, amount, fee, net, 'USD', method.payment_method, method.provider,
          method.account_details, txn, 'pending')
  returning id into payment;

  update public.creator_monetization set pending_earnings = balance - amount where user_id = uid;

  perform public.record_earning(uid, -amount, 'withdrawal', payment::text, 'Withdrawal request: ' || txn);

  return jsonb_build_object('success', true, 'payment_id', payment, 'transaction_id', txn,
                            'net_amount', net);
end
$$;
revoke all on function public.request_withdrawal(uuid, numeric) from public, anon;
grant execute on function public.request_withdrawal(uuid, numeric) to authenticated, service_role;
