-- Course authoring: who may create courses, the creation of a course with
-- its topics in one transaction, and the edit that makes a course's topics
-- match a list while keeping the ids of the topics it keeps.
--
-- Both procedures run with the caller's rights: the policies of courses and
-- topics decide what the caller may write.

-- ---- who may create courses ----

-- Whether the signed-in account may author courses: decided by the role
-- recorded at sign-up in public.users (which an account cannot change), never
-- by the role in user metadata, which any user can rewrite.
create or replace function public.is_course_creator() returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.users
                 where id = auth.uid() and lower(role) in ('management', 'employer'))
$$;
revoke execute on function public.is_course_creator() from public;
grant execute on function public.is_course_creator() to authenticated, service_role;

drop policy if exists courses_insert_own on public.courses;
create policy courses_insert_creator on public.courses
  for insert to authenticated
  with check (created_by = auth.uid() and public.is_course_creator());

-- ---- limits ----

update storage.buckets set file_size_limit = 10485760 where id = 'course_pdfs';

-- ---- creating a course with its topics ----

-- Inserts the course row from `course` (its id drawn by the client) and one
-- topic per element of `topics`, in order (order_index from 0, created_by the
-- caller); returns the course row. Any failure leaves nothing. Called again
-- with the id of a course the caller already made (a retry after a lost
-- reply), it returns that course and inserts nothing.
create or replace function public.create_course_with_topics(course jsonb, topics jsonb)
returns public.courses
language plpgsql security invoker set search_path = public as $$
declare
  caller uuid := auth.uid();
  wanted uuid;
  made public.courses;
begin
  if caller is null then
    raise exception 'User not logged in.' using errcode = '42501';
  end if;
  if jsonb_typeof(course) is distinct from 'object' then
    raise exception 'the course must be an object' using errcode = '22023';
  end if;
  if jsonb_typeof(coalesce(create_course_with_topics.topics, '[]'::jsonb)) <> 'array' then
    raise exception 'the topics must be a list' using errcode = '22023';
  end if;
  wanted := nullif(course ->> 'id', '')::uuid;
  if wanted is null then
    raise exception 'the course needs an id' using errcode = '22023';
  end if;

  select * into made from public.courses c where c.id = wanted;
  if found then
    if made.created_by is distinct from caller then
      raise exception 'a course with this id already exists' using errcode = '23505';
    end if;
    return made;
  end if;

  insert into public.courses (id, title, description, image_url, video_url, created_by, created_at, framework_id,
                              custom_age_category_id, custom_complexity_level_id, wro_age_category_id,
                              wro_competition_category_id, fll_division_id, target_age_min, target_age_max,
                              estimated_duration_hours, difficulty_level)
  select wanted, r.title, coalesce(r.description, ''), coalesce(r.image_url, ''), r.video_url, r.created_by,
         coalesce(r.created_at, localtimestamp), r.framework_id,
         r.custom_age_category_id, r.custom_complexity_level_id, r.wro_age_category_id,
         r.wro_competition_category_id, r.fll_division_id, r.target_age_min, r.target_age_max,
         r.estimated_duration_hours, r.difficulty_level
  from jsonb_populate_record(null::public.courses, course) r
  returning * into made;

  insert into public.topics (course_id, title, notes, video_url, pdf_urls, order_index, duration_minutes, created_by)
  select made.id,
         coalesce(t.item ->> 'title', ''),
         t.item ->> 'notes',
         t.item ->> 'video_url',
         coalesce(array(select jsonb_array_elements_text(coalesce(nullif(t.item -> 'pdf_urls', 'null'::jsonb), '[]'::jsonb))), '{}'),
         (t.position - 1)::integer,
         (t.item ->> 'duration_minutes')::integer,
         caller
  from jsonb_array_elements(coalesce(create_course_with_topics.topics, '[]'::jsonb)) with ordinality
       as t(item, position);

  return made;
end $$;
revoke execute on function public.create_course_with_topics(jsonb, jsonb) from public, anon;
grant execute on function public.create_course_with_topics(jsonb, jsonb) to authenticated, service_role;

-- ---- making a course's topics match a list ----

-- In one transaction: elements with the id of one of the course's topics
-- update that row (title, notes, video, PDFs, duration, order_index), elements
-- without an id become new rows (without created_by), and the course's other
-- topics are deleted. An id that is not a topic of this course is refused.
-- The kept topics keep their ids, so their quizzes and progress stay.
-- Returns the course's topics in their new order.
create or replace function public.sync_course_topics(course_id uuid, topics jsonb)
returns setof public.topics
language plpgsql security invoker set search_path = public as $$
declare
  target uuid := sync_course_topics.course_id;
  wanted jsonb := coalesce(sync_course_topics.topics, '[]'::jsonb);
  element record;
  topic_id uuid;
  kept uuid[] := '{}';
begin
  if auth.uid() is null then
    raise exception 'User not logged in.' using errcode = '42501';
  end if;
  if jsonb_typeof(wanted) <> 'array' then
    raise exception 'the topics must be a list' using errcode = '22023';
  end if;
  if not exists (select 1 from public.courses c where c.id = target and c.created_by = auth.uid()) then
    raise exception 'only the creator of a course may change its topics' using errcode = '42501';
  end if;

  for element in select e.item, e.position from jsonb_array_elements(wanted) with ordinality as e(item, position) loop
    topic_id := nullif(element.item ->> 'id', '')::uuid;
    if topic_id is null then
      continue;
    end if;
    if topic_id = any(kept) then
      raise exception 'topic % is listed twice', topic_id using errcode = '22023';
    end if;
    update public.topics t
       set title = coalesce(element.item ->> 'title', ''),
           notes = element.item ->> 'notes',
           video_url = element.item ->> 'video_url',
           pdf_urls = coalesce(array(select jsonb_array_elements_text(coalesce(nullif(element.item -> 'pdf_urls', 'null'::jsonb), '[]'::jsonb))), '{}'),
           duration_minutes = (element.item ->> 'duration_minutes')::integer,
           order_index = (element.position - 1)::integer
     where t.id = topic_id and t.course_id = target;
    if not found then
      raise exception 'topic % is not a topic of this course', topic_id using errcode = '42501';
    end if;
    kept := kept || topic_id;
  end loop;

  delete from public.topics t where t.course_id = target and not (t.id = any(kept));

  insert into public.topics (course_id, title, notes, video_url, pdf_urls, order_index, duration_minutes)
  select target,
         coalesce(e.item ->> 'title', ''),
         e.item ->> 'notes',
         e.item ->> 'video_url',
         coalesce(array(select jsonb_array_elements_text(coalesce(nullif(e.item -> 'pdf_urls', 'null'::jsonb), '[]'::jsonb))), '{}'),
         (e.position - 1)::integer,
         (e.item ->> 'duration_minutes')::integer
  from jsonb_array_elements(wanted) with ordinality as e(item, position)
  where nullif(e.item ->> 'id', '') is null;

  return query select * from public.topics t where t.course_id = target order by t.order_index;
end $$;
revoke execute on function public.sync_course_topics(uuid, jsonb) from public, anon;
grant execute on function public.sync_course_topics(uuid, jsonb) to authenticated, service_role;
