#include "app/my_http_overrides.h"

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
            ssl.setCaCertificates(QSslConfiguration::systemCaCertificates());
            request.setSslConfiguration(ssl);
        }
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};
} // namespace

QNetworkAccessManager* MyHttpOverrides::createHttpClient(QObject* parent) {
    return new VerifyingNetworkAccessManager(parent);
}
