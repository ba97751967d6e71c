-- Row changes for realtime subscribers.
--
-- A hosted project streams the changes of the tables in the publication
-- `supabase_realtime`. The local backend has no replication reader: a row
-- trigger sends each change with NOTIFY on the channel `realtime_row_changes`
-- and the server, which LISTENs there, hands it to the subscribers whose row
-- security lets them read the row.
--
-- `app_realtime.publish_changes(table)` does both: it adds the table to the
-- publication where one exists and attaches the trigger. A later migration
-- that creates a table the app subscribes to ends with, for example:
--
--   select app_realtime.publish_changes('public.messages');
--
-- The notification carries only the primary key (old and new) of the row, so
-- it stays far below NOTIFY's 8000-byte limit; the server reads the row itself
-- under each subscriber's role.

create schema if not exists app_realtime;
revoke all on schema app_realtime from public;

-- Trigger arguments: the primary-key columns of the table.
create or replace function app_realtime.notify_row_change() returns trigger
language plpgsql
set search_path = pg_catalog
as $$
declare
  new_row jsonb;
  old_row jsonb;
  new_key jsonb := '{}';
  old_key jsonb := '{}';
  payload text;
  i int;
begin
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
  payload := jsonb_build_object(
    'schema', tg_table_schema,
    'table', tg_table_name,
    'type', tg_op,
    'commit_timestamp', to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
    'record', case when tg_op = 'DELETE' then null else new_key end,
    'old_record', case when tg_op = 'INSERT' then null else old_key end)::text;
  -- A key too long for a notification must not make the write fail.
  if octet_length(payload) < 7900 then
    perform pg_notify('realtime_row_changes', payload);
  else
    raise warning 'realtime: change of %.% not published, key too long', tg_table_schema, tg_table_name;
  end if;
  return null;
end
$$;

create or replace function app_realtime.publish_changes(target regclass) returns void
language plpgsql
as $$
declare
  key_columns text;
begin
  select string_agg(quote_literal(a.attname), ', ' order by array_position(i.indkey::int2[], a.attnum))
    into key_columns
    from pg_index i
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
   where i.indrelid = target and i.indisprimary;
  if key_columns is null then
    raise exception 'realtime: % has no primary key', target;
  end if;

  execute format('drop trigger if exists realtime_row_changes on %s', target);
  execute format('create trigger realtime_row_changes after insert or update or delete on %s '
                 'for each row execute function app_realtime.notify_row_change(%s)', target, key_columns);

  if exists (select 1 from pg_publication where pubname = 'supabase_realtime' and not puballtables)
     and not exists (select 1 from pg_publication_rel where prpubid = (select oid from pg_publication where pubname = 'supabase_realtime')
                                                      and prrelid = target) then
    execute format('alter publication supabase_realtime add table %s', target);
  end if;
end
$$;
revoke all on function app_realtime.publish_changes(regclass) from public;
revoke all on function app_realtime.notify_row_change() from public;

select app_realtime.publish_changes('public.posts');
select app_realtime.publish_changes('public.profiles');
