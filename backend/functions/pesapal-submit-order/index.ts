// POST the order's submission {"id", "currency", "amount", "description",
// "callback_url", "billing_address"} with a signed-in user's bearer. The order
// must be the caller's and pending, the amount its total and the currency
// TZS; the server adds the merchant's notification id, submits it with a
// token of its own and records the payment's tracking id on the order.
// Answers {"gateway_status", "gateway_answer"} (the gateway's body, null when
// not JSON).
import {
  callersOrder,
  centsOf,
  ipnId,
  merchantToken,
  readJsonBody,
  Refusal,
  relayed,
  serve,
  signedInCaller,
  submitOrder,
  updateOrder,
} from "../_shared/payments.ts";

function amountText(cents: number): string {
  return `${Math.trunc(cents / 100)}.${String(cents % 100).padStart(2, "0")}`;
}

serve(async (request) => {
  if (request.method !== "POST") throw new Refusal(405, "Method Not Allowed");
  const caller = await signedInCaller(request, "Please login to continue");
  const body = await readJsonBody(request);
  const orderId = typeof body.id === "string" ? body.id : "";
  const order = orderId ? await callersOrder(caller, orderId) : null;
  if (!order) throw new Refusal(404, "Order not found");
  if (order.status !== "pending") throw new Refusal(409, "The order is not waiting for a payment");
  const totalCents = centsOf(Number(order.total));
  if (typeof body.amount !== "number" || centsOf(body.amount) !== totalCents) {
    throw new Refusal(409, "The amount does not match the order total");
  }
  if (body.currency !== "TZS") throw new Refusal(409, "Orders are paid in TZS");
  const description = body.description;
  const callback = body.callback_url;
  const billing = body.billing_address;
  if (typeof description !== "string" || description.length > 100 || typeof callback !== "string" ||
    !billing || typeof billing !== "object" || Array.isArray(billing)) {
    throw new Refusal(400, "description, callback_url and billing_address are required");
  }

  const notification = ipnId();
  const token = await merchantToken();
  // The amount with exactly two decimals, from the order's own total.
  const submission = `{"id":${JSON.stringify(order.id)},"currency":"TZS","amount":${amountText(totalCents)},` +
    `"description":${JSON.stringify(description)},"callback_url":${JSON.stringify(callback)},` +
    `"notification_id":${JSON.stringify(notification)},"billing_address":${JSON.stringify(billing)}}`;
  const answer = await submitOrder(token, submission);
  const tracking = (answer.body as Record<string, unknown> | null)?.order_tracking_id;
  if (answer.status === 200 && typeof tracking === "string" && tracking !== "") {
    await updateOrder(order.id, "eq.pending", { pesapal_data: { order_tracking_id: tracking } });
  }
  return relayed(answer);
});
