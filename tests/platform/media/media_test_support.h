#pragma once
// A short test clip made with ffmpeg on first use, in a folder that lives as
// long as the test process, and the headless defaults for players.

#include "platform/media/media_layer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <stdexcept>

namespace media_testing {

// The folder standing in for the application's downloads folder.
inline QString downloadsDir() {
    static QTemporaryDir dir;
    return dir.path();
}

// 3 seconds of 160x120 test picture with a tone (a few tens of kB).
inline QString clipPath() {
    static const QString path = [] {
        const QString file = downloadsDir() + QStringLiteral("/videos/clip.mp4");
        QDir().mkpath(downloadsDir() + QStringLiteral("/videos"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=3",
                      "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset",
                      "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "32k", "-shortest", "-movflags", "+faststart", file});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0 || !QFile::exists(file))
            throw std::runtime_error("ffmpeg could not make the test clip: " +
                                     ffmpeg.readAllStandardError().toStdString());
        return file;
    }();
    return path;
}

// A local port nothing listens on.
inline quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Players without picture or sound output, allowed to play the test folder.
inline void useHeadlessPlayers() {
    media::MediaLayer::initialize();
    media::PlayerOptions options;
    options.video = media::VideoOutput::None;
    options.audioOutput = QStringLiteral("null");
    media::MediaLayer::setDefaultOptions(options);
    media::MediaLayer::setDefaultSourcePolicy(media::SourcePolicy(downloadsDir()));
}

} // namespace media_testing

#include <QTcpSocket>

namespace media_testing {

// Answers every request on 127.0.0.1 with one fixed HTTP response, or never
// answers when `respond` is false (a source that stays "opening").
class TinyHttpServer : public QTcpServer {
public:
    TinyHttpServer(QByteArray contentType, QByteArray body, bool respond = true)
        : m_contentType(std::move(contentType)), m_body(std::move(body)), m_respond(respond) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || !m_respond) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType +
                                  "\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path);
    }

private:
    QByteArray m_contentType;
    QByteArray m_body;
    bool m_respond;
};

} // namespace media_testing
