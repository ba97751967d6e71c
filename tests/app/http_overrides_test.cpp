// Certificates are validated: a TLS server on 127.0.0.1 with a self-signed
// certificate is refused by every client the application's factory makes.
// The trusted roots are read once per process, on a worker thread.
#include "app/my_http_overrides.h"
#include "platform/http/trusted_roots.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <memory>

namespace {
struct SelfSignedServer {
    QTemporaryDir dir;
    QSslServer server;
    // Incremented once per accepted connection.
    int handshakes = 0;

    bool start() {
        const QString key = dir.filePath("key.pem"), cert = dir.filePath("cert.pem");
        const int rc = QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                                     "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                                                     "-addext", "subjectAltName=IP:127.0.0.1"});
        if (rc != 0) return false;
        QFile kf(key), cf(cert);
        if (!kf.open(QIODevice::ReadOnly) || !cf.open(QIODevice::ReadOnly)) return false;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(cf.readAll()));
        config.setPrivateKey(QSslKey(kf.readAll(), QSsl::Rsa));
        server.setSslConfiguration(config);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [this] {
            while (auto* socket = server.nextPendingConnection()) {
                ++handshakes;
                QObject::connect(socket, &QSslSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    // Content-Length matches the two-byte body, so the reply is complete before
                    // the socket closes.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
            }
        });
        // Listens on a port the system picks; callers read serverPort() only after this returns
        // true.
        return server.listen(QHostAddress::LocalHost);
    }
};

// Owns the reply, waits until it finishes and yields its error code, which is NoError on success.
QCoro::Task<QNetworkReply::NetworkError> get(QNetworkAccessManager* nam, QUrl url) {
    std::unique_ptr<QNetworkReply> reply(nam->get(QNetworkRequest(url)));
    co_await reply.get();
    co_return reply->error();
}
} // namespace

TEST(MyHttpOverrides, RequestToAHostWithAnUntrustedCertificateFails) {
    // Skipped where Qt has no TLS backend, since neither side could handshake.
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    SelfSignedServer server;
    ASSERT_TRUE(server.start());
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(server.server.serverPort()));

    MyHttpOverrides overrides;
    // The test owns the manager through the unique_ptr, and no parent is given.
    std::unique_ptr<QNetworkAccessManager> nam(overrides.createHttpClient(nullptr));
    const auto error = testing_support::runTask(get(nam.get(), url));
    EXPECT_NE(error, QNetworkReply::NoError);
    // The failure must come from the handshake, not from any other network error.
    EXPECT_EQ(error, QNetworkReply::SslHandshakeFailedError);
}

TEST(MyHttpOverrides, TrustedRootsAreReadOnceOffTheUiThreadAndUsedByEveryRequest) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    SelfSignedServer server;
    ASSERT_TRUE(server.start());
    const QSslCertificate serverCertificate = server.server.sslConfiguration().localCertificate();
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/").arg(server.server.serverPort()));

    // The "system store" here trusts the test server: a request succeeds
    // only when the roots read are the ones it verifies against.
    std::atomic<int> reads{0};
    std::atomic<bool> readOnUiThread{false};
    QThread* uiThread = QThread::currentThread();
    http::TrustedRoots::resetForTests([&] {
        ++reads;
        if (QThread::currentThread() == uiThread) readOnUiThread = true;
        return QList<QSslCertificate>{serverCertificate};
    });
    {
        MyHttpOverrides overrides;
        // Requests are made only after loaded() holds a value, so every client sees the loaded
        // roots.
        ASSERT_TRUE(testing_support::waitUntil([] { return http::TrustedRoots::loaded().has_value(); }));
        std::unique_ptr<QNetworkAccessManager> first(overrides.createHttpClient(nullptr));
        // A second, temporary overrides object must reuse the roots already read.
        std::unique_ptr<QNetworkAccessManager> second(MyHttpOverrides().createHttpClient(nullptr));
        // Two requests on one client and one on the other must all succeed, which they can only
        // with the server certificate among the roots.
        for (QNetworkAccessManager* nam : {first.get(), first.get(), second.get()})
            EXPECT_EQ(testing_support::runTask(get(nam, url)), QNetworkReply::NoError);
    }
    // Checked after both overrides objects and their clients are gone.
    EXPECT_EQ(reads.load(), 1) << "one read of the store for the whole process";
    EXPECT_EQ(http::TrustedRoots::readsForTests(), 1);
    EXPECT_FALSE(readOnUiThread.load());
    // Puts back the default loader so later tests in the process read the real store.
    http::TrustedRoots::resetForTests();
}
