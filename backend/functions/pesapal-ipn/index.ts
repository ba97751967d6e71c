// The gateway's instant payment notification (IPN), by GET (query) or POST
// (JSON body): OrderTrackingId, OrderMerchantReference, OrderNotificationType.
// Called by the gateway without a key. Nothing in the notification is
// trusted: the order must hold a payment with that tracking id, and the
// gateway is asked for the payment's status, which settles the order as
// confirm-order-payment does (paid, or failed). Answers the acknowledgement
// the gateway expects, with "status": 500 when it should notify again.
import { anyOrder, json, merchantToken, Refusal, serve, settle, transactionStatus } from "../_shared/payments.ts";

async function notification(request: Request): Promise<Record<string, string>> {
  const fields = ["OrderTrackingId", "OrderMerchantReference", "OrderNotificationType"];
  const out: Record<string, string> = {};
  if (request.method === "GET") {
    const query = new URL(request.url).searchParams;
    for (const field of fields) out[field] = query.get(field) ?? "";
  } else if (request.method === "POST") {
    const body = await request.json().catch(() => null);
    for (const field of fields) out[field] = typeof body?.[field] === "string" ? body[field] : "";
  } else {
    throw new Refusal(405, "Method Not Allowed");
  }
  return out;
}

serve(async (request) => {
  const ipn = await notification(request);
  const trackingId = ipn.OrderTrackingId;
  const reference = ipn.OrderMerchantReference;
  if (!trackingId || !reference) throw new Refusal(400, "OrderTrackingId and OrderMerchantReference are required");
  const acknowledge = (status: number) =>
    json(200, {
      orderNotificationType: ipn.OrderNotificationType || "IPNCHANGE",
      orderTrackingId: trackingId,
      orderMerchantReference: reference,
      status,
    });

  const order = await anyOrder(reference);
  if (!order || order.pesapal_data?.order_tracking_id !== trackingId) return acknowledge(500);
  if (order.status === "paid") return acknowledge(200);
  try {
    await settle(order, trackingId, await transactionStatus(await merchantToken(), trackingId));
  } catch (error) {
    // Not settled by this status (still pending, or not for this order):
    // nothing to do. The gateway unreachable: ask to be notified again.
    if (error instanceof Refusal && error.status === 409) return acknowledge(200);
    if (error instanceof Refusal) return acknowledge(500);
    throw error;
  }
  return acknowledge(200);
});
