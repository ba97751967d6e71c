-- Each bucket takes only the kind of file it is for. Objects are served from
-- the API's own address, so a page uploaded as an "avatar" must not be
-- stored at all. Pictures are listed one by one: SVG is an image type that
-- can carry script.

update storage.buckets
   set allowed_mime_types = array['image/jpeg', 'image/png', 'image/gif', 'image/webp', 'image/bmp',
                                  'image/heic', 'image/heif', 'image/avif']
 where id in ('avatar', 'course_images', 'images', 'product-images');

update storage.buckets set allowed_mime_types = array['video/*'] where id in ('course_videos', 'videos');

update storage.buckets set allowed_mime_types = array['application/pdf'] where id = 'course_pdfs';
