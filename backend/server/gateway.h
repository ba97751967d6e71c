#pragma once
// The API gateway's key check in front of every service: each request names
// a project key (`apikey` header or query parameter) that must be one of the
// keys signed with this server's secret.

#include "server/http_server.h"

#include <optional>

namespace backend {

// The refusal to send, or nothing when the key is good.
std::optional<HttpResponse> checkApiKey(const HttpRequest& request, const QByteArray& jwtSecret);

} // namespace backend
