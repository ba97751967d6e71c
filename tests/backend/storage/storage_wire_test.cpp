// The storage service on the wire: uploads and their policies, public and
// ranged downloads, object names that try to leave their bucket, and the
// service's error shape (400 with the real status in the body).
#include "backend/fixture/local_backend.h"
#include "backend/server/http_client.h"
#include "backend/server/test_data.h"

#include "server/storage_service.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// A request written byte for byte to the socket, so that no URL handling on
// our side can tidy the target before the server sees it.
HttpReply rawCall(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                  const Headers& headers = {}) {
    const QUrl url(LocalBackend::instance().url());
    QTcpSocket socket;
    // Connects straight to the backend's port on the loopback address; if the connection is not
    // made within five seconds, the caller gets a default-constructed HttpReply.
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
    if (!socket.waitForConnected(5000))
        return {};
    // Connection: close makes the server end the exchange, and that is what ends the read loop
    // below. Content-Length is always sent, and it is 0 when the body is empty.
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(out);
    QByteArray in;
    // Reads until the peer closes or five seconds pass with no data; the trailing readAll picks up
    // bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        in += socket.readAll();
    in += socket.readAll();
    HttpReply reply;
    // The headers end at the first blank line. Splitting on \n leaves a \r on each line, which
    // trimmed removes. The status is the second word of the first line, for example 400 from
    // HTTP/1.1 400 Bad Request.
    const qsizetype end = in.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = in.left(end).split('\n');
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splits only at the first colon, so values that hold colons stay whole; lines with no
        // colon or with an empty name are dropped.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // The body is taken as raw bytes after the blank line, with no decoding of any transfer
    // encoding.
    reply.body = in.mid(end + 4);
    return reply;
}

// Upload headers carry the bearer token and the content type that the bucket checks. They also
// carry a cache-control value that downloads echo back, and x-upsert, which decides whether an
// existing object may be replaced.
Headers upload(const QString& token, const QByteArray& type = "image/png", bool upsert = false) {
    return bearer(token, {{"Content-Type", type}, {"cache-control", "max-age=3600"},
                          {"x-upsert", upsert ? "true" : "false"}});
}

// The service answers errors with HTTP 400 and puts the real status, as a string, in statusCode; a
// body that is not a JSON object yields an empty string.
QString statusInBody(const HttpReply& r) { return r.json().toObject().value("statusCode").toString(); }

// Deterministic bytes that differ between slices: byte i is (7i + i/256) mod 256. So byte 1 is 7,
// byte 37 is 259 mod 256 = 3, and byte 256 is 1 rather than a repeat of byte 0.
QByteArray bytes(int size) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 256) & 0xff);
    return data;
}

// The two accounts are shared across the whole suite. The data is reset once before the first test
// and never between tests, so objects and role changes from one test are still present in the
// next. Tests therefore count objects with filters or relative to an earlier count.
class StorageWire : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LocalBackend::instance().resetData();
        // The users are created on the heap because they can only be made after the reset, which
        // runs inside SetUpTestSuite.
        ada = new TestUser(signUp("ada.storage@example.org", "Ada"));
        bob = new TestUser(signUp("bob.storage@example.org", "Bob"));
    }
    static void TearDownTestSuite() {
        delete ada;
        delete bob;
    }
    // where is pasted into the SQL as it stands; the default true counts every stored object in
    // every bucket.
    static int objectCount(const QString& where = "true") {
        return LocalBackend::instance().sql("select count(*) from storage.objects where " + where).toInt();
    }
    static inline TestUser* ada = nullptr;
    static inline TestUser* bob = nullptr;
};

