#pragma once
// HTTP exchange and JSON decoding shared by the auth and REST parts.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkRequest>
#include <QPair>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace supa::detail {

struct HttpReply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
};

class SlicedDecoder;

// Sends one request and waits for its answer. Any HTTP status is an answer;
// a request that gets none (connection refused, timeout, TLS failure) throws
// NetworkException. `verb` is GET, HEAD, POST, PUT, PATCH or DELETE. With a
// `decoder`, the body of a success (2xx) answer goes to it piece by piece as
// it arrives, and HttpReply::body stays empty; other answers keep their body.
QCoro::Task<HttpReply> send(QNetworkAccessManager* nam, QNetworkRequest request, QByteArray verb,
                            std::optional<QByteArray> body, std::chrono::milliseconds timeout,
                            SlicedDecoder* decoder = nullptr);

// Answers longer than this are decoded on a worker thread.
constexpr qsizetype kBackgroundDecodeThreshold = 10000;

// Decodes a JSON text of any kind (object, array, scalar); an empty text
// gives null. Long texts are decoded off the calling thread and the result
// comes back on the caller's event loop. Throws SupabaseException on bad JSON.
QCoro::Task<QJsonValue> decodeJson(QByteArray text);
QJsonValue decodeJsonNow(const QByteArray& text);

// How many texts have been decoded on a worker thread so far (a long array
// answer decoded in slices counts once).
int backgroundDecodeCount();
void countBackgroundDecode();

} // namespace supa::detail
