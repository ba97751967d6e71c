/*
 * Serves the `/storage/v1/object` routes: uploads, downloads by token, public downloads, signed
 * links, listing and deletion. Object rows live in storage.objects, and their bytes are files
 * under the service folder named by bucket and row id. classify turns method and path into a
 * Target; checkHead refuses bad uploads before their body is read; handle dispatches each kind to
 * one method. Each method authenticates the bearer token and runs its statements in one pipeline
 * inside a transaction set to the caller's role and claims, so row-level security decides access.
 * Failures are thrown as StorageError or PgError, and handle rolls back and turns them into JSON
 * error replies.
 */
#include "server/storage_service.h"

#include "server/crypto.h"
#include "server/gateway.h"
#include "server/json_writer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {

namespace {

// Body limit for every route except uploads; see bodyPlan.
constexpr qint64 kMaxJsonBody = 1024 * 1024;
constexpr int kMaxDeletePrefixes = 1000;
// The longest lifetime of a signed link: ten 365-day years, in seconds.
constexpr qint64 kMaxSignSeconds = 10LL * 365 * 24 * 3600;

// status is the status reported in the body; errorResponse decides the HTTP status actually sent.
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
    // For example, a 404 NoSuchKey goes out as HTTP 400 with statusCode "404" in the body, while
    // 503, 544 and 416 are sent as they are.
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
StorageError badRequest(const QString& message) { return {400, "InvalidRequest", "Invalid Request", message}; }
StorageError internalError() { return {500, "InternalError", "internal", QStringLiteral("Internal Server Error")}; }
StorageError unsupported() {
    return {501, "NotSupported", "Not Implemented",
            QStringLiteral("This storage operation is not supported by the local backend")};
}

// Object-name characters are ASCII letters, digits and the listed punctuation including space; the
// double quote and backslash are excluded.
bool isKeyChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    return QStringView(u"_/!-.*'() &$@=;:+,?").contains(c);
}

// What a storage path asks for. The first segment after /object/ names an
// operation when it is one of the service's own words, else a bucket.
struct Target {
    enum Kind { Upload, Download, PublicDownload, SignedDownload, Sign, List, DeleteOne, DeleteMany, Unsupported, NoRoute };
    Kind kind = NoRoute;
    bool update = false; // PUT: replace an existing object
    QString bucket;
    QString name;
};

Target classify(const HttpRequest& request) {
    // The path is expected to begin with /storage/v1, and that prefix's length is cut off.
    const QString path = request.path.mid(QStringLiteral("/storage/v1").size());
    const QByteArray method = request.method;
    const bool read = method == "GET" || method == "HEAD";
    Target t;
    // Bucket management, image rendering and resumable upload routes are answered with 501 via
    // Unsupported.
    if (path.startsWith(QLatin1String("/bucket")) || path.startsWith(QLatin1String("/render/")) ||
        path.startsWith(QLatin1String("/upload/"))) {
        t.kind = Target::Unsupported;
        return t;
    }
    // Any other path outside /object/ stays NoRoute and gets a 404.
    if (!path.startsWith(QLatin1String("/object/")))
        return t;
    // 8 is the length of "/object/".
    const QString rest = path.mid(8);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString first = slash < 0 ? rest : rest.left(slash);
    const QString after = slash < 0 ? QString() : rest.mid(slash + 1);
    // Splits at the first slash: "avatars/a/b.png" gives bucket "avatars" and name "a/b.png"; with
    // no slash the name is empty.
    auto split = [&t](const QString& text) {
        const qsizetype s = text.indexOf(QLatin1Char('/'));
        t.bucket = s < 0 ? text : text.left(s);
        t.name = s < 0 ? QString() : text.mid(s + 1);
    };
    if (first == QLatin1String("public") || first == QLatin1String("authenticated")) {
        split(after);
        // Only reads are served under these prefixes; writes find no route.
        t.kind = read ? (first == QLatin1String("public") ? Target::PublicDownload : Target::Download) : Target::NoRoute;
    } else if (first == QLatin1String("sign")) {
        split(after);
        // GET or HEAD with a name opens a signed link; POST with a name creates one; a bare
        // /sign/<bucket> signs several paths at once and is not supported.
        if (read && !t.name.isEmpty())
            t.kind = Target::SignedDownload;
        else if (method == "POST" && !t.name.isEmpty())
            t.kind = Target::Sign;
        else
            t.kind = Target::Unsupported; // several paths at once
    } else if (first == QLatin1String("list")) {
        split(after);
        // Listing is a POST to /object/list/<bucket> with nothing after the bucket.
        t.kind = method == "POST" && t.name.isEmpty() ? Target::List : Target::NoRoute;
    } else if (first == QLatin1String("move") || first == QLatin1String("copy") || first == QLatin1String("info") ||
               first == QLatin1String("upload")) {
        t.kind = Target::Unsupported;
    } else {
        // Any other first segment is a bucket: /object/<bucket>/<name>.
        split(rest);
        if (read)
            t.kind = Target::Download;
        else if (method == "POST" || method == "PUT")
            t.kind = Target::Upload;
        else if (method == "DELETE")
            t.kind = t.name.isEmpty() ? Target::DeleteMany : Target::DeleteOne;
        // A method other than GET, HEAD, POST, PUT or DELETE keeps NoRoute here.
        t.update = method == "PUT";
    }
    return t;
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

// Worked cases on a 1000-byte object: "bytes=0-99" gives 0..99, "bytes=500-" gives 500..999,
// "bytes=-100" gives 900..999, and "bytes=2000-" is unsatisfiable.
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
    // Only digits are accepted, so a sign or an inner space makes the whole header ignored instead
    // of being read by toLongLong.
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
        // "bytes=-0", or any suffix on an empty object, selects no byte and is refused.
        if (suffix == 0 || size == 0)
            return ByteRange{0, 0, false};
        // A suffix longer than the object is clamped to the whole object: "bytes=-5000" on 1000
        // bytes gives 0..999.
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
        // An end before the start makes the header ignored, so the whole object is sent rather
        // than a 416.
        if (!ok || last < range.first)
            return std::nullopt;
        // An end past the object is clamped: "bytes=0-5000" on 1000 bytes gives 0..999.
        range.last = std::min(last, size - 1);
    }
    // A start at or past the end is refused; on an empty object every range that gets here is
    // refused.
    if (range.first >= size)
        return ByteRange{0, 0, false};
    return range;
}

