#include "server/storage_service.h"

#include "server/crypto.h"
#include "server/json_writer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace backend {

namespace {

struct StorageError {
    int status;
    QByteArray code;
    QByteArray error;
    QString message;
};

// Client errors travel as 400 with the real status as a text in the body;
// server failures and a refused range keep their own status.
HttpResponse errorResponse(const StorageError& e) {
    JsonWriter body;
    body.add("statusCode", QString::number(e.status))
        .add("code", QString::fromUtf8(e.code))
        .add("error", QString::fromUtf8(e.error))
        .add("message", e.message);
    const int httpStatus = (e.status >= 500 || e.status == 416) ? e.status : 400;
    return HttpResponse::json(httpStatus, body.finish());
}

StorageError notFound() { return {404, "NoSuchKey", "not_found", QStringLiteral("Object not found")}; }
StorageError noBucket() { return {404, "NoSuchBucket", "Bucket not found", QStringLiteral("Bucket not found")}; }
StorageError accessDenied() {
    return {403, "AccessDenied", "Unauthorized", QStringLiteral("new row violates row-level security policy")};
}
StorageError invalidKey(const QString& name) {
    return {400, "InvalidKey", "Invalid Input", QStringLiteral("Invalid key: ") + name};
}

bool isKeyChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    return QStringView(u"_/!-.*'() &$@=;:+,?").contains(c);
}

// One byte range of a `Range: bytes=...` header against an object of `size`
// bytes. Nothing when the header is absent, malformed or asks for several
// ranges (the whole object is sent then); `satisfiable` false for a range
// that starts past the end.
struct ByteRange {
    qint64 first = 0;
    qint64 last = 0;
    bool satisfiable = true;
};

std::optional<ByteRange> parseRange(const QByteArray& header, qint64 size) {
    if (!header.startsWith("bytes="))
        return std::nullopt;
    const QByteArray spec = header.mid(6).trimmed();
    if (spec.contains(','))
        return std::nullopt;
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const QByteArray from = spec.left(dash).trimmed();
    const QByteArray to = spec.mid(dash + 1).trimmed();
    auto number = [](const QByteArray& text, bool* ok) {
        for (char c : text)
            if (c < '0' || c > '9') {
                *ok = false;
                return qint64(0);
            }
        return text.toLongLong(ok);
    };
    bool ok = true;
    ByteRange range;
    if (from.isEmpty()) {
        const qint64 suffix = number(to, &ok);
        if (!ok)
            return std::nullopt;
        if (suffix == 0 || size == 0)
            return ByteRange{0, 0, false};
        range.first = std::max<qint64>(0, size - suffix);
        range.last = size - 1;
        return range;
    }
    range.first = number(from, &ok);
    if (!ok)
        return std::nullopt;
    range.last = size - 1;
    if (!to.isEmpty()) {
        const qint64 last = number(to, &ok);
        if (!ok || last < range.first)
            return std::nullopt;
        range.last = std::min(last, size - 1);
    }
    if (range.first >= size)
        return ByteRange{0, 0, false};
    return range;
}

} // namespace

bool isValidBucketId(const QString& bucket) {
    if (bucket.isEmpty() || bucket.size() > 100)
        return false;
    for (QChar c : bucket) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'))
            return false;
    }
    return true;
}

bool isValidObjectName(const QString& name) {
    if (name.isEmpty() || name.toUtf8().size() > 1024 || name.startsWith(QLatin1Char('/')))
        return false;
    for (QChar c : name)
        if (!isKeyChar(c))
            return false;
    for (const QString& segment : name.split(QLatin1Char('/')))
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    return true;
}

StorageService::StorageService(PgConnection& db, const Settings& settings, QString folder)
    : m_db(db), m_settings(settings), m_folder(QDir(folder).absolutePath()) {
    QDir().mkpath(m_folder + "/objects");
    QDir().mkpath(m_folder + "/incoming");
}

