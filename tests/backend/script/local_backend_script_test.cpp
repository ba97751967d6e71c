// scripts/local-backend: serves the demo data (its pictures too, at the
// address it was started on) once it prints its URL and key, and leaves
// nothing behind when stopped with SIGTERM.

#include "support/listen_port.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Sends a JSON POST carrying the project key in the apikey header and blocks on a local event loop
// until the reply finishes or 20 seconds pass. The HTTP status goes to *status and the body is
// returned. When no HTTP answer arrives, such as a refused connection or a timeout, the status
// attribute is unset and toInt() yields 0. The last check of the test relies on that 0.
QByteArray post(const QString& url, const QString& key, const QByteArray& body, int* status) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("apikey", key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray out = reply->readAll();
    delete reply;
    return out;
}

// What one GET brought back: the status, the Content-Type header and the body. The type is kept so
// that picture downloads can be checked for an image media type.
struct Answer {
    int status = 0;
    QByteArray type;
    QByteArray body;
};

// Same blocking pattern as post(), but a GET. The Authorization header is added only for a
// non-empty token, so an empty token makes a call with the project key alone.
Answer get(const QString& url, const QString& key, const QString& token) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("apikey", key.toUtf8());
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
               reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    delete reply;
    return out;
}

// Starts the script on a free port and waits for it to print its URL and key. It then signs in,
// fetches every picture that the demo rows point at, sends SIGTERM, and checks that the temporary
// directory is empty and the port answers nothing.
TEST(LocalBackendScript, ServesTheDemoDataAndCleansUpOnSigterm) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The postgres account must be able to reach the cluster directory inside.
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TMPDIR points into the test's own temporary directory, so anything the script puts under the
    // temp location lands where the emptiness check after SIGTERM can see it.
    env.insert("TMPDIR", tmp.path());
    env.insert("TALLOWYN_BACKEND_BIN", TALLOWYN_BACKEND_EXECUTABLE);
    script.setProcessEnvironment(env);
    // Separate channels keep stderr out of the stdout text that is parsed for the URL and key.
    // Stderr is only read to explain a failure.
    script.setProcessChannelMode(QProcess::SeparateChannels);
    // A free port, not the default one: the demo data is written for it. The
    // payment stand-in takes the next one; both lie below the ports the
    // kernel gives outgoing connections, so none can take them meanwhile.
    quint16 port = 0;
    // Up to 100 tries. Each candidate needs both itself and candidate + 1 free on localhost. For
    // example, candidate 24000 is taken only if listening on 24000 and 24001 both succeed. Both
    // probe servers are destroyed at the end of each pass, so the ports are released just before
    // the script binds them.
    for (int attempt = 0; attempt < 100 && port == 0; ++attempt) {
        const int candidate = testing_support::portBelowEphemeralRange(2);
        QTcpServer probe, next;
        // A 0 from the helper means it had no candidate. The test then falls back to a port chosen
        // by the kernel, and the next port up is not probed in that case.
        if (candidate == 0) {
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        } else if (probe.listen(QHostAddress::LocalHost, quint16(candidate)) &&
                   next.listen(QHostAddress::LocalHost, quint16(candidate + 1))) {
            port = quint16(candidate);
        }
    }
    ASSERT_NE(port, 0);
    script.start(qEnvironmentVariable("TALLOWYN_SOURCE_DIR") + "/scripts/local-backend", {"--port", QString::number(port)});
    ASSERT_TRUE(script.waitForStarted());

    QString url, key;
    QByteArray output;
    // Reads until a complete key line has arrived or the script has exited. Output builds up
    // across reads and the whole buffer is split again on each pass, so a line cut across two
    // reads is parsed whole later. The URL is overwritten on each pass.
    while (key.isEmpty() && script.state() == QProcess::Running) {
        script.waitForReadyRead(60000);
        output += script.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("SUPABASE_URL="))
                url = QString::fromUtf8(line.mid(13)).trimmed();
            // The key is accepted only once its line is followed by a newline, so a key still
            // arriving is never used. mid(18) skips the 18 characters of "SUPABASE_ANON_KEY=",
            // just as mid(13) skips "SUPABASE_URL=".
            if (line.startsWith("SUPABASE_ANON_KEY=") && output.contains(line + '\n'))
                key = QString::fromUtf8(line.mid(18)).trimmed();
        }
    }
    // On failure, prints everything the script wrote to both channels.
    ASSERT_FALSE(key.isEmpty()) << output.constData() << script.readAllStandardError().constData();
    EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:%1").arg(port));

    int status = 0;
    // A password sign-in as the demo student must give 200 and a user whose user_metadata role is
    // "student".
    const QByteArray session = post(url + "/auth/v1/token?grant_type=password", key,
                                    R"({"email":"student@demo.local","password":"tallowyn-demo"})", &status);
    EXPECT_EQ(status, 200) << session.constData();
    EXPECT_EQ(QJsonDocument::fromJson(session).object()["user"].toObject()["user_metadata"].toObject()["role"].toString(),
              "student");

    // Every picture of the demo feed and stories is served on the port the
    // backend was started on (not a fixed one).
    const QString token = QJsonDocument::fromJson(session).object()["access_token"].toString();
    QStringList pictures;
    // Collects posts.image_url and stories.media_url through REST with the student's token,
    // skipping empty or missing values. The demo data must yield exactly eight.
    for (const auto& [table, column] : {std::pair{"posts", "image_url"}, std::pair{"stories", "media_url"}}) {
        const Answer rows = get(url + "/rest/v1/" + table + "?select=" + column, key, token);
        ASSERT_EQ(rows.status, 200) << rows.body.constData();
        for (const QJsonValue& row : QJsonDocument::fromJson(rows.body).array()) {
            const QString picture = row.toObject()[QString::fromLatin1(column)].toString();
            if (!picture.isEmpty()) pictures << picture;
        }
    }
    EXPECT_EQ(pictures.size(), 8);
    for (const QString& picture : pictures) {
        // Each picture URL must lie under this run's storage public path, not a fixed port. It
        // must also download with status 200, an image/ content type and a non-empty body.
        EXPECT_TRUE(picture.startsWith(url + "/storage/v1/object/public/")) << picture.toStdString();
        const Answer file = get(picture, key, token);
        EXPECT_EQ(file.status, 200) << picture.toStdString();
        EXPECT_TRUE(file.type.startsWith("image/")) << picture.toStdString() << " " << file.type.constData();
        EXPECT_FALSE(file.body.isEmpty()) << picture.toStdString();
    }

    script.terminate(); // SIGTERM
    ASSERT_TRUE(script.waitForFinished(30000));
    // Hidden entries are listed too, so even dot-files left behind by the script would fail the
    // check.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // With the script gone, the same sign-in gets no HTTP answer, so post() reports status 0.
    post(url + "/auth/v1/token?grant_type=password", key, "{}", &status);
    EXPECT_EQ(status, 0); // nobody listens any more
}

} // namespace