// Checks the name rules without the server. Dots inside a segment, spaces and punctuation pass.
// Empty names, . and .. segments, leading, trailing or doubled slashes, backslashes, control
// characters, percent signs, non-ASCII text, drive prefixes and a 1025-character name fail. Bucket
// ids with dots, slashes or spaces also fail.
TEST(StorageNames, OnlyKeysInsideTheBucketAreAccepted) {
    for (const char* good : {"a.png", "u1/posts/1700000000000.jpg", "products/1_0.jpg", "my file (1)!.txt",
                             "x/y/z/..a", "a..b", ".hidden"})
        EXPECT_TRUE(backend::isValidObjectName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", "..", ".", "../x", "a/../../x", "a/./b", "/etc/passwd", "a//b", "a/", "a\\b",
                            "..\\x", "a\nb", "a\tb", "a%2e", "\xc3\xbc.png", "C:\\x", "a\x7f"})
        EXPECT_FALSE(backend::isValidObjectName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(backend::isValidObjectName(QString(1025, QLatin1Char('a'))));
    for (const char* bad : {"", "..", "a/b", "a.b", "x y"})
        EXPECT_FALSE(backend::isValidBucketId(QString::fromUtf8(bad))) << bad;
}

TEST_F(StorageWire, NamesThatLeaveTheBucketAreRefusedOnTheWire) {
    const QByteArray token = ada->accessToken.toUtf8();
    const Headers headers = upload(ada->accessToken);
    // Each target tries to leave course_images or reach a name the rules refuse: literal and
    // percent-encoded dot segments, an encoded slash or backslash, a doubled slash, an encoded
    // newline or NUL byte, an empty name, and dot segments placed before the bucket.
    const QList<QByteArray> targets = {
        "/storage/v1/object/course_images/../avatar/x.png",
        "/storage/v1/object/course_images/%2e%2e/avatar/x.png",
        "/storage/v1/object/course_images/a/%2E%2E/%2E%2E/x.png",
        "/storage/v1/object/course_images/..%2fx.png",
        "/storage/v1/object/course_images//etc/passwd",
        "/storage/v1/object/course_images/a%5C..%5Cx.png",
        "/storage/v1/object/course_images/a%0Ab.png",
        "/storage/v1/object/course_images/a%00b.png",
        "/storage/v1/object/course_images/",
        "/storage/v1/object/../../etc/x.png",
        "/storage/v1/object/%2e%2e/x.png",
    };
    for (const QByteArray& target : targets) {
        // Each upload must get 400 on the wire with 400 or 404 in the body. The same target read
        // under /object/public/ must also fail, for example
        // /storage/v1/object/public/course_images/%2e%2e/avatar/x.png.
        const HttpReply r = rawCall("POST", target, "data", headers);
        EXPECT_EQ(r.status, 400) << target.constData();
        const QString real = statusInBody(r);
        EXPECT_TRUE(real == "400" || real == "404") << target.constData() << " " << r.body.constData();
        const HttpReply get = rawCall("GET", QByteArray(target).replace("/object/", "/object/public/"));
        EXPECT_EQ(get.status, 400) << target.constData();
    }
    // This counts every object in storage, so it holds only while this test runs before the
    // suite's other tests have stored anything.
    EXPECT_EQ(objectCount(), 0);
    // The error names the decoded key, ../x.png from ..%2fx.png, which shows that the name is
    // checked after percent-decoding.
    const HttpReply r = rawCall("POST", "/storage/v1/object/course_images/..%2fx.png", "data", headers);
    EXPECT_EQ(r.json().toObject().value("code").toString(), "InvalidKey");
    EXPECT_EQ(r.json().toObject().value("message").toString(), "Invalid key: ../x.png");
}

