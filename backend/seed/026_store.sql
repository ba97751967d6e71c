-- Demo products of the makerspace store, with pictures of our own (the files
-- under seed/storage/product-images, stored by scripts/local-backend), and
-- one paid and one pending order of the demo student. Uses the psql variable
-- backend_url (the address the local server answers on).

\set pictures :backend_url '/storage/v1/object/public/product-images/products/'

insert into public.makerspace_products (id, name, description, category, price, original_price, stock_quantity,
  image_urls, specifications, features, manufacturer, model, is_featured, shipping_info, average_rating,
  review_count, sold_count, tags, sku, seller_id, created_at) values
 ('44444444-0000-0000-0000-000000000001', 'Microcontroller Starter Board',
  'An 8-bit board with 14 digital pins, 6 analogue inputs and a USB port: the classic first board for robotics clubs.',
  'Arduino & Microcontrollers', 45000, 52000, 25,
  array[:'pictures' || 'demo-microcontroller.jpg', :'pictures' || 'demo-microcontroller-back.jpg'],
  '{"Operating voltage": "5 V", "Digital pins": 14, "Analogue inputs": 6, "Clock": "16 MHz"}',
  array['Programs over USB', 'Works with 5 V shields', 'Pin headers fitted'], 'Tallowyn Labs', 'MSB-1', true,
  'Ships within 2-3 business days', 4.7, 12, 38, '{arduino,beginner}', 'MSB-001',
  '11111111-0000-0000-0000-000000000004', now() - interval '1 day'),
 ('44444444-0000-0000-0000-000000000002', 'Ultrasonic Distance Sensor',
  'Measures distances from 2 cm to 4 m with a pair of ultrasonic transducers; ideal for obstacle-avoiding robots.',
  'Sensors', 8500, null, 60, array[:'pictures' || 'demo-ultrasonic.jpg'],
  '{"Range": "2 cm - 4 m", "Voltage": "5 V"}', array['Four-pin header', 'Accurate to 3 mm'], null, null, false,
  null, 4.2, 30, 120, '{sensor}', 'SEN-US4', '11111111-0000-0000-0000-000000000004', now() - interval '2 days'),
 ('44444444-0000-0000-0000-000000000003', 'Line Following Robot Kit',
  'Chassis, motors, two line sensors and a driver board: everything a team needs for its first competition robot.',
  'Robotics', 120000, null, 0, array[:'pictures' || 'demo-robot-kit.jpg'], null,
  array['Two geared motors', 'Line sensor pair', 'Step-by-step guide'], null, null, true, null, 4.9, 8, 21,
  '{robotics,kit}', 'ROB-LF1', '11111111-0000-0000-0000-000000000003', now() - interval '3 days'),
 ('44444444-0000-0000-0000-000000000004', 'Digital Multimeter',
  'Measures voltage, current, resistance and continuity; a sturdy meter for the workbench.',
  'Tools & Equipment', 38000, 40000, 7, array[:'pictures' || 'demo-multimeter.jpg'], null, null, null, null, false,
  'Ships within 2-3 business days', 4.4, 9, 15, '{tools}', null, '11111111-0000-0000-0000-000000000004',
  now() - interval '4 days'),
 ('44444444-0000-0000-0000-000000000005', 'Solar Learning Kit',
  'A small panel, a charge controller and a battery pack to build and measure a working solar charger.',
  'Learning Kits', 65000, null, 12, array[:'pictures' || 'demo-solar-kit.jpg'], null,
  array['10 W panel', 'Lesson cards for six sessions'], null, null, false, null, 4.6, 18, 42, '{solar,kit}',
  'KIT-SOL', '11111111-0000-0000-0000-000000000003', now() - interval '5 days'),
 ('44444444-0000-0000-0000-000000000006', 'Soldering Station',
  'A temperature-controlled 60 W iron with a stand and sponge.', 'Tools & Equipment', 55000, null, 4,
  array[:'pictures' || 'demo-soldering.jpg'], null, null, null, null, false, null, 4.0, 3, 9, '{tools}', null,
  '11111111-0000-0000-0000-000000000004', now() - interval '6 days'),
 ('44444444-0000-0000-0000-000000000007', 'Robotics Project Book',
  'Twenty projects from blinking lights to a sumo robot, with wiring diagrams and code listings.',
  'Books & Guides', 18000, null, 30, array[:'pictures' || 'demo-book.jpg'], null, null, null, null, false, null,
  4.8, 25, 70, '{book}', null, '11111111-0000-0000-0000-000000000004', now() - interval '7 days');

insert into public.orders (user_id, items, subtotal, tax, shipping_fee, total, status, shipping_address, created_at)
select '11111111-0000-0000-0000-000000000001',
       jsonb_build_array(jsonb_build_object('id', gen_random_uuid(), 'product_id', id, 'name', name,
         'description', description, 'price', price, 'quantity', 1, 'type', 'CartItemType.physicalProduct',
         'image_url', image_urls[1], 'metadata', jsonb_build_object('sku', sku, 'category', category))),
       price, round(price * 0.16, 2), 20000, price + round(price * 0.16, 2) + 20000, o.status,
       'Plot 12, Mikocheni, Dar es Salaam', o.created_at
from public.makerspace_products
join (values ('44444444-0000-0000-0000-000000000002'::uuid, 'paid', now() - interval '10 days'),
             ('44444444-0000-0000-0000-000000000007'::uuid, 'pending', now() - interval '1 day'))
     as o(product, status, created_at) on o.product = makerspace_products.id;
