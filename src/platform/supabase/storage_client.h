#pragma once
// File storage of the backend (`/storage/v1`): uploads of files (streamed
// from disk) or bytes into a bucket, downloads, and the public address of an
// object. Reached through SupabaseClient::storage().from(bucket).

#include "platform/supabase/errors.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace supa {

class SupabaseClient;

// An error answer of the storage service. The service sends most client
// errors as HTTP 400 with the real status in the body; status() is that real
// status (404 for a missing object, 409 for an existing one, 403 for a write
// the policies refuse, 413 for too large a body).
class StorageException : public SupabaseException {
public:
    StorageException(const QString& message, int status, const QString& code = {}, const QString& error = {})
        : SupabaseException(message), m_status(status), m_code(code), m_error(error) {}

    int status() const { return m_status; }
    // e.g. "NoSuchKey", "AccessDenied", "KeyAlreadyExists"; empty when the answer had none.
    const QString& code() const { return m_code; }
    // The short error name of the body, e.g. "not_found", "Duplicate".
    const QString& error() const { return m_error; }

private:
    int m_status;
    QString m_code;
    QString m_error;
};

class FileOptions {
public:
    FileOptions() {}
    // Seconds, sent as "cache-control: max-age=<value>".
    QString cacheControl = QStringLiteral("3600");
    // Empty: guessed from the object path's extension.
    QString contentType;
    // Replace an existing object of the same path instead of failing.
    bool upsert = false;
};

struct UploadResponse {
    QString path;     // the object path inside the bucket
    QString id;       // the object's id
    QString fullPath; // "<bucket>/<path>"
};

class StorageFileApi {
public:
    StorageFileApi(SupabaseClient* client, QString bucket) : m_client(client), m_bucket(std::move(bucket)) {}

    const QString& bucketId() const { return m_bucket; }

    // Uploads the file at `localFile` (read from disk as it is sent, never
    // whole into memory) to `path`. Throws StorageException on an error
    // answer, NetworkException without one, SupabaseException when the file
    // cannot be read.
    QCoro::Task<UploadResponse> upload(const QString& path, const QString& localFile,
                                       FileOptions options = FileOptions()) const;
    // The same with bytes in memory.
    QCoro::Task<UploadResponse> uploadBinary(const QString& path, const QByteArray& data,
                                             FileOptions options = FileOptions()) const;
    // The object's bytes, read with the caller's rights.
    QCoro::Task<QByteArray> download(const QString& path) const;
    // "<url>/storage/v1/object/public/<bucket>/<path>" with every path
    // segment percent-encoded; no request is made.
    QString getPublicUrl(const QString& path) const;

private:
    SupabaseClient* m_client;
    QString m_bucket;
};

class StorageClient {
public:
    explicit StorageClient(SupabaseClient* client) : m_client(client) {}
    StorageFileApi from(const QString& bucket) const { return StorageFileApi(m_client, bucket); }

private:
    SupabaseClient* m_client;
};

namespace detail {
// The error of a storage answer, from the body's "statusCode" (a text or a
// number) when there is one, else from the HTTP status.
StorageException parseStorageError(int httpStatus, const QByteArray& body);
// "<bucket>/<path>" percent-encoded segment by segment, after removing
// leading, trailing and repeated slashes from the path.
QString encodeObjectPath(const QString& bucket, const QString& path);
} // namespace detail

} // namespace supa