TEST_F(StorageWire, UploadThenPublicDownloadWithTypeRangesAndHead) {
    // Uses 1000 bytes so that every range case below is checked against a known size.
    const QByteArray data = bytes(1000);
    const QString name = "course_videos/" + QString::fromLatin1(QByteArray("clip.mp4"));
    HttpReply r = httpCall("POST", "/storage/v1/object/" + name, data, upload(ada->accessToken, "video/mp4"));
    ASSERT_EQ(r.status, 200) << r.body.constData();
    // The reply's Key is the bucket and name together. The owner lookup matches the name alone,
    // clip.mp4, because storage.objects keeps the bucket in its own column.
    EXPECT_EQ(r.json().toObject().value("Key").toString(), name);
    EXPECT_EQ(LocalBackend::instance().sql("select owner from storage.objects where name = 'clip.mp4'"), ada->id);

    // Public objects need neither key nor token.
    r = httpCall("GET", "/storage/v1/object/public/" + name, {}, {}, false);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, data);
    EXPECT_EQ(r.header("Content-Type"), "video/mp4");
    // max-age=3600 is the value upload() sent, echoed on download.
    EXPECT_EQ(r.header("Cache-Control"), "max-age=3600");
    EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
    EXPECT_FALSE(r.header("ETag").isEmpty());

    // first and last are the expected inclusive byte bounds; they matter only for 206, and the
    // other rows fill them with placeholders.
    struct Case {
        QByteArray range;
        int status;
        qint64 first;
        qint64 last;
    };
    // Worked cases on 1000 bytes. -10 is the last ten bytes, 990-999. An end past the size is cut
    // to 999, and a suffix longer than the file gives all of it. A start at 1000 or an empty
    // suffix cannot be met and gives 416. Reversed, multiple, non-byte or malformed ranges are
    // ignored, and the whole object comes back with 200.
    const QList<Case> cases = {
        {"bytes=0-0", 206, 0, 0},     {"bytes=100-199", 206, 100, 199}, {"bytes=990-", 206, 990, 999},
        {"bytes=-10", 206, 990, 999}, {"bytes=900-5000", 206, 900, 999}, {"bytes=-5000", 206, 0, 999},
        {"bytes=1000-", 416, 0, 0},   {"bytes=-0", 416, 0, 0},           {"bytes=5-2", 200, 0, 999},
        {"bytes=0-1,5-6", 200, 0, 999}, {"items=0-1", 200, 0, 999},      {"bytes=x-", 200, 0, 999},
    };
    for (const Case& c : cases) {
        r = httpCall("GET", "/storage/v1/object/public/" + name, {}, {{"Range", c.range}}, false);
        EXPECT_EQ(r.status, c.status) << c.range.constData();
        if (c.status == 206) {
            // mid takes a length, so the bounds 100-199 give 199 - 100 + 1 = 100 bytes.
            EXPECT_EQ(r.body, data.mid(c.first, c.last - c.first + 1)) << c.range.constData();
            EXPECT_EQ(r.header("Content-Range"), "bytes " + QByteArray::number(c.first) + '-' +
                                                     QByteArray::number(c.last) + "/1000")
                << c.range.constData();
        } else if (c.status == 416) {
            // An unsatisfiable range reports only the full size, and its status also appears in
            // the body.
            EXPECT_EQ(r.header("Content-Range"), "bytes */1000");
            EXPECT_EQ(statusInBody(r), "416");
        } else {
            EXPECT_EQ(r.body, data) << c.range.constData();
        }
    }
    // HEAD reports the full length but sends no body.
    r = httpCall("HEAD", "/storage/v1/object/public/" + name, {}, {}, false);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Length"), "1000");
    EXPECT_TRUE(r.body.isEmpty());

    // Authenticated read of the same object, and the error shape of a missing one.
    r = httpCall("GET", "/storage/v1/object/" + name, {}, bearer(bob->accessToken));
    // Bob gets the bytes of Ada's object, so authenticated reads of this bucket are not limited to
    // the owner.
    EXPECT_EQ(r.body, data);
    r = httpCall("GET", "/storage/v1/object/public/course_videos/missing.mp4", {}, {}, false);
    EXPECT_EQ(r.status, 400);
    // The body is compared byte for byte, so the field order and the string form of statusCode are
    // both part of what is checked.
    EXPECT_EQ(r.body, R"({"statusCode":"404","code":"NoSuchKey","error":"not_found","message":"Object not found"})");
    r = httpCall("GET", "/storage/v1/object/public/no_such_bucket/x.png", {}, {}, false);
    EXPECT_EQ(statusInBody(r), "404");
    // A missing bucket differs from a missing object only by its code, NoSuchBucket instead of
    // NoSuchKey.
    EXPECT_EQ(r.json().toObject().value("code").toString(), "NoSuchBucket");
}

