// What the payment functions share: answers, the caller, the orders table
// through the REST API, the payment gateway with the merchant's credentials,
// and settling an order from the gateway's word.
//
// Environment (the hosted runtime provides the first three; the others are
// the function secrets): SUPABASE_URL, SUPABASE_ANON_KEY,
// SUPABASE_SERVICE_ROLE_KEY, PESAPAL_BASE_URL, PESAPAL_CONSUMER_KEY,
// PESAPAL_CONSUMER_SECRET, PESAPAL_IPN_ID. None of them is ever logged or
// answered.

// Each gateway call gives up after this long.
export const GATEWAY_TIMEOUT_MS = 10_000;

// A refusal with its status and message, answered as {"message"}.
export class Refusal extends Error {
  constructor(readonly status: number, message: string, readonly code?: string) {
    super(message);
  }
}

export function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json" },
  });
}

// Runs a handler, turning refusals into their answers and anything else
// into a 500 without details.
export function serve(handler: (request: Request) => Promise<Response>): void {
  Deno.serve(async (request: Request) => {
    try {
      return await handler(request);
    } catch (error) {
      if (error instanceof Refusal) {
        const body: Record<string, string> = { message: error.message };
        if (error.code) body.code = error.code;
        return json(error.status, body);
      }
      console.error("function failed:", error instanceof Error ? error.name : "unknown error");
      return json(500, { message: "Unexpected failure" });
    }
  });
}

function setting(name: string): string {
  return (Deno.env.get(name) ?? "").trim();
}

export async function readJsonBody(request: Request): Promise<Record<string, unknown>> {
  if (request.method !== "POST") throw new Refusal(405, "Method Not Allowed");
  try {
    const body = await request.json();
    if (body && typeof body === "object" && !Array.isArray(body)) return body as Record<string, unknown>;
  } catch {
    // answered below
  }
  throw new Refusal(400, "The body must be a JSON object");
}

// ---- the backend -----------------------------------------------------------

function backendUrl(path: string): string {
  const base = setting("SUPABASE_URL").replace(/\/+$/, "");
  if (!base) throw new Refusal(503, "The backend address is not configured");
  return base + path;
}

function serviceHeaders(): HeadersInit {
  const key = setting("SUPABASE_SERVICE_ROLE_KEY");
  if (!key) throw new Refusal(503, "The service key is not configured");
  return { apikey: key, Authorization: `Bearer ${key}` };
}

export interface Caller {
  id: string;
  bearer: string;
}

// The signed-in user who called, from the request's bearer.
export async function signedInCaller(request: Request, refusal: string): Promise<Caller> {
  const authorization = request.headers.get("authorization") ?? "";
  const bearer = authorization.startsWith("Bearer ") ? authorization.slice(7).trim() : "";
  if (!bearer) throw new Refusal(401, refusal);
  const answer = await fetch(backendUrl("/auth/v1/user"), {
    headers: { apikey: setting("SUPABASE_ANON_KEY"), Authorization: `Bearer ${bearer}` },
  });
  const user = answer.ok ? await answer.json().catch(() => null) : (await answer.body?.cancel(), null);
  if (!user || typeof user.id !== "string" || user.role !== "authenticated") throw new Refusal(401, refusal);
  return { id: user.id, bearer };
}

export interface OrderRow {
  id: string;
  total: number;
  status: string;
  pesapal_data: Record<string, unknown> | null;
}

const ORDER_COLUMNS = "id,total,status,pesapal_data";
const UUID = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;

async function readOrders(query: string, headers: HeadersInit): Promise<OrderRow[]> {
  const answer = await fetch(backendUrl(`/rest/v1/orders?select=${ORDER_COLUMNS}&${query}`), { headers });
  if (!answer.ok) {
    await answer.body?.cancel();
    throw new Refusal(500, "The order could not be read or written");
  }
  return await answer.json() as OrderRow[];
}

// The order as the caller may see it: another user's order is not found.
export async function callersOrder(caller: Caller, orderId: string): Promise<OrderRow | null> {
  if (!UUID.test(orderId)) return null;
  const rows = await readOrders(`id=eq.${orderId}`, {
    apikey: setting("SUPABASE_ANON_KEY"),
    Authorization: `Bearer ${caller.bearer}`,
  });
  return rows[0] ?? null;
}

// The caller's order that a payment with this tracking id was submitted for.
export async function callersOrderOfPayment(caller: Caller, trackingId: string): Promise<OrderRow | null> {
  const filter = encodeURIComponent(JSON.stringify({ order_tracking_id: trackingId }));
  const rows = await readOrders(`pesapal_data=cs.${filter}`, {
    apikey: setting("SUPABASE_ANON_KEY"),
    Authorization: `Bearer ${caller.bearer}`,
  });
  return rows[0] ?? null;
}

// Any order, as the service.
export async function anyOrder(orderId: string): Promise<OrderRow | null> {
  if (!UUID.test(orderId)) return null;
  return (await readOrders(`id=eq.${orderId}`, serviceHeaders()))[0] ?? null;
}

// Changes an order as the service, only while its status passes `statusFilter`
// (a REST filter such as "eq.pending").
export async function updateOrder(orderId: string, statusFilter: string, change: Record<string, unknown>): Promise<void> {
  const answer = await fetch(
    backendUrl(`/rest/v1/orders?id=eq.${orderId}&status=${statusFilter}`),
    {
      method: "PATCH",
      headers: { ...serviceHeaders(), "Content-Type": "application/json", Prefer: "return=minimal" },
      body: JSON.stringify(change),
    },
  );
  await answer.body?.cancel();
  if (!answer.ok) throw new Refusal(500, "The order could not be read or written");
}

