-- Row changes that survive a lost listener, and project columns members do
-- not write.
--
-- Realtime (see 006_realtime.sql): the row trigger used to hand each change
-- to the local server with NOTIFY alone, so a change made while the server's
-- listening connection was down (a database restart) was lost. Now the
-- trigger also records the change in `app_realtime.changes`, in the writing
-- transaction, and NOTIFY only wakes the server, which reads the changes
-- after the last position it delivered, also after reconnecting. The server
-- marks itself present in `app_realtime.reader`; without a reader seen in the
-- last ten minutes (a hosted project, whose realtime reads the replication
-- stream) the trigger records nothing. Positions are transaction ids: a
-- change becomes readable when its transaction commits, and every
-- transaction older than the oldest one still running has committed or
-- failed, so the server knows when a position is complete.

create table app_realtime.changes (
  id bigint generated always as identity primary key,
  xid xid8 not null default pg_current_xact_id(),
  payload text not null,
  created_at timestamptz not null default now()
);
create index changes_xid_idx on app_realtime.changes (xid);
revoke all on app_realtime.changes from public;

create table app_realtime.reader (
  only_row boolean primary key default true check (only_row),
  seen_at timestamptz not null
);
revoke all on app_realtime.reader from public;

create or replace function app_realtime.notify_row_change() returns trigger
language plpgsql
security definer
set search_path = pg_catalog
as $$
declare
  new_row jsonb;
  old_row jsonb;
  new_key jsonb := '{}';
  old_key jsonb := '{}';
  i int;
begin
  if not exists (select 1 from app_realtime.reader where seen_at > now() - interval '10 minutes') then
    return null;
  end if;
  if tg_op <> 'DELETE' then
    new_row := to_jsonb(new);
    for i in 0 .. tg_nargs - 1 loop
      new_key := new_key || jsonb_build_object(tg_argv[i], new_row -> tg_argv[i]);
    end loop;
  end if;
  if tg_op <> 'INSERT' then
    old_row := to_jsonb(old);
    for i in 0 .. tg_nargs - 1 loop
      old_key := old_key || jsonb_build_object(tg_argv[i], old_row -> tg_argv[i]);
    end loop;
  end if;
  insert into app_realtime.changes (payload) values (jsonb_build_object(
    'schema', tg_table_schema,
    'table', tg_table_name,
    'type', tg_op,
    'commit_timestamp', to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
    'record', case when tg_op = 'DELETE' then null else new_key end,
    'old_record', case when tg_op = 'INSERT' then null else old_key end)::text);
  -- One wake-up per transaction: identical notifications are merged.
  perform pg_notify('realtime_row_changes', '');
  return null;
end
$$;
revoke all on function app_realtime.notify_row_change() from public;

-- The changes of transactions from `since` on, in transaction order. Read in
-- one snapshot with its horizon, pg_snapshot_xmin(pg_current_snapshot()):
-- every transaction below the horizon has ended, so its changes are all here.
create or replace function app_realtime.read_changes(since xid8)
returns table (id bigint, xid xid8, payload text)
language sql
stable
security definer
set search_path = pg_catalog
as $$
  select c.id, c.xid, c.payload
    from app_realtime.changes c
   where c.xid >= since
   order by c.xid, c.id
$$;

-- The reader says it is there, and drops changes it has delivered long ago.
create or replace function app_realtime.reader_present(delivered_below xid8) returns xid8
language plpgsql
security definer
set search_path = pg_catalog
as $$
begin
  insert into app_realtime.reader (only_row, seen_at) values (true, now())
    on conflict (only_row) do update set seen_at = excluded.seen_at;
  delete from app_realtime.changes
   where xid < delivered_below and created_at < now() - interval '10 minutes';
  return pg_snapshot_xmin(pg_current_snapshot());
end
$$;

revoke all on function app_realtime.read_changes(xid8) from public;
revoke all on function app_realtime.reader_present(xid8) from public;
grant usage on schema app_realtime to service_role;
grant execute on function app_realtime.read_changes(xid8) to service_role;
grant execute on function app_realtime.reader_present(xid8) to service_role;

-- Projects: the funding raised, the counters and the featured flag are the
-- backend's and the staff's to set, not a member's. Inserts and updates by
-- the API roles keep them at their defaults or as they were; the service
-- role and the backend's own functions (security definer) still set them.
create or replace function public.projects_keep_derived_columns() returns trigger
language plpgsql
set search_path = pg_catalog
as $$
begin
  if current_user not in ('anon', 'authenticated') then
    return new;
  end if;
  if tg_op = 'INSERT' then
    new.current_funding := 0;
    new.donor_count := 0;
    new.views_count := 0;
    new.likes_count := 0;
    new.is_featured := false;
  else
    new.current_funding := old.current_funding;
    new.donor_count := old.donor_count;
    new.views_count := old.views_count;
    new.likes_count := old.likes_count;
    new.is_featured := old.is_featured;
  end if;
  return new;
end
$$;

create trigger projects_keep_derived_columns before insert or update on public.projects
  for each row execute function public.projects_keep_derived_columns();
