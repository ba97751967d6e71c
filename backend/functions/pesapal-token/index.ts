// POST with a signed-in user's bearer: asks the gateway for a token with the
// merchant's credentials, to learn whether payments can start. The token stays
// on the server; the answer is the gateway's status and body without it:
// {"gateway_status", "gateway_answer" (null when not JSON), "token_issued"}.
import { json, readJsonBody, Refusal, requestToken, serve, signedInCaller } from "../_shared/payments.ts";

serve(async (request) => {
  if (request.method !== "POST") throw new Refusal(405, "Method Not Allowed");
  await signedInCaller(request, "Please login to continue");
  await readJsonBody(request);
  const { answer, token } = await requestToken();
  const body = answer.body && typeof answer.body === "object" && !Array.isArray(answer.body)
    ? { ...answer.body as Record<string, unknown> }
    : answer.body;
  if (body && typeof body === "object" && !Array.isArray(body)) {
    delete (body as Record<string, unknown>).token;
  }
  return json(200, { gateway_status: answer.status, gateway_answer: body, token_issued: token !== null });
});
