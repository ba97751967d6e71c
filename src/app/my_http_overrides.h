#pragma once
// The application's HTTP client factory, installed for the whole process at
// start-up: every client validates server certificates against the system's
// trusted roots, and a connection whose certificate fails validation fails.
// Making it starts the one read of those roots, on a worker thread.

#include "platform/http/http_overrides.h"

class MyHttpOverrides : public http::HttpOverrides {
public:
    MyHttpOverrides();
    QNetworkAccessManager* createHttpClient(QObject* parent) override;
};
