/*
 * Sends one HTTP request through a QNetworkAccessManager and turns its answer into an HttpReply.
 * The manager call is picked from the verb, and redirects come back as plain answers. When no
 * status arrives at all, NetworkException is thrown instead. With a decoder, the body of a 2xx
 * answer is handed over in 64 KiB pieces as it arrives, and whatever is left is handed over after
 * the reply finishes. JSON decoding wraps the text in brackets so that bare scalars parse. Texts
 * above kBackgroundDecodeThreshold go to a QtConcurrent worker, and a shared atomic counts the
 * decodes that ran off the application thread.
 */
#include "platform/supabase/transport.h"

#include "platform/supabase/errors.h"
#include "platform/supabase/json_slices.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

namespace supa::detail {

namespace {
// Counts texts decoded off the application thread; decodeOffThread and countBackgroundDecode
// increment it, backgroundDecodeCount reads it.
std::atomic<int> g_backgroundDecodes{0};

struct DecodeResult {
    QJsonValue value;
    QString error;
};

DecodeResult decode(const QByteArray& text) {
    // Whitespace-only text gives null with no error.
    if (text.trimmed().isEmpty()) return {QJsonValue(QJsonValue::Null), {}};
    // Wrapping in an array lets scalars (a procedure's bare result) parse too.
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped += '[';
    wrapped += text;
    wrapped += ']';
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    // "42" becomes "[42]", an array of one, which passes; "1,2" becomes "[1,2]" of size 2 and is
    // rejected as "not one value"; a parse error's message takes precedence.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return {{}, error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not one value")};
    return {doc.array().first(), {}};
}
DecodeResult decodeOffThread(QByteArray text) {
    DecodeResult result = decode(text);
    // Counted only when the worker really ran on another thread.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++g_backgroundDecodes;
    return result;
}
} // namespace

QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QCoro::Task<HttpReply> send(QNetworkAccessManager* nam, QNetworkRequest request, QByteArray verb,
                            std::optional<QByteArray> body, std::chrono::milliseconds timeout,
                            SlicedDecoder* decoder) {
    // The transfer timeout aborts a stalled transfer, which shows up below as
    // OperationCanceledError and is reported as a timeout.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // With manual redirects a 3xx is returned as an ordinary answer and is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* raw = nullptr;
    const QByteArray payload = body.value_or(QByteArray());
    // POST without a body, DELETE with one, and PATCH or any other verb all go through
    // sendCustomRequest with the payload (empty when there is none).
    if (verb == "GET") raw = nam->get(request);
    else if (verb == "HEAD") raw = nam->head(request);
    else if (verb == "POST" && body) raw = nam->post(request, payload);
    else if (verb == "PUT") raw = nam->put(request, payload);
    else if (verb == "DELETE" && !body) raw = nam->deleteResource(request);
    else raw = nam->sendCustomRequest(request, verb, payload);

    // The reply is released with deleteLater when the coroutine ends, including when it throws.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
    const auto succeeded = [raw] {
        // Before headers arrive the attribute is invalid and toInt() gives 0, so nothing is handed
        // over early.
        const int code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return code >= 200 && code <= 299;
    };
    // In pieces of a modest size, which the allocator hands out again once
    // the decoder is done with them, rather than one copy of all that came.
    const auto handOver = [raw, decoder] {
        constexpr qint64 kPiece = 64 * 1024;
        while (raw->bytesAvailable() > 0) {
            QByteArray piece = raw->read(kPiece);
            // Stops if a read yields nothing even though bytes were reported.
            if (piece.isEmpty()) break;
            decoder->write(std::move(piece));
        }
    };
    QMetaObject::Connection streaming;
    if (decoder) {
        // The body is decoded while the rest of it is still on its way.
        streaming = QObject::connect(raw, &QIODevice::readyRead, raw, [succeeded, handOver] {
            if (succeeded()) handOver();
        });
    }
    co_await reply.get();
    // After this point readyRead no longer feeds the decoder; the bytes still unread are handed
    // over once, below.
    QObject::disconnect(streaming);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came at all, as opposed to an error status.
    if (!status.isValid() || status.toInt() == 0) {
        QString reason = reply->errorString();
        if (reply->error() == QNetworkReply::OperationCanceledError) reason = QStringLiteral("request timed out");
        throw NetworkException(QStringLiteral("Network error: ") + reason);
    }
    HttpReply out;
    out.status = status.toInt();
    // For a 2xx answer with a decoder, the body stays empty; every other answer keeps its whole
    // body.
    if (decoder && succeeded()) handOver();
    else out.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs()) out.headers.append({pair.first, pair.second});
    co_return out;
}

QJsonValue decodeJsonNow(const QByteArray& text) {
    DecodeResult r = decode(text);
    if (!r.error.isEmpty()) throw SupabaseException(QStringLiteral("Invalid JSON in the answer: ") + r.error);
    return r.value;
}

QCoro::Task<QJsonValue> decodeJson(QByteArray text) {
    // A text of exactly 10000 bytes is decoded inline, while one of 10001 goes to a worker.
    if (text.size() <= kBackgroundDecodeThreshold) co_return decodeJsonNow(text);
    QFuture<DecodeResult> future = QtConcurrent::run(&decodeOffThread, text);
    DecodeResult r = co_await future;
    if (!r.error.isEmpty()) throw SupabaseException(QStringLiteral("Invalid JSON in the answer: ") + r.error);
    co_return r.value;
}

int backgroundDecodeCount() { return g_backgroundDecodes.load(); }

void countBackgroundDecode() { ++g_backgroundDecodes; }

} // namespace supa::detail
