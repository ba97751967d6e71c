#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for picture tests. Paths choose the answer:
//   /png/<name>?w=W&h=H      200, a W×H PNG (left half red, right half blue), with Content-Length
//   /nolength/<name>         the same picture without a length; the connection closes at the end
//   /held/<name>             declares the length, sends a quarter at once and
//                            another 250 ms later (the client reports progress
//                            at most every 100 ms), and the rest on release()
//   /garbage/<name>          200 with bytes that are no picture
//   /missing/<name>          404
// Every request is counted by its path.

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace testing_support {

inline QByteArray pngBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ImageServer : public QObject {
public:
    ImageServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) accept(socket);
        });
    }

    QString url(const QString& pathAndQuery) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(pathAndQuery);
    }
    int requests(const QString& path) const { return m_requests.value(path); }
    int totalRequests() const {
        int n = 0;
        for (int v : m_requests) n += v;
        return n;
    }
    // Sends the rest of every held answer.
    void release() {
        for (auto& [socket, rest] : m_held)
            if (socket) {
                socket->write(rest);
                socket->flush();
            }
        m_held.clear();
    }

private:
    void accept(QTcpSocket* socket) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_buffers[socket] += socket->readAll();
            const QByteArray buffer = m_buffers[socket];
            if (!buffer.contains("\r\n\r\n")) return;
            m_buffers.remove(socket);
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            answer(socket, QUrl(QString::fromLatin1(requestLine.value(1))));
        });
    }

    void answer(QTcpSocket* socket, const QUrl& url) {
        const QString path = url.path();
        ++m_requests[path];
        const QUrlQuery query(url);
        const int w = query.hasQueryItem("w") ? query.queryItemValue("w").toInt() : 40;
        const int h = query.hasQueryItem("h") ? query.queryItemValue("h").toInt() : 20;
        const QString kind = path.section(QLatin1Char('/'), 1, 1);
        const QByteArray png = pngBytes(w, h);
        if (kind == "png") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(png.size()) + "\r\n\r\n" + png);
        } else if (kind == "nolength") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" + png);
            socket->disconnectFromHost();
        } else if (kind == "held") {
            const int quarter = png.size() / 4;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(png.size()) + "\r\n\r\n" + png.left(quarter));
            QPointer<QTcpSocket> guarded(socket);
            const QByteArray second = png.mid(quarter, quarter);
            QTimer::singleShot(250, socket, [guarded, second] {
                if (guarded) guarded->write(second);
            });
            m_held.append({guarded, png.mid(2 * quarter)});
        } else if (kind == "garbage") {
            const QByteArray body = "this is not a picture";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        } else {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\nnot found");
        }
        socket->flush();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QString, int> m_requests;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_held;
};

} // namespace testing_support
