#pragma once
// `/storage/v1`: object upload and download. Object rows live in
// `storage.objects`, written in a transaction as the caller's role with the
// caller's claims, so the policies there decide who may write what; the bytes
// live on disk under the storage folder, one file per object row (named by
// the row's id, so no object name ever becomes a file path). Errors follow
// the service's legacy shape: HTTP 400 with the real status in the body.

#include "server/http_server.h"
#include "server/pg.h"
#include "server/settings.h"

#include <QString>

namespace backend {

// Object names the hosted service accepts: ASCII letters, digits and
// `_ / ! - . * ' ( ) space & $ @ = ; : + , ?`, no empty, "." or ".." segment,
// no leading slash, at most 1024 bytes. Everything else is refused.
bool isValidObjectName(const QString& name);
bool isValidBucketId(const QString& bucket);

class StorageService {
public:
    // `folder` must exist or be creatable; objects go to `<folder>/objects`.
    StorageService(PgConnection& db, const Settings& settings, QString folder);

    // `request.path` still carries the "/storage/v1" prefix.
    HttpResponse handle(const HttpRequest& request);

private:
    struct Caller {
        QByteArray role;
        QByteArray claims;
        QByteArray subject; // empty for anon and service_role keys
    };

    HttpResponse upload(const HttpRequest& request, const QString& bucket, const QString& name, bool update);
    HttpResponse download(const HttpRequest& request, const QString& bucket, const QString& name, bool isPublic);
    Caller authenticate(const HttpRequest& request) const;
    void begin(const QByteArray& role, const QByteArray& claims, bool readOnly);
    QString objectFile(const QString& bucket, const QString& id) const;

    PgConnection& m_db;
    const Settings& m_settings;
    QString m_folder;
};

} // namespace backend
