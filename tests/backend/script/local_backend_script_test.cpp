// scripts/local-backend: serves the demo data once it prints its URL and key,
// and leaves nothing behind when stopped with SIGTERM.

#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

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

TEST(LocalBackendScript, ServesTheDemoDataAndCleansUpOnSigterm) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The postgres account must be able to reach the cluster directory inside.
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);

    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    env.insert("TALLOWYN_BACKEND_BIN", TALLOWYN_BACKEND_EXECUTABLE);
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::SeparateChannels);
    script.start(qEnvironmentVariable("TALLOWYN_SOURCE_DIR") + "/scripts/local-backend", {"--port", "0"});
    ASSERT_TRUE(script.waitForStarted());

    QString url, key;
    QByteArray output;
    while (key.isEmpty() && script.state() == QProcess::Running) {
        script.waitForReadyRead(60000);
        output += script.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("SUPABASE_URL="))
                url = QString::fromUtf8(line.mid(13)).trimmed();
            if (line.startsWith("SUPABASE_ANON_KEY=") && output.contains(line + '\n'))
                key = QString::fromUtf8(line.mid(18)).trimmed();
        }
    }
    ASSERT_FALSE(key.isEmpty()) << output.constData() << script.readAllStandardError().constData();
    EXPECT_TRUE(url.startsWith("http://127.0.0.1:"));

    int status = 0;
    const QByteArray session = post(url + "/auth/v1/token?grant_type=password", key,
                                    R"({"email":"student@demo.local","password":"tallowyn-demo"})", &status);
    EXPECT_EQ(status, 200) << session.constData();
    EXPECT_EQ(QJsonDocument::fromJson(session).object()["user"].toObject()["user_metadata"].toObject()["role"].toString(),
              "student");

    script.terminate(); // SIGTERM
    ASSERT_TRUE(script.waitForFinished(30000));
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    post(url + "/auth/v1/token?grant_type=password", key, "{}", &status);
    EXPECT_EQ(status, 0); // nobody listens any more
}

} // namespace
