// File storage through our client against the local backend: uploads of
// bytes and of files (a large one streamed from disk), downloads, public
// addresses, the write policies and the errors callers see.
#include "backend/fixture/local_backend.h"

#include "platform/supabase/supabase_client.h"
#include "support/run_task.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using testing_support::LocalBackend;
using testing_support::runTask;

namespace {

// What a plain GET yields, compared byte for byte by the tests: the HTTP status (0 when the reply
// carries no HTTP status, since an empty attribute converts to 0), the body and the two response
// headers.
struct Fetched {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray cacheControl;
};

// A plain GET, as an image view or a player would fetch a public address.
Fetched fetch(const QString& url, const QByteArray& range = {}) {
    // Made on the first call and never deleted, so every fetch in the process shares one manager
    // instead of building one per request.
    static QNetworkAccessManager* manager = new QNetworkAccessManager();
    QNetworkRequest request{QUrl(url)};
    // An empty range sends no Range header and the whole object comes back; a value such as
    // "bytes=20000000-20000999" asks for just that slice.
    if (!range.isEmpty()) request.setRawHeader("Range", range);
    QNetworkReply* reply = manager->get(request);
    // The local event loop blocks until the reply's finished signal quits it, so the caller gets
    // the result synchronously; connecting before exec() cannot miss the signal because the reply
    // only progresses while a loop runs.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                reply->rawHeader("Content-Type"), reply->rawHeader("Cache-Control")};
    // Freed on a later pass of the event loop, after its status, body and headers have been copied
    // into out.
    reply->deleteLater();
    return out;
}

// Deterministic because of the fixed seed 42, so both the uploaded file and its expected copy
// match. fillRange writes size / 4 whole 32-bit words and the loop sets the 0 to 3 trailing bytes
// from their index: for 24 MiB + 13 = 25165837 bytes, 6291459 words cover 25165836 bytes and one
// trailing byte remains.
QByteArray randomBytes(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i) data[i] = char(i);
    return data;
}

// Runs `task` and returns the storage error it must fail with.
template <typename T>
supa::StorageException storageError(QCoro::Task<T>&& task) {
    // Any other exception type propagates out of the test unchanged.
    try {
        runTask(std::move(task));
    } catch (const supa::StorageException& e) {
        return e;
    }
    // Reached only when the task finished without throwing: the test is marked failed but
    // continues, and an exception with status 0 and empty fields is returned so the caller's own
    // checks fail too instead of crashing.
    ADD_FAILURE() << "expected a storage error";
    return supa::StorageException({}, 0);
}

// With upsert set, an upload to an existing path replaces the object; without it a second upload
// fails with 409, as in ErrorsCarryTheRealStatus.
supa::FileOptions upserting() {
    supa::FileOptions options;
    options.upsert = true;
    return options;
}

// The three accounts are made once in SetUpTestSuite and freed in TearDownTestSuite, so every test
// in the suite uses the same two signed-up users and one client that never signs in.
class StorageClient : public ::testing::Test {
protected:
    struct Account {
        std::unique_ptr<supa::SupabaseClient> client;
        QString id;
    };

    // Built fresh for each account so the three sessions live in separate client objects; session
    // persistence and automatic token refresh are both switched off for these test clients.
    static std::unique_ptr<supa::SupabaseClient> makeClient() {
        auto& backend = LocalBackend::instance();
        supa::ClientOptions o;
        o.url = backend.url();
        o.anonKey = backend.anonKey();
        o.persistSession = false;
        o.autoRefreshToken = false;
        return std::make_unique<supa::SupabaseClient>(o);
    }

    // The email appends 10 characters of a fresh UUID to the name, for example alice.<10
    // characters>@example.org, so repeated runs do not collide with earlier accounts. A sign-up
    // that returns no session throws, which fails the suite's setup; the stored user id is what
    // the storage paths below start with.
    static Account* signUp(const QString& name) {
        auto* a = new Account{makeClient(), {}};
        const QString email = name + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(10) +
                              QStringLiteral("@example.org");
        const supa::AuthResponse r = runTask(a->client->auth().signUp(email, QStringLiteral("Storage-pass 42!")));
        if (!r.session) throw std::runtime_error("sign-up returned no session");
        a->id = r.session->user.id;
        return a;
    }

    // resetData runs before any account is made, so data from earlier runs does not linger; anon
    // never signs up, so its requests go without a user session.
    static void SetUpTestSuite() {
        LocalBackend::instance().resetData();
        alice = signUp(QStringLiteral("alice"));
        bob = signUp(QStringLiteral("bob"));
        anon = new Account{makeClient(), {}};
    }
    static void TearDownTestSuite() {
        delete alice;
        delete bob;
        delete anon;
    }

    static inline Account* alice = nullptr;
    static inline Account* bob = nullptr;
    static inline Account* anon = nullptr;
};

