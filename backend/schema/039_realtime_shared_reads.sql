-- Whether the rows a role may read of a table depend on who asks.
--
-- The local server reads each changed row under every subscriber's role and
-- claims. When the table's read policies look only at the row itself (for
-- example `using (true)` or `using (is_public)`), every subscriber of one
-- role sees the same rows whatever their claims, and one read serves them
-- all. `app_realtime.claims_matter(target, reader)` tells which case a table
-- is in for a role. It errs towards "they matter": a policy counts as looking
-- only at the row when it is made of nothing but the row's columns,
-- constants, and built-in immutable functions and operators (no subquery, no
-- parameter, no function of our own, nothing that reads a setting such as
-- the claims or the current role). Row-level security still decides: the
-- shared read runs under the role, only without anyone's claims.

create or replace function app_realtime.claims_matter(target regclass, reader name)
returns boolean
language plpgsql
stable
set search_path = pg_catalog
as $$
begin
  -- plpgsql, so that the plan of this query is kept for the session.
  return coalesce((
    select c.relrowsecurity
           and not (r.rolsuper or r.rolbypassrls)
           and exists (
             select 1
               from pg_policy p
              where p.polrelid = c.oid
                and p.polcmd in ('r', '*')
                and p.polqual is not null
                and (exists (select 1
                               from regexp_matches(p.polqual::text, '\{([A-Z0-9_]+)', 'g') node(tag)
                              where node.tag[1] not in ('VAR', 'CONST', 'OPEXPR', 'FUNCEXPR', 'BOOLEXPR', 'NULLTEST',
                                                        'BOOLEANTEST', 'RELABELTYPE', 'SCALARARRAYOPEXPR',
                                                        'ARRAYEXPR', 'DISTINCTEXPR', 'NULLIFEXPR', 'COALESCEEXPR'))
                     or exists (select 1
                                  from regexp_matches(p.polqual::text, ':(funcid|opno) (\d+)', 'g') ref(part)
                                  left join pg_operator o on ref.part[1] = 'opno' and o.oid = ref.part[2]::oid
                                  left join pg_proc f
                                    on f.oid = case when ref.part[1] = 'funcid' then ref.part[2]::oid
                                                    else o.oprcode::oid end
                                 where f.oid is null or f.oid >= 16384 or f.provolatile <> 'i')))
      from pg_class c, pg_roles r
     where c.oid = target and r.rolname = reader), true);
end
$$;
revoke all on function app_realtime.claims_matter(regclass, name) from public;
grant execute on function app_realtime.claims_matter(regclass, name) to authenticator;
