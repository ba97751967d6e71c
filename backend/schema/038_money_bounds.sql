-- Bounds on money and rates.
--
-- A withdrawal never pays out less than nothing: request_withdrawal refuses
-- one whose fee would exceed its amount, and the payment history keeps fees
-- and net amounts between zero and the amount. Jobs' pay rates and projects'
-- money and durations stay within sane ceilings, the same the forms apply.

create or replace function public.request_withdrawal(p_method_id uuid, p_amount numeric)
returns jsonb
language plpgsql security definer set search_path = public as $$
declare
  uid uuid := auth.uid();
  amount numeric(14, 2);
  balance numeric(14, 2);
  minimum numeric(14, 2);
  method public.creator_payment_methods;
  fee_percentage numeric;
  fee_fixed numeric;
  fee numeric(14, 2);
  net numeric(14, 2);
  txn text;
  payment uuid;
begin
  if uid is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;
  if p_amount is null or p_amount <> round(p_amount, 2) then
    raise exception 'Invalid amount';
  end if;
  amount := p_amount;

  select m.pending_earnings, coalesce(m.minimum_payout, 10) into balance, minimum
    from public.creator_monetization m where m.user_id = uid for update;
  if not found then
    raise exception 'No monetization record for this creator';
  end if;

  if amount > balance then
    return jsonb_build_object('success', false, 'error', 'Insufficient balance');
  end if;
  if amount < minimum then
    return jsonb_build_object('success', false, 'error', 'Amount below minimum payout threshold');
  end if;
  if amount <= 0 then
    raise exception 'Invalid amount';
  end if;

  select * into method from public.creator_payment_methods pm
    where pm.id = p_method_id and pm.user_id = uid;
  if not found then
    raise exception 'Payment method not found';
  end if;

  select c.withdrawal_fee_percentage, c.withdrawal_fee_fixed into fee_percentage, fee_fixed
    from public.platform_revenue_config c limit 1;
  if not found then
    raise exception 'No platform revenue configuration';
  end if;
  fee := round(amount * coalesce(fee_percentage, 0) / 100 + coalesce(fee_fixed, 0), 2);
  if fee > amount then
    return jsonb_build_object('success', false, 'error', 'Withdrawal fee exceeds the amount');
  end if;
  net := amount - fee;

  txn := 'TXN_' || floor(extract(epoch from clock_timestamp()) * 1000)::bigint;

  insert into public.payment_history
    (user_id, amount, platform_fee, net_amount, currency, payment_method, payment_provider,
     payment_details, transaction_id, status)
  values (uid, amount, fee, net, 'USD', method.payment_method, method.provider,
          method.account_details, txn, 'pending')
  returning id into payment;

  update public.creator_monetization set pending_earnings = balance - amount where user_id = uid;

  perform public.record_earning(uid, -amount, 'withdrawal', payment::text, 'Withdrawal request: ' || txn);

  return jsonb_build_object('success', true, 'payment_id', payment, 'transaction_id', txn,
                            'net_amount', net);
end
$$;
revoke all on function public.request_withdrawal(uuid, numeric) from public, anon;
grant execute on function public.request_withdrawal(uuid, numeric) to authenticated, service_role;

alter table public.payment_history
  add constraint payment_history_fee_within_amount
    check (platform_fee >= 0 and platform_fee <= amount),
  add constraint payment_history_net_amount_not_negative
    check (net_amount >= 0 and net_amount <= amount);

-- At most 1,000,000 dollars an hour; NaN and infinities fail the comparison.
alter table public.jobs
  add constraint jobs_pay_rate_bounded check (pay_rate >= 0 and pay_rate <= 1000000);

-- At most a billion dollars and ten years (520 weeks).
alter table public.projects
  add constraint projects_required_budget_bounded check (required_budget between 0 and 1000000000),
  add constraint projects_funding_goal_bounded check (funding_goal between 0 and 1000000000),
  add constraint projects_duration_bounded check (estimated_duration_weeks between 1 and 520);
