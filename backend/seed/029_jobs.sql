-- Demo data of the jobs module: the employer (employer@demo.local) with
-- pending, assigned and completed jobs around Nairobi, two employees with
-- skills and positions (employee@demo.local, offline and free; a second
-- account, fieldtech@demo.local, online with a job in progress and a trail
-- of positions the employer can follow). Password "tallowyn-demo".

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values ('11111111-0000-0000-0000-000000000006', 'fieldtech@demo.local',
        'scrypt$15$8$1$RXzmPl3l06WoJveJ-XGs9g$6HzLmhkJWUgoxCafmoFdYFWaFiVn-GokNvUIELcvCnQ', now(),
        jsonb_build_object('full_name', 'Halima Fieldtech', 'role', 'employee',
                           'legal_consent_accepted', true, 'payment_consent_accepted', true,
                           'terms_version', '1.0.0', 'privacy_version', '1.0.0',
                           'consent_timestamp', to_char(now(), 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                           'onboarding_completed', true));

insert into auth.identities (user_id, provider, provider_id, identity_data)
values ('11111111-0000-0000-0000-000000000006', 'email', '11111111-0000-0000-0000-000000000006',
        jsonb_build_object('sub', '11111111-0000-0000-0000-000000000006', 'email', 'fieldtech@demo.local',
                           'email_verified', true, 'phone_verified', false));

insert into public.profiles (id, full_name, username, school, role, email, country, city, skills_interests)
values ('11111111-0000-0000-0000-000000000006', 'Halima Fieldtech', 'fieldtech', 'Nairobi STEM Academy',
        'Employee', 'fieldtech@demo.local', 'Kenya', 'Nairobi', 'Solar installation, electrical wiring');

insert into public.employees (id, user_id, employee_id, job_title, department, hourly_rate, status, skills,
  current_location, hire_date, phone_number, address, updated_at) values
 ('55555555-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000002', 'EMP-001', 'Field Technician',
  'Operations', 18.5, 'offline', '{Plumbing,"Electrical Wiring"}',
  jsonb_build_object('latitude', -1.2864, 'longitude', 36.8172, 'altitude', null, 'speed', null, 'accuracy', 12.0,
                     'timestamp', to_char(localtimestamp - interval '1 day', 'YYYY-MM-DD"T"HH24:MI:SS.MS'), 'address', null),
  '2024-03-04', '+254 700 000 002', 'Kilimani, Nairobi', localtimestamp - interval '1 day'),
 ('55555555-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000006', 'EMP-002', 'Solar Installer',
  'Renewable Energy', 22, 'online', '{"Solar Installation","Electrical Wiring"}',
  jsonb_build_object('latitude', -1.2710, 'longitude', 36.8100, 'altitude', 1680.0, 'speed', 8.2, 'accuracy', 6.0,
                     'timestamp', to_char(localtimestamp - interval '1 minute', 'YYYY-MM-DD"T"HH24:MI:SS.MS'), 'address', null),
  '2023-11-20', '+254 700 000 006', 'Westlands, Nairobi', localtimestamp - interval '1 minute');

-- The dashboards read the employee's profile from the sign-in metadata.
update auth.users u
   set raw_user_meta_data = u.raw_user_meta_data || jsonb_build_object('employeeProfile', jsonb_build_object(
         'employeeId', e.employee_id, 'jobTitle', e.job_title, 'department', e.department,
         'hourlyRate', e.hourly_rate, 'hireDate', to_char(e.hire_date, 'YYYY-MM-DD') || ' 00:00:00.000',
         'phoneNumber', e.phone_number, 'address', e.address, 'skills', to_jsonb(e.skills), 'status', e.status))
  from public.employees e
 where e.user_id = u.id;

insert into public.jobs (id, employer_id, employee_id, title, description, required_skills, job_location,
  estimated_duration, pay_rate, status, created_at, updated_at, assigned_at, completed_at, employee_name,
  employee_location_snapshot) values
 ('66666666-0000-0000-0000-000000000001', '11111111-0000-0000-0000-000000000003', null,
  'Fix a leaking school tap', 'The tap in the science lab leaks; replace the washer and check the pipe.',
  '{Plumbing}',
  jsonb_build_object('latitude', -1.2921, 'longitude', 36.8219, 'altitude', null, 'speed', null, 'accuracy', null,
                     'timestamp', to_char(localtimestamp - interval '3 hours', 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                     'address', 'Nairobi STEM Academy, Ngong Road'),
  1.5, 15, 'pending', localtimestamp - interval '3 hours', null, null, null, null, null),
 ('66666666-0000-0000-0000-000000000002', '11111111-0000-0000-0000-000000000003', null,
  'Wire the makerspace benches', 'Run sockets to six workbenches and label the breakers.',
  '{"Electrical Wiring"}',
  jsonb_build_object('latitude', -1.2633, 'longitude', 36.8045, 'altitude', null, 'speed', null, 'accuracy', null,
                     'timestamp', to_char(localtimestamp - interval '1 day', 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                     'address', 'Westlands Makerspace'),
  6, 20, 'pending', localtimestamp - interval '1 day', null, null, null, null, null),
 ('66666666-0000-0000-0000-000000000003', '11111111-0000-0000-0000-000000000003', null,
  'Service the borehole pump', 'Annual service of the community borehole pump and its float switch.',
  '{Plumbing,"Pump Maintenance"}',
  jsonb_build_object('latitude', -1.3200, 'longitude', 36.8900, 'altitude', null, 'speed', null, 'accuracy', null,
                     'timestamp', to_char(localtimestamp - interval '2 days', 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                     'address', 'Embakasi Community Centre'),
  4, 18, 'pending', localtimestamp - interval '2 days', null, null, null, null, null),
 ('66666666-0000-0000-0000-000000000004', '11111111-0000-0000-0000-000000000003',
  '11111111-0000-0000-0000-000000000006',
  'Install classroom solar panels', 'Mount four panels on the roof of block C and connect the charge controller.',
  '{"Solar Installation"}',
  jsonb_build_object('latitude', -1.2580, 'longitude', 36.7850, 'altitude', null, 'speed', null, 'accuracy', null,
                     'timestamp', to_char(localtimestamp - interval '5 hours', 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                     'address', 'Kangemi Primary School'),
  5, 25, 'inProgress', localtimestamp - interval '5 hours', localtimestamp - interval '30 minutes',
  localtimestamp - interval '2 hours', null, 'Halima Fieldtech',
  jsonb_build_object('latitude', -1.2800, 'longitude', 36.8200, 'altitude', null, 'speed', null, 'accuracy', 8.0,
                     'timestamp', to_char(localtimestamp - interval '2 hours', 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                     'address', null)),
 ('66666666-0000-0000-0000-000000000005', '11111111-0000-0000-0000-000000000003',
  '11111111-0000-0000-0000-000000000002',
  'Unblock the workshop drain', 'The floor drain of the metal workshop is blocked.',
  '{Plumbing}',
  jsonb_build_object('latitude', -1.3000, 'longitude', 36.7800, 'altitude', null, 'speed', null, 'accuracy', null,
                     'timestamp', to_char(localtimestamp - interval '4 days', 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                     'address', 'Karen Technical Workshop'),
  2, 15, 'completed', localtimestamp - interval '4 days', localtimestamp - interval '3 days',
  localtimestamp - interval '4 days' + interval '1 hour', localtimestamp - interval '3 days', 'Brian Employee',
  jsonb_build_object('latitude', -1.2864, 'longitude', 36.8172, 'altitude', null, 'speed', null, 'accuracy', 10.0,
                     'timestamp', to_char(localtimestamp - interval '4 days' + interval '1 hour', 'YYYY-MM-DD"T"HH24:MI:SS.MS'),
                     'address', null));

-- The field technician's trail towards the solar job, newest last.
insert into public.locations (id, employee_id, latitude, longitude, altitude, speed, accuracy, "timestamp", address)
select gen_random_uuid()::text, '11111111-0000-0000-0000-000000000006', lat, lng, 1680, 8.2, 6,
       localtimestamp - (minutes * interval '1 minute'), null
  from (values (-1.2800, 36.8200, 30), (-1.2770, 36.8160, 20), (-1.2740, 36.8130, 10), (-1.2710, 36.8100, 1))
       as trail(lat, lng, minutes);