QJsonObject parseJsonObject(const HttpRequest& request) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // A JSON array or scalar is refused as well as malformed text.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw badRequest(QStringLiteral("the body must be a JSON object"));
    return doc.object();
}

void checkNames(const QString& bucket, const QString& name) {
    // The bucket is checked first, so a request with both a bad bucket and a bad name reports
    // NoSuchBucket.
    if (!isValidBucketId(bucket))
        throw noBucket();
    if (!isValidObjectName(name))
        throw invalidKey(name);
}

} // namespace

bool isValidBucketId(const QString& bucket) {
    // 1 to 100 characters, each an ASCII letter, digit, '_' or '-'.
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
    // The 1024 limit counts UTF-8 bytes, not characters.
    if (name.isEmpty() || name.toUtf8().size() > 1024 || name.startsWith(QLatin1Char('/')))
        return false;
    for (QChar c : name)
        if (!isKeyChar(c))
            return false;
    // Empty segments rule out "a//b" and a trailing slash, such as "a/"; "." and ".." segments are
    // refused too.
    for (const QString& segment : name.split(QLatin1Char('/')))
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    return true;
}

bool isValidContentType(const QByteArray& type) {
    // type/subtype of token characters, 1 to 127 each, then optional ;name=value parameters whose
    // value is a token or a quoted string without quote, backslash or control characters. It is
    // static, so it is compiled once.
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9!#$&^_.+-]{1,127}/[A-Za-z0-9!#$&^_.+-]{1,127}"
        "(\\s*;\\s*[A-Za-z0-9!#$&^_.+-]+=(\"[^\"\\\\\\x00-\\x1f]*\"|[A-Za-z0-9!#$&^_.+-]+))*\\s*$"));
    // fromLatin1 maps each byte to one character, so any byte above 0x7f fails the ASCII classes.
    return type.size() <= 512 && re.match(QString::fromLatin1(type)).hasMatch();
}

// Whether a browser may show an object of this type in place: pictures
// (never SVG, which can carry script), video, audio and PDF. Everything else
// is sent as an attachment, so stored HTML, say, never runs as a page of the
// API's own address.
static bool shownInline(const QByteArray& type) {
    static const QList<QByteArray> pictures = {"image/jpeg", "image/png", "image/gif",  "image/webp",
                                               "image/bmp",  "image/heic", "image/heif", "image/avif"};
    // Parameters are dropped and case is ignored, so "IMAGE/PNG; q=1" counts as image/png.
    const QByteArray bare = type.split(';').first().trimmed().toLower();
    return pictures.contains(bare) || bare.startsWith("video/") || bare.startsWith("audio/") ||
           bare == "application/pdf";
}

