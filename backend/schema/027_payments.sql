-- Payments: an order becomes "paid" only through the server function
-- confirm-order-payment, which asks the payment gateway itself. Clients
-- cannot change orders at all; should an update policy ever be added, the
-- trigger still refuses a client that sets "paid".

revoke update, delete on public.orders from anon, authenticated;

create or replace function public.refuse_client_paid() returns trigger
language plpgsql as $$
begin
  if new.status = 'paid' and old.status is distinct from 'paid'
     and current_user in ('anon', 'authenticated') then
    raise exception 'an order becomes paid only when its payment is confirmed' using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger refuse_client_paid
  before update on public.orders
  for each row execute function public.refuse_client_paid();
