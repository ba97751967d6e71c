-- Who may see a batch of row changes, for all subscribers in one call.
--
-- The local server used to read each changed row once per group of
-- subscribers sharing a role and claims, one query each, so the cost of a
-- change grew with every signed-in subscriber. `app_realtime.visible_rows`
-- takes the changed rows of one table (their primary keys) and every
-- subscriber's role, claims, readable columns and binding filters, and reads
-- the rows under each subscriber's role and claims in turn, inside one
-- call: row-level security decides as before, at a fraction of the cost.
--
-- Only the server's own login role may call it: it reads rows with any
-- claims it is given. Every name in it is quoted and every filter value is
-- data, cast to its column's type.
--
--   keys:        [{"<key column>": value, ...}, ...]  the changed rows
--   subscribers: [{"role": "...", "claims": "<json text>",
--                  "columns": ["<readable column>", ...],
--                  "checks": [null | {"column": "...", "op": "eq|neq|lt|lte|gt|gte|in",
--                                     "values": ["...", ...]}, ...]}, ...]
--
-- One result row per subscriber and visible row: the subscriber's and the
-- key's position (from 1), the row as JSON text with the readable columns,
-- and whether each check passes (a check of null always passes).

create or replace function app_realtime.visible_rows(target regclass, keys jsonb, subscribers jsonb)
returns table (subscriber_no integer, key_no integer, row_json text, passed boolean[])
language plpgsql
set search_path = pg_catalog
as $$
declare
  key_columns text[];
  key_match text;
  s jsonb;
  c jsonb;
  n integer := 0;
  select_list text;
  conditions text;
  condition text;
  op text;
  shape jsonb;
  statement text;
begin
  select array_agg(a.attname::text order by array_position(i.indkey::int2[], a.attnum))
    into key_columns
    from pg_index i
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
   where i.indrelid = target and i.indisprimary;
  if key_columns is null then
    return;
  end if;
  key_match := format('(%s) = (select %s from jsonb_populate_record(null::%s, k.key) r)',
                      (select string_agg(format('t.%I', k), ', ') from unnest(key_columns) k),
                      (select string_agg(format('r.%I', k), ', ') from unnest(key_columns) k),
                      target);
  for s in select value from jsonb_array_elements(subscribers) loop
    n := n + 1;
    -- Subscribers of one role and binding share the statement: built once.
    if shape is distinct from jsonb_build_array(s -> 'columns', s -> 'checks') then
      shape := jsonb_build_array(s -> 'columns', s -> 'checks');
      statement := null;
      select string_agg(format('t.%I', col), ', ') into select_list
        from jsonb_array_elements_text(s -> 'columns') col;
      if select_list is not null then
        conditions := '';
        for c in select value from jsonb_array_elements(s -> 'checks') loop
          if jsonb_typeof(c) = 'object' then
            op := case c ->> 'op' when 'eq' then '=' when 'neq' then '<>' when 'lt' then '<' when 'lte' then '<='
                                   when 'gt' then '>' when 'gte' then '>=' when 'in' then 'in' end;
            if op is null then
              condition := 'false';
            elsif op = 'in' then
              condition := format('t.%1$I = any (array(select (jsonb_populate_record(null::%2$s, jsonb_build_object(%3$L, v))).%1$I '
                                  'from jsonb_array_elements_text(%4$L::jsonb) v))',
                                  c ->> 'column', target, c ->> 'column', coalesce(c -> 'values', '[]'));
            else
              condition := format('t.%1$I %2$s (jsonb_populate_record(null::%3$s, %4$L::jsonb)).%1$I',
                                  c ->> 'column', op, target, jsonb_build_object(c ->> 'column', c -> 'values' ->> 0));
            end if;
            condition := 'coalesce(' || condition || ', false)';
          else
            condition := 'true';
          end if;
          conditions := conditions || case when conditions = '' then '' else ', ' end || condition;
        end loop;
        statement := format(
          'select $2, k.ord::integer, (select to_jsonb(x) from (select %s) x)::text, array[%s]::boolean[] '
          'from jsonb_array_elements($1) with ordinality k(key, ord) join %s t on %s',
          select_list, conditions, target, key_match);
      end if;
    end if;
    if statement is null then
      continue;
    end if;
    -- One subscriber's failure (a policy that raises for these claims, a
    -- filter value the column cannot take) is theirs alone: they get
    -- nothing of this batch.
    begin
      if current_role is distinct from s ->> 'role' then
        perform set_config('role', s ->> 'role', true);
      end if;
      perform set_config('request.jwt.claims', s ->> 'claims', true);
      return query execute statement using keys, n;
    exception when others then
      null;
    end;
  end loop;
end
$$;
revoke all on function app_realtime.visible_rows(regclass, jsonb, jsonb) from public;
grant usage on schema app_realtime to authenticator;
grant execute on function app_realtime.visible_rows(regclass, jsonb, jsonb) to authenticator;
