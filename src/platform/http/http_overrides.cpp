/*
 * Keeps the process-wide client factory in a function-local static shared_ptr. createClient asks
 * it for each client and falls back to a plain QNetworkAccessManager while none is installed.
 */
#include "platform/http/http_overrides.h"

#include <QNetworkAccessManager>

namespace http {
namespace {
std::shared_ptr<HttpOverrides>& installed() {
    static std::shared_ptr<HttpOverrides> overrides;
    return overrides;
}
} // namespace

void HttpOverrides::setGlobal(std::shared_ptr<HttpOverrides> overrides) { installed() = std::move(overrides); }

std::shared_ptr<HttpOverrides> HttpOverrides::global() { return installed(); }

QNetworkAccessManager* createClient(QObject* parent) {
    // The local copy keeps the factory alive for this call even if setGlobal swaps it meanwhile.
    if (auto overrides = installed()) return overrides->createHttpClient(parent);
    return new QNetworkAccessManager(parent);
}

} // namespace http