QString StorageService::objectFile(const QString& bucket, const QString& id) const {
    // Both parts are checked before they get here: a bucket id of letters,
    // digits, '_' and '-', and a row id that PostgreSQL made.
    return m_folder + "/objects/" + bucket + '/' + id;
}

HttpResponse StorageService::handle(const HttpRequest& request) {
    const QString path = request.path.mid(QStringLiteral("/storage/v1").size());
    const QString method = QString::fromLatin1(request.method);
    try {
        // /object/public/<bucket>/<name>, /object/authenticated/<bucket>/<name>, /object/<bucket>/<name>
        if (!path.startsWith(QLatin1String("/object/")))
            throw StorageError{404, "NotFound", "Not Found", "Route " + method + ':' + request.path + " not found"};
        QString rest = path.mid(8);
        enum class Kind { Public, Authenticated, Plain } kind = Kind::Plain;
        if (rest.startsWith(QLatin1String("public/"))) {
            kind = Kind::Public;
            rest = rest.mid(7);
        } else if (rest.startsWith(QLatin1String("authenticated/"))) {
            kind = Kind::Authenticated;
            rest = rest.mid(14);
        }
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString bucket = slash < 0 ? rest : rest.left(slash);
        const QString name = slash < 0 ? QString() : rest.mid(slash + 1);
        if (!isValidBucketId(bucket))
            throw noBucket();
        if (!isValidObjectName(name))
            throw invalidKey(name);

        const bool read = method == QLatin1String("GET") || method == QLatin1String("HEAD");
        if (read)
            return download(request, bucket, name, kind == Kind::Public);
        if (kind == Kind::Plain && (method == QLatin1String("POST") || method == QLatin1String("PUT")))
            return upload(request, bucket, name, method == QLatin1String("PUT"));
        throw StorageError{404, "NotFound", "Not Found", "Route " + method + ':' + request.path + " not found"};
    } catch (const StorageError& e) {
        m_db.rollbackQuietly();
        return errorResponse(e);
    } catch (const PgError& e) {
        m_db.rollbackQuietly();
        if (e.sqlstate == "42501")
            return errorResponse(accessDenied());
        if (e.sqlstate == "23505")
            return errorResponse({409, "KeyAlreadyExists", "Duplicate", QStringLiteral("The resource already exists")});
        if (e.sqlstate == "23503")
            return errorResponse(noBucket());
        return errorResponse({500, "DatabaseError", "internal", QStringLiteral("Internal Server Error")});
    } catch (const std::exception&) {
        m_db.rollbackQuietly();
        return errorResponse({500, "InternalError", "internal", QStringLiteral("Internal Server Error")});
    }
}

StorageService::Caller StorageService::authenticate(const HttpRequest& request) const {
    QByteArray token;
    const QByteArray authorization = request.header("authorization");
    if (authorization.startsWith("Bearer ") || authorization.startsWith("bearer "))
        token = authorization.mid(7).trimmed();
    if (token.isEmpty())
        token = request.header("apikey");
    if (token.isEmpty())
        throw StorageError{400, "InvalidRequest", "Invalid Request",
                           QStringLiteral("headers must have required property 'authorization'")};
    const JwtCheck check = verifyJwt(token, m_settings.jwtSecret);
    if (check.error == JwtError::Expired)
        throw StorageError{403, "InvalidJWT", "Unauthorized", QStringLiteral("jwt expired")};
    if (check.error == JwtError::BadSignature)
        throw StorageError{403, "InvalidJWT", "Unauthorized", QStringLiteral("invalid signature")};
    if (!check.ok())
        throw StorageError{403, "InvalidJWT", "Unauthorized", QStringLiteral("jwt malformed")};
    const QString role = check.claims.value("role").toString();
    if (role != "anon" && role != "authenticated" && role != "service_role")
        throw StorageError{403, "InvalidJWT", "Unauthorized", QStringLiteral("role not allowed")};
    Caller caller{role.toUtf8(), QJsonDocument(check.claims).toJson(QJsonDocument::Compact), {}};
    if (role == "authenticated")
        caller.subject = check.claims.value("sub").toString().toUtf8();
    return caller;
}