StorageService::StorageService(PgConnection& db, const Settings& settings, QString folder)
    : m_db(db), m_settings(settings), m_folder(QDir(folder).absolutePath()) {
    // Incoming files and object files sit under the same folder, and upload's rename moves a file
    // from one to the other.
    QDir().mkpath(m_folder + "/objects");
    QDir().mkpath(m_folder + "/incoming");
}

QString StorageService::objectFile(const QString& bucket, const QString& id) const {
    // Both parts are checked before they get here: a bucket id of letters,
    // digits, '_' and '-', and a row id that PostgreSQL made.
    return m_folder + "/objects/" + bucket + '/' + id;
}

HttpServer::BodyPlan StorageService::bodyPlan(const HttpRequest& request, const Settings& settings) {
    // Decided from the head alone by the same classify that routes the request, so the limit fits
    // the handler that reads the body.
    if (classify(request).kind == Target::Upload)
        return {settings.maxUploadBody, true};
    return {kMaxJsonBody, false};
}

std::optional<HttpResponse> StorageService::checkHead(const HttpRequest& request, const Settings& settings) {
    const Target target = classify(request);
    if (target.kind == Target::PublicDownload || target.kind == Target::SignedDownload)
        return std::nullopt; // served without a key or token
    // A key, when one is sent, must be one of ours.
    if (!request.header("apikey").isEmpty() || request.hasQuery(QStringLiteral("apikey")))
        if (auto refusal = checkApiKey(request, settings.jwtSecret))
            return refusal;
    // Past the key check, only uploads are examined early, before their large body arrives; handle
    // and upload run these checks again.
    if (target.kind != Target::Upload)
        return std::nullopt;
    try {
        // Only the throw matters here; the caller it returns is not used.
        authenticate(request, settings.jwtSecret);
        checkNames(target.bucket, target.name);
        const QByteArray type = request.header("content-type");
        // An absent type passes here, and upload substitutes application/octet-stream.
        if (!type.isEmpty() && !isValidContentType(type))
            throw StorageError{415, "InvalidMimeType", "invalid_mime_type",
                               "mime type " + QString::fromLatin1(type) + " is not valid"};
    } catch (const StorageError& e) {
        return errorResponse(e);
    }
    return std::nullopt;
}

HttpResponse StorageService::handle(const HttpRequest& request) {
    const Target target = classify(request);
    // Kept as a lambda so that the retry below can run the whole route a second time.
    auto route = [&]() -> HttpResponse {
        switch (target.kind) {
        case Target::Upload:
            checkNames(target.bucket, target.name);
            return upload(request, target.bucket, target.name, target.update);
        case Target::Download:
            checkNames(target.bucket, target.name);
            return download(request, target.bucket, target.name, authenticate(request, m_settings.jwtSecret));
        case Target::PublicDownload:
            checkNames(target.bucket, target.name);
            return download(request, target.bucket, target.name, std::nullopt);
        case Target::SignedDownload:
            checkNames(target.bucket, target.name);
            return signedDownload(request, target.bucket, target.name);
        case Target::Sign:
            checkNames(target.bucket, target.name);
            return sign(request, target.bucket, target.name);
        case Target::List:
            // Listing and bulk deletion name only a bucket, so the object name is not checked.
            if (!isValidBucketId(target.bucket))
                throw noBucket();
            return list(request, target.bucket);
        case Target::DeleteOne:
            checkNames(target.bucket, target.name);
            return removeOne(request, target.bucket, target.name);
        case Target::DeleteMany:
            if (!isValidBucketId(target.bucket))
                throw noBucket();
            return removeMany(request, target.bucket);
        case Target::Unsupported:
            throw unsupported();
        case Target::NoRoute:
            break;
        }
        // NoRoute leaves the switch and ends here as a 404 that names the method and path.
        throw StorageError{404, "NotFound", "Not Found",
                           "Route " + QString::fromLatin1(request.method) + ':' + request.path + " not found"};
    };
    try {
        try {
            return route();
        } catch (const PgError& e) {
            // A connection the database dropped (a restart) before it ran
            // anything of ours: once more on a fresh one. (An upload's body
            // is gone by then; its client sends it again.)
            if (!e.nothingRan || target.kind == Target::Upload)
                throw;
            // The rollback clears the failed attempt before the route runs again.
            m_db.rollbackQuietly();
            return route();
        }
    } catch (const StorageError& e) {
        m_db.rollbackQuietly();
        return errorResponse(e);
    } catch (const PgError& e) {
        m_db.rollbackQuietly();
        // SQLSTATEs: 42501 (insufficient privilege, as from row-level security) gives 403; 23505
        // (unique violation) 409; 23503 (foreign key violation) a missing bucket; class 08 and
        // 57P01 (connection lost, admin shutdown) 503; 57014 (query cancelled, as by
        // statement_timeout) 544.
        if (e.sqlstate == "42501")
            return errorResponse(accessDenied());
        if (e.sqlstate == "23505")
            return errorResponse({409, "KeyAlreadyExists", "Duplicate", QStringLiteral("The resource already exists")});
        if (e.sqlstate == "23503")
            return errorResponse(noBucket());
        if (e.sqlstate.startsWith("08") || e.sqlstate == "57P01")
            return errorResponse({503, "DatabaseError", "unavailable", QStringLiteral("The database is unavailable")});
        if (e.sqlstate == "57014")
            return errorResponse({544, "DatabaseTimeout", "timeout", QStringLiteral("The query took too long")});
        return errorResponse({500, "DatabaseError", "internal", QStringLiteral("Internal Server Error")});
    } catch (const std::exception&) {
        m_db.rollbackQuietly();
        return errorResponse(internalError());
    }
}

