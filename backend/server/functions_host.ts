// Runs the server functions of backend/functions for the local backend, the
// same modules the hosted runtime runs: each module calls Deno.serve(handler)
// once as it loads; here that call records the handler under the function's
// name, and one listener on 127.0.0.1 hands `/functions/v1/<name>` to it.
// Only the local server may call: every request carries the token it gave in
// TALLOWYN_FUNCTIONS_TOKEN. Prints FUNCTIONS_PORT=<port> once listening.
//
// deno run ... functions_host.ts <functions folder> <name>...

type Handler = (request: Request) => Response | Promise<Response>;

const token = Deno.env.get("TALLOWYN_FUNCTIONS_TOKEN") ?? "";
if (token.length < 32) throw new Error("TALLOWYN_FUNCTIONS_TOKEN is missing");

const [folder, ...names] = Deno.args;
const handlers = new Map<string, Handler>();
const listen = Deno.serve.bind(Deno);
let loading = "";
Object.defineProperty(Deno, "serve", {
  configurable: true,
  writable: true,
  value: (...args: unknown[]) => {
    const options = args.find((a) => typeof a === "object" && a !== null) as { handler?: Handler } | undefined;
    const handler = (args.find((a) => typeof a === "function") as Handler | undefined) ?? options?.handler;
    if (!loading || !handler) throw new Error("Deno.serve called outside a function's loading");
    handlers.set(loading, handler);
    return { finished: new Promise(() => {}), shutdown: () => Promise.resolve(), ref() {}, unref() {} };
  },
});
for (const name of names) {
  loading = name;
  await import(new URL(`file://${folder}/${name}/index.ts`).href);
}
loading = "";

const encoder = new TextEncoder();
function sameToken(given: string): boolean {
  const a = encoder.encode(given);
  const b = encoder.encode(token);
  let difference = a.length ^ b.length;
  for (let i = 0; i < b.length; ++i) difference |= (a[i] ?? 0) ^ b[i];
  return difference === 0;
}

function answer(status: number, message: string): Response {
  return new Response(JSON.stringify({ message }), { status, headers: { "Content-Type": "application/json" } });
}

listen({
  hostname: "127.0.0.1",
  port: 0,
  onListen: ({ port }) => console.log(`FUNCTIONS_PORT=${port}`),
}, async (request: Request) => {
  if (!sameToken(request.headers.get("x-functions-token") ?? "")) return answer(403, "Forbidden");
  const segments = new URL(request.url).pathname.split("/");
  const handler = segments[1] === "functions" && segments[2] === "v1" ? handlers.get(segments[3] ?? "") : undefined;
  if (!handler) return answer(404, "Function not found");
  const headers = new Headers(request.headers);
  headers.delete("x-functions-token");
  return await handler(new Request(request, { headers }));
});
