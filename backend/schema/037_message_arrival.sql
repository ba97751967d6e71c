-- A conversation's newest message is the one that reached the server last.
--
-- A message's `created_at` is the sender's local time without a zone, as the
-- client writes it, and stays so. Keeping `last_message` by that time meant
-- that a reply from a member whose clock or zone lags the other's never
-- became the newest message. Each message's arrival now takes the next value
-- of a sequence, kept with the conversation in `last_message_arrival`; the
-- chat list orders by it. Members never write that column.

create sequence public.conversations_message_arrival_seq;
alter table public.conversations add column last_message_arrival bigint;

-- Conversations that already hold a message keep the order they had.
update public.conversations c
   set last_message_arrival = o.n
  from (select id, row_number() over (order by last_message_at, id) as n
          from public.conversations where last_message_at is not null) o
 where o.id = c.id;
select setval('public.conversations_message_arrival_seq',
              coalesce((select max(last_message_arrival) from public.conversations), 0) + 1, false);

create index conversations_last_arrival_idx on public.conversations (last_message_arrival desc nulls last);

create or replace function public.keep_last_message() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  -- The row lock orders concurrent senders: the later update is the later
  -- arrival.
  update public.conversations
     set last_message = new.message,
         last_message_at = new.created_at,
         last_message_arrival = nextval('public.conversations_message_arrival_seq')
   where id = new.conversation_id;
  return null;
end
$$;

-- Only a message sets a conversation's arrival.
create or replace function public.conversation_starts_without_arrival() returns trigger
language plpgsql as $$
begin
  new.last_message_arrival := null;
  return new;
end
$$;

create trigger conversations_start_without_arrival
  before insert on public.conversations
  for each row execute function public.conversation_starts_without_arrival();
