// POST {"order_tracking_id"} with a signed-in user's bearer: the gateway's
// status of a payment submitted for one of the caller's orders (404
// otherwise), as {"gateway_status", "gateway_answer"}.
import {
  callersOrderOfPayment,
  merchantToken,
  readJsonBody,
  Refusal,
  relayed,
  serve,
  signedInCaller,
  transactionStatus,
} from "../_shared/payments.ts";

serve(async (request) => {
  if (request.method !== "POST") throw new Refusal(405, "Method Not Allowed");
  const caller = await signedInCaller(request, "Please login to continue");
  const body = await readJsonBody(request);
  const trackingId = typeof body.order_tracking_id === "string" ? body.order_tracking_id : "";
  if (!trackingId) throw new Refusal(400, "order_tracking_id is required");
  const order = await callersOrderOfPayment(caller, trackingId);
  if (!order) throw new Refusal(404, "Payment not found");
  const answer = await transactionStatus(await merchantToken(), trackingId);
  const reference = (answer.body as Record<string, unknown> | null)?.merchant_reference;
  // Only a payment the gateway holds for this very order is told.
  if (answer.status === 200 && reference !== undefined && reference !== null && reference !== order.id) {
    throw new Refusal(404, "Payment not found");
  }
  return relayed(answer);
});