TEST_F(StorageClient, BytesRoundTripThroughPublicUrlAndDownload) {
    // 768 bytes covering every byte value three times, so any text conversion or truncation on the
    // way would change the body.
    QByteArray data(256 * 3, '\0');
    for (int i = 0; i < data.size(); ++i) data[i] = char(i);
    const QString path = alice->id + QStringLiteral("/posts/1700000000000.png");
    // Alice writes under a folder named by her own id; the returned path is relative to the bucket
    // and fullPath adds the bucket name in front.
    const supa::UploadResponse r = runTask(alice->client->storage().from(QStringLiteral("images")).uploadBinary(path, data));
    EXPECT_EQ(r.path, path);
    EXPECT_EQ(r.fullPath, QStringLiteral("images/") + path);
    EXPECT_FALSE(r.id.isEmpty());

    // The public address is composed without a request: base URL, then /storage/v1/object/public/,
    // then bucket and path.
    const QString url = alice->client->storage().from(QStringLiteral("images")).getPublicUrl(path);
    EXPECT_EQ(url, LocalBackend::instance().url() + QStringLiteral("/storage/v1/object/public/images/") + path);
    const Fetched got = fetch(url);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, data);
    EXPECT_EQ(got.contentType, "image/png"); // guessed from the name
    EXPECT_EQ(got.cacheControl, "max-age=3600");
    // Bob can download Alice's object, so reading from images is not limited to its owner.
    EXPECT_EQ(runTask(bob->client->storage().from(QStringLiteral("images")).download(path)), data);

    // Given options travel as given.
    supa::FileOptions options;
    options.contentType = QStringLiteral("image/webp");
    // A cacheControl of "60" comes back as max-age=60; without it the header is max-age=3600, as
    // checked above.
    options.cacheControl = QStringLiteral("60");
    const QString other = alice->id + QStringLiteral("/posts/picture");
    // The name has no extension, so the image/webp type checked below can only come from the
    // options.
    runTask(alice->client->storage().from(QStringLiteral("images")).uploadBinary(other, "webp", options));
    const Fetched picture = fetch(alice->client->storage().from(QStringLiteral("images")).getPublicUrl(other));
    EXPECT_EQ(picture.contentType, "image/webp");
    EXPECT_EQ(picture.cacheControl, "max-age=60");
}

TEST_F(StorageClient, LargeFileStreamsFromDiskAndPlaysByRange) {
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("lesson.mp4"));
    const QByteArray data = randomBytes(24 * 1024 * 1024 + 13);
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4");
    auto bucket = alice->client->storage().from(QStringLiteral("course_videos"));
    // Uploaded by file path rather than from memory, with a 120-second limit on runTask for the 24
    // MiB body.
    runTask(bucket.upload(name, local), std::chrono::seconds(120));

    const QString url = bucket.getPublicUrl(name);
    const Fetched whole = fetch(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.contentType, "video/mp4");
    // EXPECT_TRUE with == instead of EXPECT_EQ, so a mismatch prints only the two sizes rather
    // than megabytes of bytes.
    EXPECT_TRUE(whole.body == data) << "sizes " << whole.body.size() << " / " << data.size();
    // An inclusive range of 1000 bytes from offset 20000000, as a player seeking into the video
    // would ask; 206 is the partial-content status.
    const Fetched part = fetch(url, "bytes=20000000-20000999");
    EXPECT_EQ(part.status, 206);
    EXPECT_TRUE(part.body == data.mid(20000000, 1000));

    // A file that cannot be read fails before anything is sent.
    EXPECT_THROW(runTask(bucket.upload(QStringLiteral("x.mp4"), dir.filePath(QStringLiteral("missing.mp4")))),
                 supa::SupabaseException);
}

// Alice may replace her own avatar with upsert, while Bob's upsert to her name is refused by the
// row-level security policy and her second upload is what stays readable.
TEST_F(StorageClient, AvatarBelongsToItsUser) {
    auto avatars = [](Account* a) { return a->client->storage().from(QStringLiteral("avatar")); };
    const QString name = alice->id + QStringLiteral(".jpg");
    runTask(avatars(alice).uploadBinary(name, "first", upserting()));
    runTask(avatars(alice).uploadBinary(name, "second", upserting())); // her own: replaced

    const supa::StorageException e = storageError(avatars(bob).uploadBinary(name, "bob's", upserting()));
    EXPECT_EQ(e.status(), 403);
    EXPECT_EQ(e.code(), QStringLiteral("AccessDenied"));
    EXPECT_EQ(e.message(), QStringLiteral("new row violates row-level security policy"));
    EXPECT_EQ(fetch(avatars(alice).getPublicUrl(name)).body, "second");

    // Without a session, writing is refused with 403 both in avatar and in course_images, even
    // without upsert.
    EXPECT_EQ(storageError(avatars(anon).uploadBinary(QStringLiteral("x.jpg"), "anon", upserting())).status(), 403);
    EXPECT_EQ(storageError(anon->client->storage().from(QStringLiteral("course_images")).uploadBinary(QStringLiteral("a.jpg"), "anon")).status(), 403);
}

