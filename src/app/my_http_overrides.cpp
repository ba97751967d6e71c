#include "app/my_http_overrides.h"

#include "platform/http/trusted_roots.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>

namespace {
// A client that never relaxes certificate checks: peers are verified against
// the system's roots, and no code path may ignore SSL errors on its replies.
class VerifyingNetworkAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override {
        QNetworkRequest request(original);
        if (request.url().scheme() == QLatin1String("https")) {
            QSslConfiguration ssl = request.sslConfiguration();
            ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
            // The system's roots, read once per process off the UI thread;
            // until they are read the default configuration verifies
            // against the same store.
            if (const auto roots = http::TrustedRoots::loaded()) ssl.setCaCertificates(*roots);
            request.setSslConfiguration(ssl);
        }
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};
} // namespace

MyHttpOverrides::MyHttpOverrides() { http::TrustedRoots::preload(); }

QNetworkAccessManager* MyHttpOverrides::createHttpClient(QObject* parent) {
    return new VerifyingNetworkAccessManager(parent);
}
