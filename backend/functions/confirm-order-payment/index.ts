// POST {"order_id", "order_tracking_id"} with a signed-in user's bearer.
// Reads the order as the caller (another user's order is 404), asks the
// gateway for the payment's status with the server's merchant credentials and
// marks the order "paid" only when the payment completed for this order, for
// its total, in TZS; a failed payment marks it "failed". Answers
// {"status":"paid","order_id"} (with "already_paid": true for an order that
// was paid before); refusals are {"message"}: 409 for a payment that does not
// settle the order, 502 when the gateway cannot be reached, 503 when payments
// are not configured.
import { callersOrder, json, merchantToken, readJsonBody, Refusal, serve, settle, signedInCaller, transactionStatus } from "../_shared/payments.ts";

serve(async (request) => {
  if (request.method !== "POST") throw new Refusal(405, "Method Not Allowed");
  const caller = await signedInCaller(request, "Sign in to confirm a payment");
  const body = await readJsonBody(request);
  const orderId = typeof body.order_id === "string" ? body.order_id : "";
  const trackingId = typeof body.order_tracking_id === "string" ? body.order_tracking_id : "";
  if (!orderId || !trackingId) throw new Refusal(400, "order_id and order_tracking_id are required");

  const order = await callersOrder(caller, orderId);
  if (!order) throw new Refusal(404, "Order not found");
  if (order.status === "paid") return json(200, { status: "paid", order_id: orderId, already_paid: true });

  const token = await merchantToken();
  const outcome = await settle(order, trackingId, await transactionStatus(token, trackingId));
  if (outcome === "failed") throw new Refusal(409, "The payment is not completed yet (Failed)");
  return json(200, { status: "paid", order_id: orderId });
});