void StorageService::begin(const QByteArray& role, const QByteArray& claims, bool readOnly) {
    m_db.ensureOpen();
    m_db.exec(readOnly ? "BEGIN READ ONLY" : "BEGIN");
    m_db.exec("SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true)", {role, claims});
}

HttpResponse StorageService::upload(const HttpRequest& request, const QString& bucket, const QString& name,
                                    bool update) {
    const Caller caller = authenticate(request);
    const bool upsert = request.header("x-upsert").trimmed().toLower() == "true";
    QByteArray contentType = request.header("content-type").trimmed();
    if (contentType.isEmpty())
        contentType = "application/octet-stream";
    QByteArray cacheControl = request.header("cache-control").trimmed();
    if (cacheControl.isEmpty())
        cacheControl = "no-cache";

    begin(caller.role, caller.claims, false);
    const PgResult found = m_db.exec(
        "SELECT file_size_limit, array_to_json(allowed_mime_types) FROM storage.buckets WHERE id = $1",
        {bucket.toUtf8()});
    if (found.rows() == 0)
        throw noBucket();
    if (!found.isNull(0, 0) && request.body.size() > found.value(0, 0).toLongLong())
        throw StorageError{413, "EntityTooLarge", "Payload too large",
                           QStringLiteral("The object exceeded the maximum allowed size")};
    if (!found.isNull(0, 1)) {
        const QByteArray bareType = contentType.split(';').first().trimmed().toLower();
        bool allowed = false;
        for (const QJsonValue& v : QJsonDocument::fromJson(found.value(0, 1)).array()) {
            const QByteArray pattern = v.toString().toLower().toUtf8();
            allowed = allowed || pattern == bareType ||
                      (pattern.endsWith("/*") && bareType.startsWith(pattern.left(pattern.size() - 1)));
        }
        if (!allowed)
            throw StorageError{415, "InvalidMimeType", "invalid_mime_type",
                               "mime type " + QString::fromUtf8(contentType) + " is not supported"};
    }

    // The bytes go to a private file first and replace the object's file only
    // once its row is written.
    const QString incoming = m_folder + "/incoming/" + QString::fromLatin1(randomBytes(12).toHex());
    struct Cleanup {
        QString path;
        ~Cleanup() {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } cleanup{incoming};
    {
        QFile file(incoming);
        if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size() || !file.flush())
            throw StorageError{500, "InternalError", "internal", QStringLiteral("Internal Server Error")};
    }
    const QByteArray eTag = '"' + QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex() + '"';
    const QDateTime now = QDateTime::currentDateTimeUtc();
    JsonWriter metadata;
    metadata.add("eTag", QString::fromLatin1(eTag))
        .add("size", request.body.size())
        .add("mimetype", QString::fromUtf8(contentType))
        .add("cacheControl", QString::fromUtf8(cacheControl))
        .add("lastModified", now.toString(Qt::ISODateWithMs))
        .add("contentLength", request.body.size())
        .add("httpStatusCode", 200);

    const PgParam owner = caller.subject.isEmpty() ? PgParam() : PgParam(caller.subject);
    const PgParams params{bucket.toUtf8(), name.toUtf8(), owner, metadata.finish()};
    PgResult written;
    if (update) {
        written = m_db.exec("UPDATE storage.objects SET owner = $3::uuid, owner_id = $3, metadata = $4::jsonb, "
                            "updated_at = now(), last_accessed_at = now() "
                            "WHERE bucket_id = $1 AND name = $2 RETURNING id",
                            params);
        if (written.rows() == 0)
            throw notFound();
    } else if (upsert) {
        written = m_db.exec("INSERT INTO storage.objects (bucket_id, name, owner, owner_id, metadata) "
                            "VALUES ($1, $2, $3::uuid, $3, $4::jsonb) ON CONFLICT (bucket_id, name) DO UPDATE SET "
                            "owner = excluded.owner, owner_id = excluded.owner_id, metadata = excluded.metadata, "
                            "updated_at = now(), last_accessed_at = now() RETURNING id",
                            params);
    } else {
        written = m_db.exec("INSERT INTO storage.objects (bucket_id, name, owner, owner_id, metadata) "
                            "VALUES ($1, $2, $3::uuid, $3, $4::jsonb) RETURNING id",
                            params);
    }
    const QString id = written.text(0, 0);
    QDir().mkpath(m_folder + "/objects/" + bucket);
    // rename(2) replaces an existing file in one step.
    if (std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(objectFile(bucket, id)).constData()) != 0)
        throw StorageError{500, "InternalError", "internal", QStringLiteral("Internal Server Error")};
    cleanup.path.clear();
    m_db.exec("COMMIT");

    JsonWriter body;
    body.add("Id", id).add("Key", bucket + '/' + name);
    return HttpResponse::json(200, body.finish());
}