TEST_F(StorageWire, CreateRefusesAnExistingObjectAndReplaceNeedsOne) {
    const QString path = "/storage/v1/object/course_pdfs/notes.pdf";
    ASSERT_EQ(httpCall("POST", path, "one", upload(ada->accessToken, "application/pdf")).status, 200);
    // A second POST without upsert meets an existing name. It gets 409 in the body with error
    // Duplicate, and the stored bytes stay one.
    HttpReply r = httpCall("POST", path, "two", upload(ada->accessToken, "application/pdf"));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(statusInBody(r), "409");
    EXPECT_EQ(r.json().toObject().value("error").toString(), "Duplicate");
    EXPECT_EQ(httpCall("GET", "/storage/v1/object/public/course_pdfs/notes.pdf", {}, {}, false).body, "one");

    // PUT is the replace route: it overwrites an existing object and answers 404 in the body for
    // an absent one.
    ASSERT_EQ(httpCall("PUT", path, "three", upload(ada->accessToken, "application/pdf")).status, 200);
    EXPECT_EQ(httpCall("GET", "/storage/v1/object/public/course_pdfs/notes.pdf", {}, {}, false).body, "three");
    r = httpCall("PUT", "/storage/v1/object/course_pdfs/absent.pdf", "x", upload(ada->accessToken, "application/pdf"));
    EXPECT_EQ(statusInBody(r), "404");
    // One row is left after the create, the refused create and the replace, so the replace updates
    // the object in place.
    EXPECT_EQ(objectCount("name = 'notes.pdf'"), 1);
}

TEST_F(StorageWire, WritePoliciesKeepUsersToTheirOwnObjects) {
    const QString adaAvatar = "/storage/v1/object/avatar/" + ada->id + ".png";
    // With upsert on, Ada may write her own avatar twice; the second write replaces the first, as
    // the later read of ada2 confirms.
    ASSERT_EQ(httpCall("POST", adaAvatar, "ada", upload(ada->accessToken, "image/png", true)).status, 200);
    ASSERT_EQ(httpCall("POST", adaAvatar, "ada2", upload(ada->accessToken, "image/png", true)).status, 200);
    ASSERT_EQ(httpCall("POST", "/storage/v1/object/course_images/shared.jpg", "ada",
                       upload(ada->accessToken, "image/jpeg")).status, 200);

    struct Case {
        const char* what;
        QByteArray method;
        QString path;
        QString token;
        bool upsert;
    };
    const QString anon = LocalBackend::instance().anonKey();
    // Each row is a write the policies must refuse. Some use another user's name or folder, and
    // one puts a folder inside avatar. Others replace another owner's object, write with the anon
    // key, or upload a product image as a user who is not a seller.
    const QList<Case> refused = {
        {"bob replaces ada's avatar", "POST", adaAvatar, bob->accessToken, true},
        {"bob updates ada's avatar", "PUT", adaAvatar, bob->accessToken, false},
        {"bob names an avatar after ada", "POST", "/storage/v1/object/avatar/" + ada->id + ".jpg", bob->accessToken, true},
        {"avatar inside a folder", "POST", "/storage/v1/object/avatar/" + bob->id + "/x.png", bob->accessToken, true},
        {"bob posts into ada's feed folder", "POST", "/storage/v1/object/images/" + ada->id + "/posts/1.jpg", bob->accessToken, false},
        {"bob replaces ada's course image", "POST", "/storage/v1/object/course_images/shared.jpg", bob->accessToken, true},
        {"bob updates ada's course image", "PUT", "/storage/v1/object/course_images/shared.jpg", bob->accessToken, false},
        {"anon uploads a course image", "POST", "/storage/v1/object/course_images/anon.jpg", anon, false},
        {"anon uploads a product image", "POST", "/storage/v1/object/product-images/products/1_0.jpg", anon, false},
        {"a non-seller uploads a product image", "POST", "/storage/v1/object/product-images/products/2_0.jpg", bob->accessToken, false},
        {"anon uploads an avatar", "POST", "/storage/v1/object/avatar/x.png", anon, true},
    };
    for (const Case& c : refused) {
        const HttpReply r = httpCall(c.method, c.path, "evil", upload(c.token, "image/png", c.upsert));
        EXPECT_EQ(r.status, 400) << c.what;
        const QString real = statusInBody(r);
        // Either 403 or 404 is accepted inside the 400.
        EXPECT_TRUE(real == "403" || real == "404") << c.what << ": " << r.body.constData();
    }
    EXPECT_EQ(httpCall("GET", "/storage/v1/object/public/avatar/" + ada->id + ".png", {}, {}, false).body, "ada2");
    EXPECT_EQ(httpCall("GET", "/storage/v1/object/public/course_images/shared.jpg", {}, {}, false).body, "ada");
    // is distinct from also counts rows with a null owner, so an anonymous write that got through
    // would show here. The check relies on earlier tests in the suite having uploaded only as Ada.
    EXPECT_EQ(objectCount("owner is distinct from '" + ada->id + "'"), 0);

    const HttpReply denied = httpCall("POST", "/storage/v1/object/course_images/anon.jpg", "x", upload(anon));
    EXPECT_EQ(denied.body, R"({"statusCode":"403","code":"AccessDenied","error":"Unauthorized",)"
                           R"("message":"new row violates row-level security policy"})");

    // What the application's own uploads do is allowed (product pictures: to sellers).
    LocalBackend::instance().sql("update public.users set role = 'employer' where id = '" + bob->id + "'");
    // Bob's role is changed with SQL before these uploads so that the product-images row counts as
    // a seller's upload; the new role stays for the rest of the suite.
    const QList<std::pair<QString, QByteArray>> allowed = {
        {"/storage/v1/object/avatar/" + bob->id + ".jpg", "image/jpeg"},
        {"/storage/v1/object/images/" + bob->id + "/posts/1700000000000.jpg", "image/jpeg"},
        {"/storage/v1/object/videos/" + bob->id + "/videos/1700000000000.mp4", "video/mp4"},
        {"/storage/v1/object/course_videos/3f1c0c52-8e2a-4d7b-9a51-6c1f2f7d9b10.mp4", "video/mp4"},
        {"/storage/v1/object/course_pdfs/3f1c0c52-8e2a-4d7b-9a51-6c1f2f7d9b10.pdf", "application/pdf"},
        {"/storage/v1/object/product-images/products/1700000000000_0.jpg", "image/jpeg"},
    };
    // Upsert is set only for the avatar path; every other upload must succeed as a plain create.
    for (const auto& [path, type] : allowed)
        EXPECT_EQ(httpCall("POST", path, "bob", upload(bob->accessToken, type, path.contains("avatar"))).status, 200)
            << path.toStdString();
}