StorageService::Caller StorageService::authenticate(const HttpRequest& request, const QByteArray& jwtSecret) {
    // The token comes from a Bearer Authorization header in either capitalisation of the scheme,
    // and otherwise from the apikey header.
    QByteArray token;
    const QByteArray authorization = request.header("authorization");
    if (authorization.startsWith("Bearer ") || authorization.startsWith("bearer "))
        token = authorization.mid(7).trimmed();
    if (token.isEmpty())
        token = request.header("apikey");
    if (token.isEmpty())
        throw StorageError{400, "InvalidRequest", "Invalid Request",
                           QStringLiteral("headers must have required property 'authorization'")};
    const JwtCheck check = verifyJwt(token, jwtSecret);
    // Expired tokens and bad signatures get their own messages; every other verification failure
    // is reported as "jwt malformed".
    if (check.error == JwtError::Expired)
        throw StorageError{403, "InvalidJWT", "Unauthorized", QStringLiteral("jwt expired")};
    if (check.error == JwtError::BadSignature)
        throw StorageError{403, "InvalidJWT", "Unauthorized", QStringLiteral("invalid signature")};
    if (!check.ok())
        throw StorageError{403, "InvalidJWT", "Unauthorized", QStringLiteral("jwt malformed")};
    const QString role = check.claims.value("role").toString();
    // Only these three roles may become the transaction's role; any other role claim is refused
    // before reaching the database.
    if (role != "anon" && role != "authenticated" && role != "service_role")
        throw StorageError{403, "InvalidJWT", "Unauthorized", QStringLiteral("role not allowed")};
    // The claims are re-serialised compactly for request.jwt.claims.
    Caller caller{role.toUtf8(), QJsonDocument(check.claims).toJson(QJsonDocument::Compact), {}};
    if (role == "authenticated")
        caller.subject = check.claims.value("sub").toString().toUtf8();
    return caller;
}

QList<PgStatement> StorageService::opening(const QByteArray& role, const QByteArray& claims, bool readOnly) const {
    // Two statements, BEGIN and a SELECT of set_config calls with is_local true, so role, claims
    // and statement_timeout last only as long as the transaction. Callers append their own
    // statements, so the first result of their own is at index 2.
    return {{readOnly ? "BEGIN READ ONLY" : "BEGIN", {}},
            {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
             "set_config('statement_timeout', $3, true)",
             {role, claims, QByteArray::number(m_settings.statementTimeoutMs)}}};
}

