-- Demo data of the ed-tech hub: the curriculum categories, a course for every
-- framework with categories and lessons, a quiz and the student's progress.

insert into public.fll_divisions (id, name, description, age_min, age_max, team_size_min, team_size_max, display_order) values
 ('55555555-0001-0000-0000-000000000001', 'Discover', 'Playful building for the youngest', 4, 6, 2, 6, 1),
 ('55555555-0001-0000-0000-000000000002', 'Explore', 'Build and code a model together', 6, 10, 2, 6, 2),
 ('55555555-0001-0000-0000-000000000003', 'Challenge', 'Robot game and innovation project', 9, 16, 2, 10, 3);

insert into public.wro_age_categories (id, name, description, age_min, age_max, team_size_min, team_size_max, display_order) values
 ('55555555-0002-0000-0000-000000000001', 'Elementary', 'Primary school teams', 8, 12, 2, 3, 1),
 ('55555555-0002-0000-0000-000000000002', 'Junior', 'Lower secondary teams', 11, 15, 2, 3, 2),
 ('55555555-0002-0000-0000-000000000003', 'Senior', 'Upper secondary teams', 14, 19, 2, 3, 3);

insert into public.wro_competition_categories (id, name, code, description, robot_type, display_order) values
 ('55555555-0003-0000-0000-000000000001', 'RoboMission', 'RM', 'Autonomous robot solves missions on a table', 'Autonomous', 1),
 ('55555555-0003-0000-0000-000000000002', 'Future Innovators', 'FI', 'A robot project for a real problem', 'Any', 2),
 ('55555555-0003-0000-0000-000000000003', 'Future Engineers', 'FE', 'A self-driving vehicle', 'Self-driving car', 3);

insert into public.custom_age_categories (id, name, age_min, age_max, focus_area, learning_approach, display_order) values
 ('55555555-0004-0000-0000-000000000001', 'Little Makers', 6, 9, 'Shapes, motion and simple machines', 'Play-based', 1),
 ('55555555-0004-0000-0000-000000000002', 'Young Engineers', 10, 13, 'Circuits and first programs', 'Project-based', 2),
 ('55555555-0004-0000-0000-000000000003', 'Innovators', 14, 18, 'Sensors, data and design', 'Challenge-based', 3);

insert into public.custom_complexity_levels (id, level_number, name, duration_min_hours, duration_max_hours, team_size_min, team_size_max, characteristics, display_order) values
 ('55555555-0005-0000-0000-000000000001', 1, 'Foundation', 2, 4, 1, 3, 'Guided steps', 1),
 ('55555555-0005-0000-0000-000000000002', 2, 'Builder', 4, 8, 2, 4, 'Open tasks with support', 2),
 ('55555555-0005-0000-0000-000000000003', 3, 'Advanced', 8, 16, 2, 5, 'Independent projects', 3);

update public.courses set custom_age_category_id = '55555555-0004-0000-0000-000000000002',
                          custom_complexity_level_id = '55555555-0005-0000-0000-000000000001',
                          difficulty_level = 'Beginner', target_age_min = 10, target_age_max = 13,
                          video_url = 'https://example.org/videos/electronics-intro.mp4'
 where id = '44444444-0000-0000-0000-000000000001';
update public.courses set wro_age_category_id = '55555555-0002-0000-0000-000000000002',
                          wro_competition_category_id = '55555555-0003-0000-0000-000000000001'
 where id = '44444444-0000-0000-0000-000000000002';

insert into public.courses (id, title, description, image_url, framework_id, fll_division_id, created_by, created_at) values
 ('44444444-0000-0000-0000-000000000003', 'Robot Game Strategy',
  'Plan missions, build attachments and score points as a team.', '',
  '33333333-0000-0000-0000-000000000003', '55555555-0001-0000-0000-000000000003',
  '11111111-0000-0000-0000-000000000003', localtimestamp - interval '2 days'),
 ('44444444-0000-0000-0000-000000000004', 'Sensors and Data',
  'Measure light, heat and distance, and make sense of the readings.', '',
  '33333333-0000-0000-0000-000000000001', null,
  '11111111-0000-0000-0000-000000000004', localtimestamp - interval '1 day');
update public.courses set custom_age_category_id = '55555555-0004-0000-0000-000000000003',
                          custom_complexity_level_id = '55555555-0005-0000-0000-000000000002'
 where id = '44444444-0000-0000-0000-000000000004';

insert into public.topics (id, course_id, title, notes, order_index, duration_minutes, created_by) values
 ('66666666-0000-0000-0000-000000000001', '44444444-0000-0000-0000-000000000001', 'Reading a circuit diagram',
  '<h2>Symbols</h2><p>Every part has a symbol: a <strong>battery</strong>, a <em>resistor</em>, an LED.</p>'
  '<ul><li>Lines are wires</li><li>Dots join wires</li></ul>'
  '<blockquote>Trace the path of the current with your finger.</blockquote>', 2, 15,
  '11111111-0000-0000-0000-000000000004'),
 ('66666666-0000-0000-0000-000000000002', '44444444-0000-0000-0000-000000000003', 'Scoring the missions',
  '<p>Each mission has a value. Rank them by points per second.</p>'
  '<table><thead><tr><th>Mission</th><th>Points</th></tr></thead>'
  '<tbody><tr><td>Bridge</td><td>20</td></tr><tr><td>Crane</td><td>30</td></tr></tbody></table>', 0, 30,
  '11111111-0000-0000-0000-000000000003'),
 ('66666666-0000-0000-0000-000000000003', '44444444-0000-0000-0000-000000000003', 'Building attachments',
  '<p>An attachment does one job well. Keep it light and easy to swap.</p>'
  '<pre>if touching: lift()</pre>', 1, 40, '11111111-0000-0000-0000-000000000003'),
 ('66666666-0000-0000-0000-000000000004', '44444444-0000-0000-0000-000000000004', 'Light sensors',
  '<p>A light sensor gives a number between <code>0</code> and <code>100</code>.</p>', 0, 25,
  '11111111-0000-0000-0000-000000000004');

insert into public.quizzes (topic_id, questions) values
 ('66666666-0000-0000-0000-000000000001',
  '[{"id": "7a1c4d2e-0000-4000-8000-000000000001", "questionText": "What does a dot on a wire mean?",
     "options": ["The wires cross", "The wires join", "A broken wire", "A battery"],
     "correctAnswer": "The wires join", "explanation": "A dot marks a junction."},
    {"id": "7a1c4d2e-0000-4000-8000-000000000002", "questionText": "Which part limits the current?",
     "options": ["LED", "Switch", "Resistor", "Wire"], "correctAnswer": "Resistor", "explanation": null}]');

-- The student has finished the first lessons of the electronics course.
insert into public.user_topic_progress (user_id, topic_id, course_id, completed, completed_at)
select '11111111-0000-0000-0000-000000000001', t.id, t.course_id, true, localtimestamp - interval '1 day'
from public.topics t
where t.course_id = '44444444-0000-0000-0000-000000000001' and t.order_index < 2;