// ---- the gateway -----------------------------------------------------------

interface Merchant {
  base: string;
  key: string;
  secret: string;
}

function merchant(): Merchant {
  const base = setting("PESAPAL_BASE_URL").replace(/\/+$/, "");
  const key = setting("PESAPAL_CONSUMER_KEY");
  const secret = setting("PESAPAL_CONSUMER_SECRET");
  if (!base || !key || !secret) throw new Refusal(503, "Payments are not configured on the server");
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    throw new Refusal(503, "The payment gateway address is not valid");
  }
  const loopback = url.hostname === "localhost" || url.hostname === "127.0.0.1" || url.hostname === "[::1]";
  if (url.protocol !== "https:" && !(url.protocol === "http:" && loopback)) {
    throw new Refusal(503, "The payment gateway address must use https");
  }
  return { base, key, secret };
}

export function ipnId(): string {
  const id = setting("PESAPAL_IPN_ID");
  if (!id) throw new Refusal(503, "Payments are not configured on the server");
  return id;
}

export interface GatewayAnswer {
  status: number;
  // The parsed body, or null when it is not JSON.
  body: unknown;
}

async function callGateway(method: string, path: string, bearer: string, body?: string): Promise<GatewayAnswer> {
  const { base } = merchant();
  const headers: Record<string, string> = { Accept: "application/json" };
  if (bearer) headers.Authorization = `Bearer ${bearer}`;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  let answer: Response;
  let text: string;
  try {
    answer = await fetch(base + path, { method, headers, body, signal: AbortSignal.timeout(GATEWAY_TIMEOUT_MS) });
    text = await answer.text();
  } catch {
    throw new Refusal(502, "The payment gateway could not be reached", "gateway_unreachable");
  }
  let parsed: unknown = null;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = null;
  }
  return { status: answer.status, body: parsed };
}

function objectOf(value: unknown): Record<string, unknown> | null {
  return value && typeof value === "object" && !Array.isArray(value) ? value as Record<string, unknown> : null;
}

// Asks for a token with the merchant's credentials. The token itself never
// leaves the server.
export async function requestToken(): Promise<{ answer: GatewayAnswer; token: string | null }> {
  const { key, secret } = merchant();
  const answer = await callGateway(
    "POST",
    "/api/Auth/RequestToken",
    "",
    JSON.stringify({ consumer_key: key, consumer_secret: secret }),
  );
  const token = answer.status === 200 ? objectOf(answer.body)?.token : null;
  return { answer, token: typeof token === "string" && token !== "" ? token : null };
}

export async function merchantToken(): Promise<string> {
  const { token } = await requestToken();
  if (!token) throw new Refusal(502, "The payment gateway refused the merchant credentials");
  return token;
}

export function submitOrder(token: string, body: string): Promise<GatewayAnswer> {
  return callGateway("POST", "/api/Transactions/SubmitOrderRequest", token, body);
}

export function transactionStatus(token: string, trackingId: string): Promise<GatewayAnswer> {
  return callGateway(
    "GET",
    `/api/Transactions/GetTransactionStatus?orderTrackingId=${encodeURIComponent(trackingId)}`,
    token,
  );
}

// What a relaying function answers: the gateway's status and body.
export function relayed(answer: GatewayAnswer, extra: Record<string, unknown> = {}): Response {
  return json(200, { gateway_status: answer.status, gateway_answer: answer.body, ...extra });
}

// ---- settling --------------------------------------------------------------

export function centsOf(amount: number): number {
  return Math.round(amount * 100);
}

// The gateway's status for the order's payment as the order's new state:
// "paid" when the payment completed for this order, for its total, in TZS;
// "failed" when it failed or is invalid (the order then reads "failed");
// anything else is a 409 refusal and changes nothing.
export async function settle(order: OrderRow, trackingId: string, status: GatewayAnswer): Promise<"paid" | "failed"> {
  if (status.status !== 200) throw new Refusal(502, "The payment gateway did not give the payment's status");
  const answer = objectOf(status.body) ?? {};
  const code = answer.status_code;
  const description = typeof answer.payment_status_description === "string" ? answer.payment_status_description : "";
  const forThisOrder = answer.merchant_reference === order.id;
  if (code !== 1) {
    const pendingCode = objectOf(answer.error)?.code === "payment_details_not_found";
    const failed = code === 2 || (code === 0 && description.toUpperCase() === "INVALID" && !pendingCode);
    if (failed && forThisOrder && order.status === "pending") {
      await updateOrder(order.id, "eq.pending", {
        status: "failed",
        pesapal_data: {
          order_tracking_id: trackingId,
          payment_status_description: description,
          settled_at: new Date().toISOString(),
        },
        updated_at: new Date().toISOString(),
      });
      return "failed";
    }
    throw new Refusal(409, `The payment is not completed yet (${description || "no status"})`);
  }
  if (!forThisOrder) throw new Refusal(409, "This payment belongs to another order");
  if (typeof answer.amount !== "number" || centsOf(answer.amount) !== centsOf(Number(order.total))) {
    throw new Refusal(409, "The amount paid does not match the order total");
  }
  if (answer.currency !== "TZS") throw new Refusal(409, "The payment was not made in TZS");
  const method = typeof answer.payment_method === "string" ? answer.payment_method : "";
  await updateOrder(order.id, "neq.paid", {
    status: "paid",
    payment_method: method || null,
    pesapal_data: {
      order_tracking_id: trackingId,
      confirmation_code: answer.confirmation_code ?? null,
      payment_method: answer.payment_method ?? null,
      confirmed_at: new Date().toISOString(),
    },
    updated_at: new Date().toISOString(),
  });
  return "paid";
}
