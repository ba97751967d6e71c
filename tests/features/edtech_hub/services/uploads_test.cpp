// Course image and video uploads against the local backend's storage, with
// generated files handed over by the picker seam.
#include "edtech_fixture.h"

#include "platform/base/console.h"
#include "platform/ui/media_picker.h"

#include <QFile>
#include <QImage>
#include <QNetworkReply>

using namespace edtech_testing;

namespace {

// Writes a short text and then resizes the file to exactly size bytes. The contents are not real
// media, so the tests below show uploads are judged by size and extension; "exact.jpg" is stored
// as image/jpeg.
QString sizedFile(const QTemporaryDir& dir, const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really media");
    EXPECT_TRUE(file.resize(size));
    return path;
}

// Hands back `files` for every pick.
void pickReturns(QStringList files) {
    // The pick kind and parent are ignored, so image and video picks both get files; an empty list
    // stands for a cancelled pick.
    ui::setPickSource([files](ui::PickKind, QWidget*) -> QCoro::Task<QStringList> { co_return files; });
}

// Returns the AppException text, or a fixed marker when the task succeeds, so EXPECT_EQ prints the
// actual failure. Other exception types propagate to the test.
QString failureOf(QCoro::Task<std::optional<QString>>&& task) {
    try {
        runTask(std::move(task));
    } catch (const base::AppException& e) {
        return e.toString();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// Every upload test runs as a creator signed up with the employer role, one of the roles that may
// create courses.
class Uploads : public EdtechBackendTest {
protected:
    void SetUp() override {
        EdtechBackendTest::SetUp();
        signUp("creator@example.org", "employer");
    }
    void TearDown() override {
        // The pick source is cleared before the base teardown, so a captured list cannot answer
        // picks in a later test.
        ui::setPickSource({});
        EdtechBackendTest::TearDown();
    }
    // Returns the stored object's size and mime type as one string, for example "5242880
    // image/jpeg".
    QString objectSize(const QString& bucket, const QString& name) {
        return backend().sql(QStringLiteral("select (metadata->>'size') || ' ' || (metadata->>'mimetype') from storage.objects "
                                            "where bucket_id = '%1' and name = '%2'").arg(bucket, name));
    }
};

// A 1600x1200 PNG is picked and must come back as a public URL to a JPEG, stored under a name made
// of a 36-character id plus ".jpg", 40 characters in all.
TEST_F(Uploads, PicturePickedScaledAndStoredAsJpeg) {
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString png = dir.filePath("board.png");
    ASSERT_TRUE(picture.save(png));
    pickReturns({png});
    const auto url = runTask(service.uploadCourseImage());
    ASSERT_TRUE(url);
    const QString name = url->section('/', -1);
    EXPECT_TRUE(url->startsWith(backend().url() + "/storage/v1/object/public/course_images/"));
    EXPECT_TRUE(name.endsWith(".jpg"));
    EXPECT_EQ(name.size(), 36 + 4);
    EXPECT_TRUE(objectSize("course_images", name).endsWith(" image/jpeg"));
    // The stored picture is the scaled copy.
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(*url)));
    ASSERT_TRUE(testing_support::waitUntil([&] { return reply->isFinished(); }));
    const QImage stored = QImage::fromData(reply->readAll());
    reply->deleteLater();
    // Half of 1600x1200 is 800x600, so the upload scaled the picture down and kept its 4:3 shape.
    EXPECT_EQ(stored.size(), QSize(800, 600));

    // An empty pick gives nullopt for both images and videos, with no error and no request sent.
    pickReturns({});
    const int before = requestsSent();
    EXPECT_EQ(runTask(service.uploadCourseImage()), std::nullopt) << "nothing picked is no failure";
    EXPECT_EQ(runTask(service.uploadCourseVideo()), std::nullopt);
    EXPECT_EQ(requestsSent(), before);
}

// kMaxImageBytes itself is accepted, stored as 5242880 bytes (5 * 1024 * 1024). One byte more is
// refused before any request, and a missing path fails with its name in the message.
TEST_F(Uploads, ImageSizeLimitIsInclusive) {
    const QString exact = sizedFile(dir, "exact.jpg", edtech::SupabaseService::kMaxImageBytes);
    const QString url = runTask(service.uploadImageFile(exact));
    EXPECT_EQ(objectSize("course_images", url.section('/', -1)), "5242880 image/jpeg");

    const QString over = sizedFile(dir, "over.jpg", edtech::SupabaseService::kMaxImageBytes + 1);
    const int before = requestsSent();
    base::ConsoleCapture console;
    try {
        runTask(service.uploadImageFile(over));
        ADD_FAILURE() << "no error";
    } catch (const base::AppException& e) {
        EXPECT_EQ(e.message(), "Failed to upload image: Exception: Image size should be less than 5MB");
    }
    EXPECT_EQ(console.count("Error uploading image: Exception: Image size should be less than 5MB"), 1);
    EXPECT_EQ(requestsSent(), before);
    try {
        runTask(service.uploadImageFile(dir.filePath("gone.jpg")));
        ADD_FAILURE() << "no error";
    } catch (const base::AppException& e) {
        EXPECT_EQ(e.message(), "Failed to upload image: Exception: File not found: " + dir.filePath("gone.jpg"));
    }
}

// kMaxVideoBytes is accepted and stored as 104857600 bytes (100 * 1024 * 1024). The result is the
// bare object name, a 36-character id plus ".mp4", not a URL.
TEST_F(Uploads, VideoSizeLimitIsInclusiveAndTheBareNameComesBack) {
    pickReturns({sizedFile(dir, "exact.mp4", edtech::SupabaseService::kMaxVideoBytes)});
    const auto name = runTask(service.uploadCourseVideo());
    ASSERT_TRUE(name);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f-]{36}\\.mp4$").match(*name).hasMatch()) << name->toStdString();
    EXPECT_EQ(objectSize("course_videos", *name), "104857600 video/mp4");

    // One byte over the video limit is refused locally, so no request is sent.
    pickReturns({sizedFile(dir, "over.mp4", edtech::SupabaseService::kMaxVideoBytes + 1)});
    const int before = requestsSent();
    EXPECT_EQ(failureOf(service.uploadCourseVideo()),
              "Exception: Failed to upload video: Exception: Video size should be less than 100MB");
    EXPECT_EQ(requestsSent(), before);

    // Signed out, the storage refuses the write and the error arrives wrapped.
    runTask(client().auth().signOut());
    pickReturns({sizedFile(dir, "small.mp4", 1000)});
    EXPECT_TRUE(failureOf(service.uploadCourseVideo()).startsWith("Exception: Failed to upload video: "));
}
