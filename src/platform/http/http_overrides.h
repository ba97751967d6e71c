#pragma once
// The process-wide HTTP client factory. Every QNetworkAccessManager the
// application makes comes from http::createClient(); the application installs
// its own factory once at start-up, and until then (and in tools and tests
// that install none) a plain QNetworkAccessManager is made.

#include <memory>

class QNetworkAccessManager;
class QObject;

namespace http {

class HttpOverrides {
public:
    virtual ~HttpOverrides() = default;
    // A new client owned by `parent`.
    virtual QNetworkAccessManager* createHttpClient(QObject* parent) = 0;

    // Installs `overrides` for the whole process (null restores the default).
    static void setGlobal(std::shared_ptr<HttpOverrides> overrides);
    static std::shared_ptr<HttpOverrides> global();
};

// A client from the installed factory.
QNetworkAccessManager* createClient(QObject* parent);

} // namespace http
