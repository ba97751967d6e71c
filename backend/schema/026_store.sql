-- The makerspace store: products, orders and the pictures of products.
-- Money is numeric(14,2) shillings. Sellers are the accounts whose role,
-- recorded at sign-up in public.users, is management or employer; that role
-- can no longer be changed by the account itself.

-- An account keeps the role it signed up with; only the service (or an
-- administrator working in the database) may change it.
create or replace function public.keep_user_role() returns trigger
language plpgsql as $$
begin
  if new.role is distinct from old.role and current_user in ('anon', 'authenticated') then
    raise exception 'the role of an account cannot be changed' using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger keep_user_role
  before update on public.users
  for each row execute function public.keep_user_role();

-- Whether the signed-in account may sell in the store.
create or replace function public.is_store_seller() returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.users where id = auth.uid() and role in ('management', 'employer'))
$$;
revoke execute on function public.is_store_seller() from public;
grant execute on function public.is_store_seller() to authenticated, service_role;

create table public.makerspace_products (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  name text not null,
  description text not null,
  category text not null,
  sub_category text,
  price numeric(14,2) not null check (price >= 0),
  original_price numeric(14,2) check (original_price >= 0),
  stock_quantity integer not null default 0 check (stock_quantity >= 0),
  min_order_quantity integer not null default 1,
  max_order_quantity integer not null default 100,
  image_urls text[] not null default '{}',
  video_url text,
  specifications jsonb,
  features text[],
  use_cases text[],
  manufacturer text,
  model text,
  is_available boolean not null default true,
  is_featured boolean not null default false,
  shipping_info text,
  estimated_delivery_days integer not null default 3,
  average_rating double precision not null default 0,
  review_count integer not null default 0,
  sold_count integer not null default 0,
  tags text[] not null default '{}',
  sku text,
  seller_id uuid references public.users (id) on delete set null
);
create index makerspace_products_listing_idx on public.makerspace_products (created_at desc) where is_available;

-- A product put in by an account starts without ratings or sales, whatever
-- the request said, and records who put it in.
create or replace function public.new_product_defaults() returns trigger
language plpgsql as $$
begin
  if current_user in ('anon', 'authenticated') then
    new.average_rating := 0;
    new.review_count := 0;
    new.sold_count := 0;
    new.seller_id := auth.uid();
    new.created_at := now();
    new.updated_at := now();
  end if;
  return new;
end
$$;

create trigger new_product_defaults
  before insert on public.makerspace_products
  for each row execute function public.new_product_defaults();

alter table public.makerspace_products enable row level security;

create policy products_read on public.makerspace_products
  for select to authenticated using (true);
create policy products_insert_by_sellers on public.makerspace_products
  for insert to authenticated with check (public.is_store_seller());

create table public.orders (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  user_id uuid not null references public.users (id) on delete cascade,
  items jsonb not null,
  subtotal numeric(14,2) not null,
  tax numeric(14,2) not null default 0,
  shipping_fee numeric(14,2) not null default 0,
  total numeric(14,2) not null,
  status text not null default 'pending',
  payment_method text,
  tracking_number text,
  shipping_address text,
  pesapal_data jsonb
);
create index orders_user_idx on public.orders (user_id, created_at desc);

-- An order placed by an account must add up: every line has a whole
-- quantity of at least 1 and a price of at least 0, a physical product's
-- line costs what the product costs, and subtotal, tax (16 %, rounded to the
-- cent), shipping (20000.00 once when any line is a physical product) and
-- total follow from the lines. Lines of an unknown type count as physical
-- products, as the application reads them.
create or replace function public.check_new_order() returns trigger
language plpgsql set search_path = public as $$
declare
  line jsonb;
  line_type text;
  line_price numeric;
  line_quantity numeric;
  product_price numeric;
  physical boolean := false;
  expected_subtotal numeric := 0;
  expected_tax numeric;
  expected_shipping numeric;
begin
  if current_user not in ('anon', 'authenticated') then
    return new;
  end if;
  if new.status is distinct from 'pending' then
    raise exception 'a new order is pending' using errcode = '23514';
  end if;
  if jsonb_typeof(new.items) <> 'array' or jsonb_array_length(new.items) = 0 then
    raise exception 'an order needs at least one line' using errcode = '23514';
  end if;
  for line in select value from jsonb_array_elements(new.items) loop
    if jsonb_typeof(line) <> 'object' or jsonb_typeof(line -> 'price') <> 'number'
       or jsonb_typeof(line -> 'quantity') <> 'number' then
      raise exception 'an order line needs a price and a quantity' using errcode = '23514';
    end if;
    line_price := (line ->> 'price')::numeric;
    line_quantity := (line ->> 'quantity')::numeric;
    if line_quantity < 1 or line_quantity <> trunc(line_quantity) or line_price < 0
       or line_price <> round(line_price, 2) then
      raise exception 'an order line has an impossible price or quantity' using errcode = '23514';
    end if;
    line_type := coalesce(line ->> 'type', '');
    if line_type not in ('CartItemType.course', 'CartItemType.service', 'CartItemType.subscription') then
      physical := true;
      select p.price into product_price from public.makerspace_products p
       where p.id::text = line ->> 'product_id';
      if product_price is null or product_price <> line_price then
        raise exception 'an order line does not match the price of its product' using errcode = '23514';
      end if;
    end if;
    expected_subtotal := expected_subtotal + line_price * line_quantity;
  end loop;
  expected_tax := round(expected_subtotal * 0.16, 2);
  expected_shipping := case when physical then 20000 else 0 end;
  if new.subtotal <> expected_subtotal or new.tax <> expected_tax or new.shipping_fee <> expected_shipping
     or new.total <> expected_subtotal + expected_tax + expected_shipping then
    raise exception 'the order amounts do not follow from its lines' using errcode = '23514';
  end if;
  new.created_at := now();
  new.updated_at := now();
  return new;
end
$$;

create trigger check_new_order
  before insert on public.orders
  for each row execute function public.check_new_order();

alter table public.orders enable row level security;

-- A user sees and places only their own orders; nothing lets a client
-- change an order once placed.
create policy orders_read_own on public.orders
  for select to authenticated using (user_id = auth.uid());
create policy orders_insert_own on public.orders
  for insert to authenticated with check (user_id = auth.uid() and status = 'pending');

-- Product pictures: only sellers upload them, into the "products/" folder.
drop policy if exists content_insert on storage.objects;
create policy content_insert on storage.objects
  for insert to authenticated
  with check (bucket_id in ('course_images', 'course_videos', 'course_pdfs') and owner = auth.uid());
create policy product_images_insert_by_sellers on storage.objects
  for insert to authenticated
  with check (bucket_id = 'product-images' and owner = auth.uid() and public.is_store_seller()
              and (storage.foldername(name))[1] = 'products');
