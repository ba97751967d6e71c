/*
 * Uploads and downloads storage objects and builds their public addresses. Each object path is
 * normalised, checked, encoded segment by segment with encodeObjectPath, and sent with the
 * client's headers. An upload either streams a file through sendDevice or sends bytes through the
 * client's send. An error answer becomes a StorageException through parseStorageError. If the
 * first answer names an expired token while a session exists, the call refreshes the session and
 * tries exactly once more.
 */
#include "platform/supabase/storage_client.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/transport.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace supa {

namespace {

// Leading, trailing and repeated slashes are dropped, as the hosted clients do.
QString normalisePath(const QString& path) {
    // Example: "/a//b/" becomes "a/b".
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// "." and ".." segments would be folded away by URL handling on the way and
// so address another object than the one asked for: refused here already.
void checkObjectPath(const QString& original, const QString& normalised) {
    const QStringList segments = normalised.split(QLatin1Char('/'));
    // A path made only of slashes normalises to empty and is refused as well.
    bool bad = normalised.isEmpty();
    for (const QString& segment : segments)
        bad = bad || segment == QLatin1String(".") || segment == QLatin1String("..");
    if (bad)
        throw StorageException(QStringLiteral("Invalid key: ") + original, 400, QStringLiteral("InvalidKey"),
                               QStringLiteral("Invalid Input"));
}

QString baseUrl(const SupabaseClient* client) {
    QString url = client->options().url.trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

QNetworkRequest storageRequest(const SupabaseClient* client, const QString& encodedPath, const QString& bearer) {
    // makeRequest supplies the apikey and Authorization headers; the next line replaces the URL it
    // builds.
    QNetworkRequest request = client->makeRequest(QString(), QByteArray(), bearer);
    // The parts are joined as encoded bytes, so the percent-encoding from encodeObjectPath reaches
    // the server unchanged, without QUrl decoding or re-encoding it.
    request.setUrl(QUrl::fromEncoded(QUrl(baseUrl(client)).toEncoded() + encodedPath.toLatin1()));
    return request;
}

bool isExpiredJwt(const StorageException& error) {
    // Only a 403 whose message contains "exp", in any letter case, counts; any other 403 is thrown
    // at once.
    return error.status() == 403 && error.message().contains(QLatin1String("exp"), Qt::CaseInsensitive);
}

// One request whose body is read from `device` as it is sent.
QCoro::Task<detail::HttpReply> sendDevice(QNetworkAccessManager* nam, QNetworkRequest request, QIODevice* device,
                                          std::chrono::milliseconds timeout) {
    // The transfer timeout aborts a request that makes no progress for this long, not one that
    // merely runs long.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // With manual redirects, a redirect comes back as its own status and is handled like any other
    // non-200 answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The deleter schedules deletion on every exit, including the throw below.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(nam->post(request, device),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A missing or zero status means no HTTP answer arrived at all.
    if (!status.isValid() || status.toInt() == 0) {
        QString reason = reply->errorString();
        // A transfer timeout aborts the reply, which shows up as OperationCanceledError; the
        // message reports it as a timeout.
        if (reply->error() == QNetworkReply::OperationCanceledError) reason = QStringLiteral("request timed out");
        throw NetworkException(QStringLiteral("Network error: ") + reason);
    }
    detail::HttpReply out;
    out.status = status.toInt();
    out.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs()) out.headers.append({pair.first, pair.second});
    co_return out;
}

// Parameters by value: the builder that started the upload may be gone
// before the answer arrives.
QCoro::Task<UploadResponse> uploadObject(SupabaseClient* client, QString bucket, QString path, QString localFile,
                                         QByteArray data, bool fromFile, FileOptions options) {
    const QString objectPath = normalisePath(path);
    checkObjectPath(path, objectPath);
    const QString encoded = QStringLiteral("/storage/v1/object/") + detail::encodeObjectPath(bucket, objectPath);
    // Example: "docs/a.pdf" with no content type gives the type the MIME database knows for
    // ".pdf". Only the extension is consulted, never the data.
    const QByteArray contentType =
        options.contentType.isEmpty()
            ? QMimeDatabase().mimeTypeForFile(objectPath, QMimeDatabase::MatchExtension).name().toUtf8()
            : options.contentType.toUtf8();
    // There are at most two attempts, because the retry condition below holds only on attempt 0.
    for (int attempt = 0;; ++attempt) {
        // The bearer is requested again on each attempt, so a retry carries the refreshed token.
        const QString bearer = co_await client->auth().bearerForRequest();
        QNetworkRequest request = storageRequest(client, encoded, bearer);
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        request.setRawHeader("cache-control", "max-age=" + options.cacheControl.toUtf8());
        request.setRawHeader("x-upsert", options.upsert ? "true" : "false");
        detail::HttpReply reply;
        if (fromFile) {
            // Each attempt opens a new QFile from the start, since the earlier send consumed the
            // previous one.
            auto file = std::make_unique<QFile>(localFile);
            if (!file->open(QIODevice::ReadOnly))
                throw SupabaseException(QStringLiteral("Cannot read the file to upload: ") + localFile);
            reply = co_await sendDevice(client->networkAccessManager(), request, file.get(),
                                        client->options().requestTimeout);
        } else {
            reply = co_await client->send(request, QByteArrayLiteral("POST"), data);
        }
        // Only 200 counts as success; any other status, including other 2xx codes, goes through
        // parseStorageError.
        if (reply.status == 200) {
            const QJsonObject body = QJsonDocument::fromJson(reply.body).object();
            UploadResponse result;
            result.path = objectPath;
            // Id and Key are read from the answer body; missing fields leave the result's texts
            // empty.
            result.id = body.value(QLatin1String("Id")).toString();
            result.fullPath = body.value(QLatin1String("Key")).toString();
            co_return result;
        }
        StorageException error = detail::parseStorageError(reply.status, reply.body);
        // A refresh is tried only when there is a session to refresh; a caller without one gets
        // the error unchanged.
        if (attempt == 0 && isExpiredJwt(error) && client->auth().currentSession()) {
            try {
                co_await client->auth().refreshSession();
                continue;
            } catch (const SupabaseException&) {
                // The refresh failed: the caller gets the original error.
            }
        }
        throw error;
    }
}

QCoro::Task<QByteArray> downloadObject(SupabaseClient* client, QString bucket, QString path) {
    const QString objectPath = normalisePath(path);
    checkObjectPath(path, objectPath);
    const QString encoded = QStringLiteral("/storage/v1/object/") + detail::encodeObjectPath(bucket, objectPath);
    // Uses the same single retry after a refresh as uploadObject.
    for (int attempt = 0;; ++attempt) {
        const QString bearer = co_await client->auth().bearerForRequest();
        const QNetworkRequest request = storageRequest(client, encoded, bearer);
        detail::HttpReply reply = co_await client->send(request, QByteArrayLiteral("GET"), std::nullopt);
        if (reply.status == 200) {
            QByteArray bytes = reply.body;
            co_return bytes;
        }
        StorageException error = detail::parseStorageError(reply.status, reply.body);
        if (attempt == 0 && isExpiredJwt(error) && client->auth().currentSession()) {
            try {
                co_await client->auth().refreshSession();
                continue;
            } catch (const SupabaseException&) {
            }
        }
        throw error;
    }
}

} // namespace

QCoro::Task<UploadResponse> StorageFileApi::upload(const QString& path, const QString& localFile,
                                                   FileOptions options) const {
    // The bytes are empty and fromFile is true, so the body is streamed from localFile.
    return uploadObject(m_client, m_bucket, path, localFile, QByteArray(), true, std::move(options));
}

QCoro::Task<UploadResponse> StorageFileApi::uploadBinary(const QString& path, const QByteArray& data,
                                                         FileOptions options) const {
    return uploadObject(m_client, m_bucket, path, QString(), data, false, std::move(options));
}

QCoro::Task<QByteArray> StorageFileApi::download(const QString& path) const {
    return downloadObject(m_client, m_bucket, path);
}

QString StorageFileApi::getPublicUrl(const QString& path) const {
    // Example: bucket "avatars" and path "/u 1/pic.png" give
    // "<url>/storage/v1/object/public/avatars/u%201/pic.png".
    return baseUrl(m_client) + QStringLiteral("/storage/v1/object/public/") +
           detail::encodeObjectPath(m_bucket, normalisePath(path));
}

namespace detail {

QString encodeObjectPath(const QString& bucket, const QString& path) {
    // Letters, digits and "-._~" are never encoded by toPercentEncoding, and these sub-delimiters
    // plus ":" and "@" are kept too. Everything else is percent-encoded, including a "/" inside
    // the bucket name.
    static const QByteArray keep = QByteArrayLiteral("!$&'()*+,;=:@");
    QStringList parts{QString::fromLatin1(QUrl::toPercentEncoding(bucket, keep))};
    // Splitting again drops empty segments, so a path that was not normalised gives the same
    // result.
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(segment, keep)));
    return parts.join(QLatin1Char('/'));
}

StorageException parseStorageError(int httpStatus, const QByteArray& body) {
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    int status = httpStatus;
    const QJsonValue statusCode = object.value(QLatin1String("statusCode"));
    // statusCode may arrive as text ("404") or as a number; text that does not parse keeps the
    // HTTP status.
    if (statusCode.isString()) {
        bool ok = false;
        const int value = statusCode.toString().toInt(&ok);
        if (ok) status = value;
    } else if (statusCode.isDouble()) {
        status = statusCode.toInt();
    }
    const QString error = object.value(QLatin1String("error")).toString();
    QString message = object.value(QLatin1String("message")).toString();
    // The message falls back to the error name, then to a generic text naming the HTTP status
    // rather than the body's status.
    if (message.isEmpty()) message = error;
    if (message.isEmpty()) message = QStringLiteral("Storage request failed with HTTP status %1").arg(httpStatus);
    return StorageException(message, status, object.value(QLatin1String("code")).toString(), error);
}

} // namespace detail

} // namespace supa
