-- Demo media of the course catalogue: course pictures, an introduction video,
-- a lesson video and topic worksheets, stored in the course buckets (the files
-- are in backend/seed/storage/course_*/demo/). Stored object names become
-- public URLs when the rows are read.

update public.courses set image_url = 'demo/electronics.jpg', video_url = 'demo/intro.mp4'
 where id = '44444444-0000-0000-0000-000000000001';
update public.courses set image_url = 'demo/wro.jpg' where id = '44444444-0000-0000-0000-000000000002';
update public.courses set image_url = 'demo/fll.jpg' where id = '44444444-0000-0000-0000-000000000003';
update public.courses set image_url = 'demo/sensors.jpg' where id = '44444444-0000-0000-0000-000000000004';

update public.topics set video_url = 'demo/lesson.mp4', pdf_urls = array['demo/circuit-symbols.pdf']
 where id = '66666666-0000-0000-0000-000000000001';
update public.topics set pdf_urls = array['demo/mission-planner.pdf']
 where id = '66666666-0000-0000-0000-000000000002';
update public.topics set video_url = 'demo/lesson.mp4', pdf_urls = array['demo/light-sensor-log.pdf']
 where id = '66666666-0000-0000-0000-000000000004';