HttpResponse StorageService::upload(const HttpRequest& request, const QString& bucket, const QString& name,
                                    bool update) {
    // The bytes are in a private file already (or there are none), and
    // replace the object's file only once its row is written.
    struct Cleanup {
        QString path;
        // Removes the file on every exit, including a throw, until path is cleared after the
        // rename.
        ~Cleanup() {
            if (!path.isEmpty())
                QFile::remove(path);
        }
    } cleanup{request.bodyFile};
    // Authentication comes before anything is written to disk.
    const Caller caller = authenticate(request, m_settings.jwtSecret);
    // Only "true", in any case and with surrounding spaces, turns upsert on.
    const bool upsert = request.header("x-upsert").trimmed().toLower() == "true";
    QByteArray contentType = request.header("content-type").trimmed();
    if (contentType.isEmpty())
        contentType = "application/octet-stream";
    // The default type gets here too, as does any type sent in a request that skipped checkHead's
    // path.
    if (!isValidContentType(contentType))
        throw StorageError{415, "InvalidMimeType", "invalid_mime_type",
                           "mime type " + QString::fromLatin1(contentType) + " is not valid"};
    QByteArray cacheControl = request.header("cache-control").trimmed();
    if (cacheControl.isEmpty())
        cacheControl = "no-cache";

    QString incoming = request.bodyFile;
    // Without a body file the body is in memory; it is written under incoming with a random
    // 24-hex-digit name, so both cases continue from one file.
    if (incoming.isEmpty()) {
        incoming = m_folder + "/incoming/" + QString::fromLatin1(randomBytes(12).toHex());
        cleanup.path = incoming;
        QFile file(incoming);
        if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size())
            throw internalError();
    }
    // MD5 of the stored bytes becomes the ETag, and the size is taken from the file rather than
    // from any header.
    QCryptographicHash md5(QCryptographicHash::Md5);
    qint64 size = 0;
    {
        QFile file(incoming);
        if (!file.open(QIODevice::ReadOnly) || !md5.addData(&file))
            throw internalError();
        size = file.size();
    }

    // Results are BEGIN, the set_config SELECT and the bucket row at index 2; the transaction
    // stays open for the write and the COMMIT below.
    const QList<PgResult> found = m_db.pipeline(
        opening(caller.role, caller.claims, false) +
        QList<PgStatement>{{"SELECT file_size_limit, array_to_json(allowed_mime_types) FROM storage.buckets WHERE id = $1",
                            {bucket.toUtf8()}}});
    const PgResult& limits = found[2];
    if (limits.rows() == 0)
        throw noBucket();
    // A NULL limit means no size limit; otherwise the limit is compared with the file's size in
    // bytes.
    if (!limits.isNull(0, 0) && size > limits.value(0, 0).toLongLong())
        throw StorageError{413, "EntityTooLarge", "Payload too large",
                           QStringLiteral("The object exceeded the maximum allowed size")};
    // A NULL list allows every type.
    if (!limits.isNull(0, 1)) {
        const QByteArray bareType = contentType.split(';').first().trimmed().toLower();
        bool allowed = false;
        for (const QJsonValue& v : QJsonDocument::fromJson(limits.value(0, 1)).array()) {
            const QByteArray pattern = v.toString().toLower().toUtf8();
            allowed = allowed || pattern == bareType ||
                      (pattern.endsWith("/*") && bareType.startsWith(pattern.left(pattern.size() - 1)));
        }
        if (!allowed)
            throw StorageError{415, "InvalidMimeType", "invalid_mime_type",
                               "mime type " + QString::fromUtf8(contentType) + " is not supported"};
    }

    // The ETag is the quoted hex digest, as sent back in downloads.
    const QByteArray eTag = '"' + md5.result().toHex() + '"';
    const QDateTime now = QDateTime::currentDateTimeUtc();
    JsonWriter metadata;
    metadata.add("eTag", QString::fromLatin1(eTag))
        .add("size", size)
        .add("mimetype", QString::fromUtf8(contentType))
        .add("cacheControl", QString::fromUtf8(cacheControl))
        .add("lastModified", now.toString(Qt::ISODateWithMs))
        .add("contentLength", size)
        .add("httpStatusCode", 200);

    const PgParam owner = caller.subject.isEmpty() ? PgParam() : PgParam(caller.subject);
    const PgParams params{bucket.toUtf8(), name.toUtf8(), owner, metadata.finish()};
    PgResult written;
    // PUT changes only an existing row and gives 404 otherwise; x-upsert inserts or replaces; a
    // plain POST inserts, and a duplicate raises 23505, which handle reports as 409.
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
    // The row id, not the object name, names the file on disk.
    const QString id = written.text(0, 0);
    QDir().mkpath(m_folder + "/objects/" + bucket);
    // rename(2) replaces an existing file in one step.
    if (std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(objectFile(bucket, id)).constData()) != 0)
        throw internalError();
    // From here the file belongs to the object; the COMMIT follows the rename, so a failed rename
    // leaves the row uncommitted for handle to roll back.
    cleanup.path.clear();
    m_db.exec("COMMIT");

    JsonWriter body;
    body.add("Id", id).add("Key", bucket + '/' + name);
    return HttpResponse::json(200, body.finish());
}

