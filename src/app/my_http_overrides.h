#pragma once
// The application's HTTP client factory, installed for the whole process at
// start-up: every client validates server certificates against the system's
// trusted roots, and a connection whose certificate fails validation fails.

#include "platform/http/http_overrides.h"

class MyHttpOverrides : public http::HttpOverrides {
public:
    QNetworkAccessManager* createHttpClient(QObject* parent) override;
};