TEST_F(StorageClient, ErrorsCarryTheRealStatus) {
    auto pdfs = alice->client->storage().from(QStringLiteral("course_pdfs"));
    runTask(pdfs.uploadBinary(QStringLiteral("dup.pdf"), "one"));
    // The second plain upload to dup.pdf fails with 409 and the first body, "one", is kept.
    supa::StorageException e = storageError(pdfs.uploadBinary(QStringLiteral("dup.pdf"), "two"));
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.error(), QStringLiteral("Duplicate"));
    EXPECT_EQ(runTask(pdfs.download(QStringLiteral("dup.pdf"))), "one");

    // A missing object gives 404 with code NoSuchKey, and an upload into a bucket that does not
    // exist also gives 404.
    e = storageError(pdfs.download(QStringLiteral("missing.pdf")));
    EXPECT_EQ(e.status(), 404);
    EXPECT_EQ(e.code(), QStringLiteral("NoSuchKey"));
    EXPECT_EQ(e.message(), QStringLiteral("Object not found"));
    EXPECT_EQ(storageError(alice->client->storage().from(QStringLiteral("nope")).uploadBinary(QStringLiteral("a.txt"), "x")).status(), 404);

    // Names that would leave the bucket never reach another object.
    for (const QString& path : {QStringLiteral("../avatar/x.jpg"), QStringLiteral("a/../../x.pdf"), QStringLiteral(".."),
                                QStringLiteral("%2e%2e/x.pdf"), QStringLiteral("a\\..\\x.pdf"), QStringLiteral("a\nb.pdf"),
                                QStringLiteral("")}) {
        // Each name, including the empty one, a backslash path and a percent-encoded "..", must be
        // refused with 400 and code InvalidKey.
        e = storageError(pdfs.uploadBinary(path, "x"));
        EXPECT_EQ(e.status(), 400) << path.toStdString();
        EXPECT_EQ(e.code(), QStringLiteral("InvalidKey")) << path.toStdString();
    }
    // Counts objects outside course_pdfs whose name contains an x; 0 shows none of the refused
    // names were written into another bucket.
    EXPECT_EQ(LocalBackend::instance().sql(QStringLiteral("select count(*) from storage.objects where bucket_id <> 'course_pdfs' and name like '%x%'")), QStringLiteral("0"));
}

// getPublicUrl needs no network, so a client pointed at a made-up project address is enough; the
// base's trailing slash does not double up in the result.
TEST(StorageAddresses, PublicUrlEncodesEachSegment) {
    supa::ClientOptions o;
    o.url = QStringLiteral("https://ref.example.co/");
    o.anonKey = QStringLiteral("k");
    o.persistSession = false;
    supa::SupabaseClient client(o);
    const QString base = QStringLiteral("https://ref.example.co/storage/v1/object/public/");
    struct Case {
        QString bucket;
        QString path;
        QString expected;
    };
    // Empty segments and leading or trailing slashes are dropped; space, ?, # and % are
    // percent-encoded; non-ASCII letters become their UTF-8 bytes, e.g. ü as %C3%BC; and + & = @ :
    // ; , ! stay as written.
    const QList<Case> cases = {
        {"avatar", "0b2f.jpg", "avatar/0b2f.jpg"},
        {"course_videos", "/a//b/c.mp4/", "course_videos/a/b/c.mp4"},
        {"product-images", "products/1_0.jpg", "product-images/products/1_0.jpg"},
        {"images", "my pic (1).png", "images/my%20pic%20(1).png"},
        {"images", "q?x#y%z.png", "images/q%3Fx%23y%25z.png"},
        {"images", "ünï.png", "images/%C3%BCn%C3%AF.png"},
        {"images", "a+b&c=d@e:f;g,h!.png", "images/a+b&c=d@e:f;g,h!.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client.storage().from(c.bucket).getPublicUrl(c.path), base + c.expected) << c.path.toStdString();
}

// A statusCode in the JSON body, as a string or a number, wins over the HTTP status: a 400 reply
// whose body says "404" gives 404. Without one the HTTP status is kept (413), a body that is not
// JSON gives a generic message naming the HTTP status (502), and code is empty where the body has
// none.
TEST(StorageErrors, BodyShapesGiveTheRealStatus) {
    struct Case {
        int http;
        QByteArray body;
        int status;
        QString message;
        QString code;
    };
    const QList<Case> cases = {
        {400, R"({"statusCode":"404","code":"NoSuchKey","error":"not_found","message":"Object not found"})", 404, "Object not found", "NoSuchKey"},
        {400, R"({"statusCode":"409","error":"Duplicate","message":"The resource already exists"})", 409, "The resource already exists", ""},
        {404, R"({"statusCode":404,"error":"Not Found","message":"Route GET:/x not found"})", 404, "Route GET:/x not found", ""},
        {413, R"({"message":"Payload Too Large"})", 413, "Payload Too Large", ""},
        {502, "<html>bad gateway</html>", 502, "Storage request failed with HTTP status 502", ""},
    };
    for (const Case& c : cases) {
        const supa::StorageException e = supa::detail::parseStorageError(c.http, c.body);
        EXPECT_EQ(e.status(), c.status) << c.body.constData();
        EXPECT_EQ(e.message(), c.message) << c.body.constData();
        EXPECT_EQ(e.code(), c.code) << c.body.constData();
    }
}

} // namespace
