/*
 * Accepts a request only when its apikey, taken from the header or else the query, verifies
 * against the server secret with role anon or service_role; otherwise it returns the 401 to send.
 */
#include "server/gateway.h"

#include "server/crypto.h"

namespace backend {

std::optional<HttpResponse> checkApiKey(const HttpRequest& request, const QByteArray& jwtSecret) {
    QByteArray key = request.header("apikey");
    if (key.isEmpty())
        key = request.queryValue("apikey").toUtf8();
    if (key.isEmpty())
        return HttpResponse::json(
            401, R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
    const JwtCheck check = verifyJwt(key, jwtSecret);
    const QString role = check.claims.value("role").toString();
    // A signed user token with role authenticated is refused here.
    if (!check.ok() || (role != "anon" && role != "service_role"))
        return HttpResponse::json(
            401, R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
    return std::nullopt;
}

} // namespace backend