HttpResponse StorageService::download(const HttpRequest& request, const QString& bucket, const QString& name,
                                      bool isPublic) {
    PgResult row;
    if (isPublic) {
        // Public objects are served to anyone, without a token.
        begin("service_role", "{\"role\":\"service_role\"}", true);
        const PgResult b = m_db.exec("SELECT public FROM storage.buckets WHERE id = $1", {bucket.toUtf8()});
        if (b.rows() == 0 || b.value(0, 0) != "t")
            throw noBucket();
    } else {
        const Caller caller = authenticate(request);
        begin(caller.role, caller.claims, true);
    }
    row = m_db.exec("SELECT id, metadata ->> 'mimetype', metadata ->> 'cacheControl', metadata ->> 'eTag', "
                    "to_char(updated_at AT TIME ZONE 'UTC', 'Dy, DD Mon YYYY HH24:MI:SS \"GMT\"') "
                    "FROM storage.objects WHERE bucket_id = $1 AND name = $2",
                    {bucket.toUtf8(), name.toUtf8()});
    m_db.exec("COMMIT");
    if (row.rows() == 0)
        throw notFound();

    QFile file(objectFile(bucket, row.text(0, 0)));
    if (!file.open(QIODevice::ReadOnly))
        throw notFound();
    const qint64 size = file.size();

    HttpResponse response;
    response.setHeader("Content-Type", row.isNull(0, 1) ? QByteArray("application/octet-stream") : row.value(0, 1));
    response.setHeader("Cache-Control", row.isNull(0, 2) ? QByteArray("no-cache") : row.value(0, 2));
    if (!row.isNull(0, 3))
        response.setHeader("ETag", row.value(0, 3));
    response.setHeader("Last-Modified", row.value(0, 4));
    response.setHeader("Accept-Ranges", "bytes");

    qint64 first = 0;
    qint64 length = size;
    if (const auto range = parseRange(request.header("range"), size)) {
        if (!range->satisfiable) {
            HttpResponse refused = errorResponse(
                {416, "InvalidRange", "invalid_range", QStringLiteral("The requested range is not satisfiable")});
            refused.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
            return refused;
        }
        first = range->first;
        length = range->last - range->first + 1;
        response.status = 206;
        response.setHeader("Content-Range", "bytes " + QByteArray::number(range->first) + '-' +
                                                QByteArray::number(range->last) + '/' + QByteArray::number(size));
    }
    response.setHeader("Content-Length", QByteArray::number(length));
    if (request.method != "HEAD") {
        file.seek(first);
        response.body = file.read(length);
        if (response.body.size() != length)
            throw StorageError{500, "InternalError", "internal", QStringLiteral("Internal Server Error")};
    }
    return response;
}

} // namespace backend