HttpResponse StorageService::download(const HttpRequest& request, const QString& bucket, const QString& name,
                                      const std::optional<Caller>& caller) {
    // Public objects are served to anyone, without a token, from public
    // buckets only.
    QList<PgStatement> statements;
    // Either way the object row is the second-to-last result before COMMIT: BEGIN, settings, the
    // optional public check, the row, then COMMIT.
    if (caller)
        statements = opening(caller->role, caller->claims, true);
    else
        statements = opening("service_role", "{\"role\":\"service_role\"}", true) +
                     QList<PgStatement>{{"SELECT public FROM storage.buckets WHERE id = $1", {bucket.toUtf8()}}};
    statements.append(PgStatement{"SELECT id, metadata ->> 'mimetype', metadata ->> 'cacheControl', metadata ->> 'eTag', "
                       "to_char(updated_at AT TIME ZONE 'UTC', 'Dy, DD Mon YYYY HH24:MI:SS \"GMT\"') "
                       "FROM storage.objects WHERE bucket_id = $1 AND name = $2",
                       {bucket.toUtf8(), name.toUtf8()}});
    statements.append(PgStatement{"COMMIT", {}});
    const QList<PgResult> results = m_db.pipeline(statements);
    // A public download needs a bucket row whose public flag is true.
    if (!caller && (results[2].rows() == 0 || results[2].value(0, 0) != "t"))
        throw noBucket();
    const PgResult& row = results[results.size() - 2];
    if (row.rows() == 0)
        throw notFound();

    // The size sent comes from fstat on the open descriptor, not from the stored metadata.
    const int fd = ::open(QFile::encodeName(objectFile(bucket, row.text(0, 0))).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw notFound();
    auto file = std::make_shared<OpenFile>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw internalError();
    const qint64 size = info.st_size;

    HttpResponse response;
    const QByteArray type = row.isNull(0, 1) ? QByteArray() : row.value(0, 1);
    // The stored type is validated again; a missing or invalid one is sent as
    // application/octet-stream.
    response.setHeader("Content-Type", isValidContentType(type) ? type : QByteArray("application/octet-stream"));
    // Only the last path segment is offered as the file name.
    if (!shownInline(type)) {
        // Names hold no quote or backslash (checked at upload).
        response.setHeader("Content-Disposition",
                           "attachment; filename=\"" + name.section(QLatin1Char('/'), -1).toUtf8() + '"');
    }
    response.setHeader("Cache-Control", row.isNull(0, 2) ? QByteArray("no-cache") : row.value(0, 2));
    if (!row.isNull(0, 3))
        response.setHeader("ETag", row.value(0, 3));
    // to_char has already formatted the time as an HTTP date in GMT.
    response.setHeader("Last-Modified", row.value(0, 4));
    response.setHeader("Accept-Ranges", "bytes");

    qint64 first = 0;
    qint64 length = size;
    // For example, "Range: bytes=100-199" on 1000 bytes gives 206 with Content-Range "bytes
    // 100-199/1000" and Content-Length 100.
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
    // The body is sent from the file, starting at fileOffset for fileLength bytes.
    response.file = file;
    response.fileOffset = first;
    response.fileLength = length;
    return response;
}

HttpResponse StorageService::signedDownload(const HttpRequest& request, const QString& bucket, const QString& name) {
    const QByteArray token = request.queryValue(QStringLiteral("token")).toUtf8();
    if (token.isEmpty())
        throw StorageError{400, "InvalidSignature", "Invalid Signature", QStringLiteral("querystring must have required property 'token'")};
    const JwtCheck check = verifyJwt(token, m_settings.jwtSecret);
    if (check.error == JwtError::Expired)
        throw StorageError{400, "InvalidJWT", "Unauthorized", QStringLiteral("jwt expired")};
    // The url claim must equal bucket/name exactly, so a link made for one object opens no other.
    if (!check.ok() || check.claims.value("url").toString() != bucket + '/' + name)
        throw StorageError{400, "InvalidSignature", "Invalid Signature", QStringLiteral("The signature is not valid")};
    // The link itself grants access, so the read runs as service_role without consulting the
    // caller's row-level security.
    const Caller service{"service_role", "{\"role\":\"service_role\"}", {}};
    return download(request, bucket, name, service);
}

HttpResponse StorageService::sign(const HttpRequest& request, const QString& bucket, const QString& name) {
    const Caller caller = authenticate(request, m_settings.jwtSecret);
    const QJsonValue expires = parseJsonObject(request).value("expiresIn");
    const double seconds = expires.toDouble(-1);
    // expiresIn must be a JSON number from 1 second up to ten years; a numeric string is refused.
    if (!expires.isDouble() || seconds < 1 || seconds > double(kMaxSignSeconds))
        throw badRequest(QStringLiteral("body must have a positive number 'expiresIn'"));
    // Whoever may read the object may hand out a link to it.
    const QList<PgResult> results = m_db.pipeline(
        opening(caller.role, caller.claims, true) +
        QList<PgStatement>{{"SELECT 1 FROM storage.objects WHERE bucket_id = $1 AND name = $2",
                            {bucket.toUtf8(), name.toUtf8()}},
                           {"COMMIT", {}}});
    // The statement at index 2 returns no row when the object is missing or the caller's policies
    // hide it.
    if (results[2].rows() == 0)
        throw notFound();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject claims;
    claims["url"] = bucket + '/' + name;
    claims["iat"] = now;
    // Fractions are truncated: expiresIn 60.9 sets exp 60 seconds ahead.
    claims["exp"] = now + qint64(seconds);
    // The bucket and name are percent-encoded with the name's slashes kept; the link is relative
    // to the storage prefix.
    const QByteArray path = "/object/sign/" + QUrl::toPercentEncoding(bucket) + '/' +
                            QUrl::toPercentEncoding(name, "/") + "?token=" + signJwt(claims, m_settings.jwtSecret);
    return HttpResponse::json(200, JsonWriter().add("signedURL", QString::fromLatin1(path)).finish());
}

HttpResponse StorageService::list(const HttpRequest& request, const QString& bucket) {
    const Caller caller = authenticate(request, m_settings.jwtSecret);
    const QJsonObject body = parseJsonObject(request);
    QString prefix = body.value("prefix").toString();
    // "photos" becomes "photos/", so only names inside that folder match, not "photos2/x".
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    // A value that is not an integer falls back to the default, 100 for limit and 0 for offset.
    const int limit = body.value("limit").toInt(100);
    const int offset = body.value("offset").toInt(0);
    if (limit < 1 || limit > 1000 || offset < 0)
        throw badRequest(QStringLiteral("limit must be from 1 to 1000 and offset not negative"));
    const QString search = body.value("search").toString();
    const QJsonObject sortBy = body.value("sortBy").toObject();
    const QString column = sortBy.value("column").toString(QStringLiteral("name"));
    const QString order = sortBy.value("order").toString(QStringLiteral("asc")).toLower();
    static const QStringList columns{"name", "updated_at", "created_at", "last_accessed_at"};
    // The column is checked against this list before it is placed in the SQL, and is then quoted
    // as an identifier.
    if (!columns.contains(column) || (order != QLatin1String("asc") && order != QLatin1String("desc")))
        throw badRequest(QStringLiteral("sortBy must name a column of name, updated_at, created_at or "
                                        "last_accessed_at and an order of asc or desc"));
    // The entries one level below the prefix: objects there, and a folder for
    // each first segment of deeper names. Names are compared as text, never
    // as patterns.
    const QByteArray sql =
        "WITH level AS (SELECT split_part(substr(o.name, length($2) + 1), '/', 1) AS entry, "
        "strpos(substr(o.name, length($2) + 1), '/') > 0 AS folder, o.id, o.updated_at, o.created_at, "
        "o.last_accessed_at, o.metadata FROM storage.objects o WHERE o.bucket_id = $1 AND left(o.name, length($2)) = $2), "
        "entries AS (SELECT DISTINCT ON (entry) entry AS name, CASE WHEN folder THEN NULL ELSE id END AS id, "
        "CASE WHEN folder THEN NULL ELSE updated_at END AS updated_at, "
        "CASE WHEN folder THEN NULL ELSE created_at END AS created_at, "
        "CASE WHEN folder THEN NULL ELSE last_accessed_at END AS last_accessed_at, "
        "CASE WHEN folder THEN NULL ELSE metadata END AS metadata FROM level "
        "WHERE entry <> '' AND left(lower(entry), length($3)) = lower($3) ORDER BY entry, folder DESC) "
        "SELECT coalesce(json_agg(e), '[]')::text FROM (SELECT * FROM entries ORDER BY " +
        PgConnection::identifier(column) + (order == QLatin1String("desc") ? " DESC" : " ASC") +
        " NULLS LAST, name LIMIT $4 OFFSET $5) e";
    // With prefix "a/", names "a/x.png" and "a/b/y.png" list as the file "x.png" and the folder
    // "b", whose id and times are null. DISTINCT ON keeps one row per entry and prefers the
    // folder, because folder DESC sorts true first. search matches the start of the entry,
    // ignoring case. NULLS LAST puts folders after files when sorting by a time column.
    const QList<PgResult> results = m_db.pipeline(
        opening(caller.role, caller.claims, true) +
        QList<PgStatement>{{"SELECT 1 FROM storage.buckets WHERE id = $1", {bucket.toUtf8()}},
                           {sql,
                            {bucket.toUtf8(), prefix.toUtf8(), search.toUtf8(), QByteArray::number(limit),
                             QByteArray::number(offset)}},
                           {"COMMIT", {}}});
    // Results at index 2 and 3 are the bucket check and the JSON array, built inside one read-only
    // transaction.
    if (results[2].rows() == 0)
        throw noBucket();
    return HttpResponse::json(200, results[3].value(0, 0));
}

HttpResponse StorageService::removeOne(const HttpRequest& request, const QString& bucket, const QString& name) {
    const Caller caller = authenticate(request, m_settings.jwtSecret);
    const QList<PgResult> results = m_db.pipeline(
        opening(caller.role, caller.claims, false) +
        QList<PgStatement>{{"DELETE FROM storage.objects WHERE bucket_id = $1 AND name = $2 RETURNING id",
                            {bucket.toUtf8(), name.toUtf8()}},
                           {"COMMIT", {}}});
    // A row that is missing, or hidden by the caller's policies, gives 404.
    if (results[2].rows() == 0)
        throw notFound();
    // The file is removed only after the deletion has committed.
    QFile::remove(objectFile(bucket, results[2].text(0, 0)));
    return HttpResponse::json(200, R"({"message":"Successfully deleted"})");
}

HttpResponse StorageService::removeMany(const HttpRequest& request, const QString& bucket) {
    const Caller caller = authenticate(request, m_settings.jwtSecret);
    const QJsonValue prefixes = parseJsonObject(request).value("prefixes");
    // Between 1 and 1000 entries; despite the key's name, each entry is matched against names
    // exactly, not as a prefix.
    if (!prefixes.isArray() || prefixes.toArray().isEmpty() || prefixes.toArray().size() > kMaxDeletePrefixes)
        throw badRequest(QStringLiteral("body must have 'prefixes', a list of 1 to 1000 object names"));
    QJsonArray names;
    for (const QJsonValue& v : prefixes.toArray()) {
        if (!v.isString())
            throw badRequest(QStringLiteral("'prefixes' must hold object names"));
        names.append(v);
    }
    // The deleted rows come back as a JSON array for the reply, and their ids as a text array used
    // to remove the files.
    const QList<PgResult> results = m_db.pipeline(
        opening(caller.role, caller.claims, false) +
        QList<PgStatement>{
            {"WITH gone AS (DELETE FROM storage.objects WHERE bucket_id = $1 AND name IN "
             "(SELECT jsonb_array_elements_text($2::jsonb)) RETURNING name, id, bucket_id, owner, created_at, "
             "updated_at, last_accessed_at, metadata) "
             "SELECT coalesce(json_agg(gone), '[]')::text, coalesce(array_agg(id::text), '{}')::text FROM gone",
             {bucket.toUtf8(), QJsonDocument(names).toJson(QJsonDocument::Compact)}},
            {"COMMIT", {}}});
    const QByteArray ids = results[2].value(0, 1);
    // "{a,b}" loses its braces and splits into a and b; "{}" leaves one empty piece, which is
    // skipped.
    for (const QByteArray& id : ids.mid(1, ids.size() - 2).split(','))
        if (!id.isEmpty())
            QFile::remove(objectFile(bucket, QString::fromLatin1(id)));
    return HttpResponse::json(200, results[2].value(0, 0));
}

} // namespace backend
