#pragma once
// `/storage/v1`: object upload, download, listing, deletion and signed URLs.
// Object rows live in `storage.objects`, read and written in a transaction as
// the caller's role with the caller's claims, so the policies there decide
// who may do what; the bytes live on disk under the storage folder, one file
// per object row (named by the row's id, so no object name ever becomes a
// file path). Uploads stream to disk as they arrive, once the token in the
// request head has been checked. Errors follow the service's legacy shape:
// HTTP 400 with the real status in the body. One instance per worker thread.

#include "server/http_server.h"
#include "server/pg.h"
#include "server/settings.h"

#include <QString>

#include <optional>

namespace backend {

// Object names the hosted service accepts: ASCII letters, digits and
// `_ / ! - . * ' ( ) space & $ @ = ; : + , ?`, no empty, "." or ".." segment,
// no leading slash, at most 1024 bytes. Everything else is refused.
bool isValidObjectName(const QString& name);
bool isValidBucketId(const QString& bucket);
// `type/subtype` with optional `; name=value` parameters, nothing else.
bool isValidContentType(const QByteArray& type);

class StorageService {
public:
    // `folder` must exist or be creatable; objects go to `<folder>/objects`.
    StorageService(PgConnection& db, const Settings& settings, QString folder);

    // `request.path` still carries the "/storage/v1" prefix.
    HttpResponse handle(const HttpRequest& request);

    // From the head alone: how much body a request may bring and whether it
    // goes to disk, and the refusal of an upload whose token, names or type
    // are wrong (so its bytes are never read).
    static HttpServer::BodyPlan bodyPlan(const HttpRequest& request, const Settings& settings);
    static std::optional<HttpResponse> checkHead(const HttpRequest& request, const Settings& settings);

private:
    struct Caller {
        QByteArray role;
        QByteArray claims;
        QByteArray subject; // empty for anon and service_role keys
    };

    HttpResponse upload(const HttpRequest& request, const QString& bucket, const QString& name, bool update);
    HttpResponse download(const HttpRequest& request, const QString& bucket, const QString& name,
                          const std::optional<Caller>& caller);
    HttpResponse signedDownload(const HttpRequest& request, const QString& bucket, const QString& name);
    HttpResponse sign(const HttpRequest& request, const QString& bucket, const QString& name);
    HttpResponse list(const HttpRequest& request, const QString& bucket);
    HttpResponse removeOne(const HttpRequest& request, const QString& bucket, const QString& name);
    HttpResponse removeMany(const HttpRequest& request, const QString& bucket);
    static Caller authenticate(const HttpRequest& request, const QByteArray& jwtSecret);
    QList<PgStatement> opening(const QByteArray& role, const QByteArray& claims, bool readOnly) const;
    QString objectFile(const QString& bucket, const QString& id) const;

    PgConnection& m_db;
    const Settings& m_settings;
    QString m_folder;
};

} // namespace backend
