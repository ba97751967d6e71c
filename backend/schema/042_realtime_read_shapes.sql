-- What each of several roles reads of a table, in one call whose plan the
-- session keeps.
--
-- The local server checks, with every batch of row changes it reads, which
-- columns each subscriber's role may select and whether the rows it may read
-- depend on the reader's claims (`app_realtime.claims_matter`), so that a
-- grant or a policy changed between two changes applies to the second. As a
-- plain statement that check was planned anew for every batch; in plpgsql
-- its plan is prepared once per connection.
--
-- One row per role and selectable column, in column order; a role that may
-- select nothing of the table has no rows. Only the server's own login role
-- may call it.

create or replace function app_realtime.read_shapes(target_schema text, target_table text, roles name[])
returns table (reader name, column_name name, type_name name, claims_matter boolean)
language plpgsql
stable
set search_path = pg_catalog
as $$
declare
  target oid := to_regclass(format('%I.%I', target_schema, target_table));
begin
  if target is null then
    return;
  end if;
  return query
    with readers as materialized (
      select r.name, app_realtime.claims_matter(target, r.name) as matters from unnest(roles) r(name))
    select readers.name, a.attname, t.typname, readers.matters
      from readers
      join pg_attribute a on a.attrelid = target and a.attnum > 0 and not a.attisdropped
      join pg_type t on t.oid = a.atttypid
     where has_column_privilege(readers.name, target, a.attnum, 'SELECT')
     order by readers.name, a.attnum;
end
$$;
revoke all on function app_realtime.read_shapes(text, text, name[]) from public;
grant execute on function app_realtime.read_shapes(text, text, name[]) to authenticator;