TEST_F(StorageWire, ListSignAndDeleteAreTheirOwnRoutesNeverUploads) {
    const QString service = LocalBackend::instance().serviceRoleKey();
    // Each object's body is its own name, so a download shows which object was served.
    for (const char* name : {"docs/a.pdf", "docs/b.pdf", "docs/deep/c.pdf", "top.pdf"})
        ASSERT_EQ(httpCall("POST", QStringLiteral("/storage/v1/object/course_pdfs/") + name, name,
                           upload(ada->accessToken, "application/pdf"))
                      .status,
                  200);
    // The count is taken after the uploads, and the deletions below are checked against it,
    // whatever earlier tests left behind.
    const int before = objectCount();

    // One level of a folder: its objects and its subfolders.
    const HttpReply listed = httpCall("POST", "/storage/v1/object/list/course_pdfs",
                                      R"({"prefix":"docs","limit":10,"offset":0,"sortBy":{"column":"name","order":"asc"}})",
                                      bearer(ada->accessToken));
    ASSERT_EQ(listed.status, 200) << listed.body.constData();
    const QJsonArray entries = listed.json().toArray();
    QStringList names;
    for (const QJsonValue& e : entries)
        names.append(e["name"].toString() + (e["id"].isNull() ? "/" : ""));
    // The listing covers one level under docs: deep/c.pdf appears only as the folder deep, and
    // top.pdf, which is outside the prefix, is absent.
    EXPECT_EQ(names, (QStringList{"a.pdf", "b.pdf", "deep/"}));
    EXPECT_EQ(entries[0]["metadata"]["mimetype"].toString(), "application/pdf");

    // A signed link serves the object without key or token, and only that object.
    const HttpReply signedUrl = httpCall("POST", "/storage/v1/object/sign/course_pdfs/docs/a.pdf", R"({"expiresIn":60})",
                                         bearer(ada->accessToken));
    ASSERT_EQ(signedUrl.status, 200) << signedUrl.body.constData();
    // signedURL is relative to /storage/v1, so the reads below prefix it.
    const QString link = signedUrl.json()["signedURL"].toString();
    EXPECT_TRUE(link.startsWith("/object/sign/course_pdfs/docs/a.pdf?token=")) << link.toStdString();
    EXPECT_EQ(httpCall("GET", "/storage/v1" + link, {}, {}, false).body, "docs/a.pdf");
    QString other = link;
    // Keeping the token but swapping in b.pdf must fail, because the token covers only a.pdf.
    other.replace("docs/a.pdf", "docs/b.pdf");
    EXPECT_EQ(statusInBody(httpCall("GET", "/storage/v1" + other, {}, {}, false)), "400");

    // Deletion follows the policies: members have no delete rule; the service role does.
    EXPECT_EQ(statusInBody(httpCall("DELETE", "/storage/v1/object/course_pdfs/top.pdf", {}, bearer(ada->accessToken))), "404");
    EXPECT_EQ(httpCall("DELETE", "/storage/v1/object/course_pdfs/top.pdf", {}, bearer(service)).status, 200);
    // Bulk delete takes object names in prefixes. A name that does not exist is skipped, and the
    // reply lists only what was removed.
    const HttpReply removed = httpCall("DELETE", "/storage/v1/object/course_pdfs",
                                       R"({"prefixes":["docs/a.pdf","docs/missing.pdf"]})", bearer(service));
    ASSERT_EQ(removed.status, 200) << removed.body.constData();
    EXPECT_EQ(removed.json().toArray().size(), 1);
    EXPECT_EQ(removed.json()[0]["name"].toString(), "docs/a.pdf");
    // Two objects are gone: top.pdf and docs/a.pdf.
    EXPECT_EQ(objectCount(), before - 2);
    EXPECT_EQ(httpCall("GET", "/storage/v1/object/public/course_pdfs/docs/a.pdf", {}, {}, false).status, 400);

    // What is not served says so, and nothing lands in a bucket called "move" or "list".
    const HttpReply moved = httpCall("POST", "/storage/v1/object/move", R"({"bucketId":"course_pdfs"})", bearer(service));
    EXPECT_EQ(moved.status, 501);
    EXPECT_EQ(moved.json()["code"].toString(), "NotSupported");
    // An upload aimed at list/x.png must be refused, not stored with list as its bucket.
    EXPECT_EQ(httpCall("POST", "/storage/v1/object/list/x.png", "bytes", upload(ada->accessToken)).status, 400);
    EXPECT_EQ(objectCount("bucket_id in ('list', 'sign', 'move')"), 0);
}

