#pragma once
// A TCP proxy in front of the local backend that can hold back the answers
// to chosen requests: while holding, the backend's bytes for a connection
// whose last request line contains every one of the given fragments are
// kept until release(). Everything else (other requests, websockets) passes
// at once.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <vector>

namespace social_testing {

class SlowProxy : public QObject {
public:
    explicit SlowProxy(const QUrl& backend) : m_backend(backend) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    ~SlowProxy() override {
        for (auto& link : m_links) {
            if (link->client) link->client->abort();
            if (link->upstream) link->upstream->abort();
        }
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Holds the answers to requests whose first line holds all `fragments`.
    void hold(QList<QByteArray> fragments) { m_fragments = std::move(fragments); }
    // Sends everything held and stops holding.
    void release() {
        m_fragments.clear();
        for (auto& link : m_links) flush(*link);
    }
    int held() const {
        int n = 0;
        for (const auto& link : m_links) n += link->held ? 1 : 0;
        return n;
    }

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        bool held = false;
        QByteArray pending;
    };

    void accept() {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            auto link = std::make_shared<Link>();
            link->client = client;
            auto* upstream = new QTcpSocket(client);
            link->upstream = upstream;
            upstream->connectToHost(m_backend.host(), quint16(m_backend.port()));
            Link* raw = link.get();
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, raw] {
                const QByteArray data = raw->client->readAll();
                const int end = data.indexOf("\r\n");
                const QByteArray line = end < 0 ? data : data.left(end);
                if (line.startsWith("GET ") || line.startsWith("POST ") || line.startsWith("PATCH ") ||
                    line.startsWith("DELETE ") || line.startsWith("HEAD ")) {
                    bool match = !m_fragments.isEmpty();
                    for (const QByteArray& f : m_fragments) match = match && line.contains(f);
                    raw->held = match;
                }
                raw->upstream->write(data);
            });
            QObject::connect(upstream, &QTcpSocket::readyRead, this, [this, raw] {
                raw->pending += raw->upstream->readAll();
                if (!raw->held) flush(*raw);
            });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [raw] {
                if (!raw->held && raw->client) raw->client->disconnectFromHost();
            });
            QObject::connect(client, &QTcpSocket::disconnected, upstream, [raw] {
                if (raw->upstream) raw->upstream->disconnectFromHost();
            });
            m_links.push_back(std::move(link));
        }
    }
    void flush(Link& link) {
        link.held = false;
        if (link.client && !link.pending.isEmpty()) link.client->write(link.pending);
        link.pending.clear();
    }

    QUrl m_backend;
    QTcpServer m_server;
    QList<QByteArray> m_fragments;
    std::vector<std::shared_ptr<Link>> m_links;
};

} // namespace social_testing
