-- Storage buckets and who may write into them. Every bucket is public for
-- reading (its objects are served by public URL); writes need a signed-in
-- user, land where the application puts them, and never replace another
-- user's object.

insert into storage.buckets (id, name, public) values
  ('avatar', 'avatar', true),
  ('course_images', 'course_images', true),
  ('course_videos', 'course_videos', true),
  ('course_pdfs', 'course_pdfs', true),
  ('images', 'images', true),
  ('videos', 'videos', true),
  ('product-images', 'product-images', true)
on conflict (id) do update set public = excluded.public;

create policy app_buckets_read on storage.objects
  for select to anon, authenticated
  using (bucket_id in ('avatar', 'course_images', 'course_videos', 'course_pdfs', 'images', 'videos', 'product-images'));

-- Avatars: one object per user, named "<user id>.<extension>".
create policy avatar_insert_own on storage.objects
  for insert to authenticated
  with check (bucket_id = 'avatar' and owner = auth.uid() and storage.filename(name) = name
              and split_part(name, '.', 1) = auth.uid()::text and name like '%.%');
create policy avatar_update_own on storage.objects
  for update to authenticated
  using (bucket_id = 'avatar' and owner = auth.uid() and split_part(name, '.', 1) = auth.uid()::text)
  with check (bucket_id = 'avatar' and owner = auth.uid() and split_part(name, '.', 1) = auth.uid()::text);

-- Feed media: under the author's own folder ("<user id>/posts/...", "<user id>/videos/...").
create policy feed_media_insert_own on storage.objects
  for insert to authenticated
  with check (bucket_id in ('images', 'videos') and owner = auth.uid()
              and (storage.foldername(name))[1] = auth.uid()::text);
create policy feed_media_update_own on storage.objects
  for update to authenticated
  using (bucket_id in ('images', 'videos') and owner = auth.uid() and (storage.foldername(name))[1] = auth.uid()::text)
  with check (bucket_id in ('images', 'videos') and owner = auth.uid() and (storage.foldername(name))[1] = auth.uid()::text);

-- Course material and product pictures: any signed-in user adds new objects;
-- only their uploader may replace them.
create policy content_insert on storage.objects
  for insert to authenticated
  with check (bucket_id in ('course_images', 'course_videos', 'course_pdfs', 'product-images')
              and owner = auth.uid());
create policy content_update_own on storage.objects
  for update to authenticated
  using (bucket_id in ('course_images', 'course_videos', 'course_pdfs', 'product-images') and owner = auth.uid())
  with check (bucket_id in ('course_images', 'course_videos', 'course_pdfs', 'product-images') and owner = auth.uid());