TEST_F(StorageWire, TokensAreChecked) {
    const QString path = "/storage/v1/object/course_images/t.jpg";
    // With no token at all, the reply is 400 both on the wire and in the body.
    HttpReply r = httpCall("POST", path, "x", {{"Content-Type", "image/jpeg"}}, false);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(statusInBody(r), "400");
    // The token with its last three characters replaced by abc fails its check: 403 with error
    // Unauthorized.
    r = httpCall("POST", path, "x", upload(ada->accessToken.chopped(3) + "abc"));
    EXPECT_EQ(statusInBody(r), "403");
    EXPECT_EQ(r.json().toObject().value("error").toString(), "Unauthorized");
    // Neither attempt stored anything.
    EXPECT_EQ(objectCount("name = 't.jpg'"), 0);
}

} // namespace

namespace {

// Each bucket takes only its own kind of file: no page, script or SVG gets
// stored under the API's address.
TEST_F(StorageWire, BucketsTakeOnlyTheirKindOfFile) {
    // Every body is a script, so only the declared content type decides the outcome; stored marks
    // whether the bucket accepts that type. image/jpeg; charset=binary and IMAGE/PNG must be
    // accepted, so a type with parameters or in upper case counts as its base type.
    struct Case {
        QString path;
        QByteArray type;
        bool stored;
    } cases[] = {
        {"avatar/" + ada->id + ".png", "image/png", true},
        {"avatar/" + ada->id + ".png.html", "text/html", false},
        {"avatar/" + ada->id + ".svg", "image/svg+xml", false},
        {"avatar/" + ada->id + ".bin", "application/octet-stream", false},
        {"images/" + ada->id + "/posts/1.jpg", "image/jpeg; charset=binary", true},
        {"images/" + ada->id + "/posts/2.js", "text/javascript", false},
        {"videos/" + ada->id + "/videos/1.webm", "video/webm", true},
        {"videos/" + ada->id + "/videos/2.html", "text/html", false},
        {"course_pdfs/guide.pdf", "application/pdf", true},
        {"course_pdfs/guide.xhtml", "application/xhtml+xml", false},
        {"course_images/cover.PNG", "IMAGE/PNG", true},
        {"product-images/products/1_0.html", "text/html", false},
    };
    for (const Case& c : cases) {
        // Upsert is on so that objects left by earlier tests, such as Ada's png avatar, are
        // replaced rather than refused as duplicates.
        const HttpReply r = httpCall("POST", "/storage/v1/object/" + c.path, "<script>alert(1)</script>",
                                     upload(ada->accessToken, c.type, true));
        if (c.stored) {
            EXPECT_EQ(r.status, 200) << c.path.toStdString() << ": " << r.body.constData();
        } else {
            // A refused type gets 415 in the body with error invalid_mime_type.
            EXPECT_EQ(statusInBody(r), "415") << c.path.toStdString() << ": " << r.body.constData();
            EXPECT_EQ(r.json().toObject().value("error").toString(), "invalid_mime_type");
        }
    }
    // like '%html' also matches guide.xhtml; none of the refused names may be present in storage.
    EXPECT_EQ(objectCount("name like '%html' or name like '%.js' or name like '%.svg' or name like '%.bin'"), 0);
}

// An object stored before the buckets had their types (or by the service)
// is never rendered by a browser: an attachment, and no sniffing.
TEST_F(StorageWire, ObjectsBrowsersCouldRunAreSentAsAttachmentsAndNothingIsSniffed) {
    const QString page = "avatar/" + ada->id + ".png.html";
    // The avatar bucket's type list is lifted only for this upload, so that an HTML object exists
    // to be served.
    LocalBackend::instance().sql("update storage.buckets set allowed_mime_types = null where id = 'avatar'");
    const HttpReply stored = httpCall("POST", "/storage/v1/object/" + page, "<script>alert(1)</script>",
                                      upload(ada->accessToken, "text/html", true));
    // The list is set back, copied from the images bucket, before the ASSERT below; a failed
    // upload therefore cannot leave avatar open for the tests that follow.
    LocalBackend::instance().sql(
        "update storage.buckets set allowed_mime_types = (select allowed_mime_types from storage.buckets "
        "where id = 'images') where id = 'avatar'");
    ASSERT_EQ(stored.status, 200) << stored.body.constData();
    ASSERT_EQ(httpCall("POST", "/storage/v1/object/avatar/" + ada->id + ".jpg", "jpeg bytes",
                       upload(ada->accessToken, "image/jpeg", true)).status, 200);

    HttpReply r = httpCall("GET", "/storage/v1/object/public/" + page, {}, {}, false);
    ASSERT_EQ(r.status, 200);
    // The HTML object goes out as an attachment whose filename is its object name, in quotes.
    EXPECT_EQ(r.header("Content-Disposition"), "attachment; filename=\"" + ada->id.toUtf8() + ".png.html\"");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");

    r = httpCall("GET", "/storage/v1/object/public/avatar/" + ada->id + ".jpg", {}, {}, false);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.header("Content-Disposition").isEmpty()) << "pictures are shown in place";
    // nosniff is sent for pictures too, even though they are shown in place.
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");

    // Every other answer too: REST, errors, auth, not found.
    for (const HttpReply& other : {httpCall("GET", "/rest/v1/posts?select=post_id"),
                                   httpCall("GET", "/rest/v1/no_such_table"),
                                   httpCall("GET", "/auth/v1/user"),
                                   httpCall("GET", "/storage/v1/object/public/avatar/missing.png", {}, {}, false),
                                   rawCall("GET", "/nowhere")})
        EXPECT_EQ(other.header("X-Content-Type-Options"), "nosniff") << other.status;
}

} // namespace
