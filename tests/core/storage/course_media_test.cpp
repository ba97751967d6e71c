/*
 * Tests offline storage of course media through the IsarService singleton and
 * CourseDownloadService against a local FileServer whose path picks the answer. Judging by the
 * expected messages, /file serves generated bytes of the requested size, /missing answers 404,
 * /short stops at half the body, and /nolength sends no declared length. Each test gets a fresh
 * temporary documents directory and an initialized store, and open() can run again over the same
 * directory to act as an application restart. Tests compare saved bytes with generatedBody and
 * check the files under downloads, record counts, console lines and how many requests the server
 * saw.
 */
#include "core/storage/course_download_service.h"
#include "core/storage/isar_service.h"

#include "file_server.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

using namespace storage;
using testing_support::FileServer;
using testing_support::generatedBody;
using testing_support::runTask;

namespace {

constexpr const char* kCourse = "c0ffee00-0000-4000-8000-000000000001";

class CourseMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        open();
    }
    void TearDown() override {
        IsarService::resetForTests();
        // Clears the directory override so the store does not keep pointing at the temporary
        // directory, which is removed with the fixture.
        IsarService::setDocumentsDirectoryForTests(QString());
    }
    void open() {
        // Resetting before pointing at the directory gives a new store instance, so reopening
        // reads only what was persisted on disk.
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(dir.path());
        runTask(store().initialize());
    }
    static IsarService& store() { return IsarService::instance(); }

    // Every file under the downloads folder (temporary ones included).
    QStringList downloadedFiles() const {
        QStringList files;
        QDirIterator it(dir.path() + "/downloads", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    }
    // Counts every stored record of collection T, which lets tests prove that nothing was left
    // behind.
    template <class T> std::size_t records() { return store().isar().collection<T>().count(); }

    static QByteArray contents(const QString& path) {
        QFile f(path);
        // A missing or unreadable file yields an empty array, so a byte comparison fails instead
        // of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    FileServer server;
};

// An undefined video or pdfs value leaves its key out entirely, while Null or an empty string is
// stored as given, so tests can cover absent, null and empty fields separately.
QJsonObject topicItem(const QString& id, const QString& title, const QJsonValue& video, const QJsonValue& pdfs) {
    QJsonObject topic{{"id", id}, {"title", title}};
    if (!video.isUndefined()) topic["video_url"] = video;
    if (!pdfs.isUndefined()) topic["pdf_urls"] = pdfs;
    return topic;
}

} // namespace

TEST_F(CourseMediaTest, ACourseDownloadsResolvesLocallySurvivesARestartAndIsDeletedWithItsFiles) {
    const QString image = server.url("/file/cover.jpg?size=5000");
    const QString intro = server.url("/file/intro.mp4?size=600000");
    const QString video1 = server.url("/file/t1.mp4?size=400000");
    const QString video2 = server.url("/file/t2.mp4?size=300000");
    const QString pdf1 = server.url("/file/t1.pdf?size=20000");
    const QString pdf2 = server.url("/file/t2.pdf?size=30000");
    // Together with the introduction video this gives five counted items (three videos and two
    // PDFs); the cover image is not among them, as the 5/5 console line shows.
    const QJsonArray topics{topicItem("11", "Wheels", video1, QJsonArray{pdf1}),
                            topicItem("12", "Sensors", video2, QJsonArray{pdf2})};

    CourseDownloadService service;
    QList<double> progress;
    QObject::connect(&service, &CourseDownloadService::changed, [&] {
        if (auto p = service.progressOf(kCourse)) progress << *p;
    });
    base::ConsoleCapture console;
    EXPECT_TRUE(runTask(service.downloadCourse(kCourse, "Robots", image, topics, intro)));
    EXPECT_TRUE(console.contains("✅ Course download completed: 5/5 items"));
    EXPECT_FALSE(service.isDownloading(kCourse));
    EXPECT_FALSE(service.progressOf(kCourse));

    // The introduction video's own fraction up to 1, then each item's share
    // on top of the items done: 1/5 .. 2/5, 3/5, 3/5 .. 4/5, 1.
    for (double p : progress) EXPECT_TRUE(std::isfinite(p) && p >= 0 && p <= 1) << p;
    // fall becomes the first index whose value is below the one before it, where the intro's own
    // fraction hands over to the overall fraction; for example [0.3, 0.7, 1.0, 0.2, 0.4, ...]
    // gives fall = 3.
    qsizetype fall = 1;
    while (fall < progress.size() && progress[fall] >= progress[fall - 1]) ++fall;
    ASSERT_LT(fall, progress.size()) << "the progress falls back when the topics are counted";
    const QList<double> introPart = progress.mid(0, fall);
    const QList<double> rest = progress.mid(fall);
    ASSERT_GT(introPart.size(), 2) << "the introduction video reports its progress as it arrives";
    EXPECT_LT(introPart.front(), 1.0);
    EXPECT_DOUBLE_EQ(introPart.back(), 1.0);
    // After the intro, one of five items is done (0.2) and the first topic video's share can add
    // at most another 0.2; the 1e-9 allows for rounding in 1/5.
    EXPECT_GE(rest.front(), 0.2 - 1e-9);
    EXPECT_LE(rest.front(), 0.4);
    EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end()));
    // Each completed item must land exactly on its multiple of 1/5.
    for (double step : {0.4, 0.6, 0.8, 1.0}) EXPECT_TRUE(rest.contains(step)) << step;
    EXPECT_DOUBLE_EQ(rest.back(), 1.0);

    // Run once now and once after a restart: every resource must resolve to a local file holding
    // exactly the generated bytes, and each video must live under downloads/videos.
    const auto resolveAll = [&] {
        EXPECT_TRUE(runTask(store().isCourseDownloaded(kCourse)));
        const QString localImage = runTask(store().getImageSource(image, kCourse));
        EXPECT_NE(localImage, image);
        EXPECT_EQ(contents(localImage), generatedBody(5000));
        for (const auto& [url, size] : {std::pair{intro, 600000}, {video1, 400000}, {video2, 300000}}) {
            const QString local = runTask(store().getVideoSource(url, kCourse));
            EXPECT_TRUE(local.startsWith(dir.path() + "/downloads/videos/")) << local.toStdString();
            EXPECT_EQ(contents(local), generatedBody(size));
        }
        EXPECT_EQ(contents(*runTask(store().downloadPdf(pdf2, "12", kCourse))), generatedBody(30000));
    };
    resolveAll();
    // Only the course download fetched t2.pdf; the later downloadPdf call found the saved copy and
    // made no request.
    EXPECT_EQ(server.requests("/file/t2.pdf"), 1) << "a saved PDF is reused";

    open();  // the application starts again
    resolveAll();
    // Image, intro, two topic videos and two PDFs; because downloadedFiles also lists hidden
    // files, no temporary file may remain.
    EXPECT_EQ(downloadedFiles().size(), 6);

    console.clear();
    runTask(service.deleteCourseDownload(kCourse));
    EXPECT_TRUE(downloadedFiles().isEmpty());
    EXPECT_EQ(records<DownloadedVideo>() + records<DownloadedPdf>() + records<DownloadedCourse>(), 0u);
    // Once the files and records are gone, every source falls back to the original network URL.
    EXPECT_EQ(runTask(store().getVideoSource(video1, kCourse)), video1);
    EXPECT_EQ(runTask(store().getImageSource(image, kCourse)), image);
    EXPECT_FALSE(runTask(store().isCourseDownloaded(kCourse)));
    // Three videos means the intro plus the two topic videos.
    EXPECT_TRUE(console.contains("📹 Found 3 videos to delete"));
    EXPECT_TRUE(console.contains("📄 Found 2 PDFs to delete"));
    EXPECT_TRUE(console.contains("✅ Course download deleted completely"));
}

TEST_F(CourseMediaTest, AFailedDownloadLeavesNothingBehindAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<std::optional<QString>>()> download;
        QString says;
    };
    // Covers an HTTP error, a truncated body, ids refused as path parts and a non-HTTP address for
    // each kind of media; each case must report the given console line.
    const std::vector<Case> cases = {
        {"video 404", [&] { return store().downloadVideo(server.url("/missing/v.mp4"), "t1", kCourse, {}); },
         "❌ Error downloading video: Exception: HTTP error 404"},
        {"video cut short", [&] { return store().downloadVideo(server.url("/short/v.mp4?size=400000"), "t1", kCourse, {}); },
         "❌ Error downloading video: Exception: Download cut short: 200000 of 400000 bytes received"},
        {"video hostile course id", [&] { return store().downloadVideo(server.url("/file/v.mp4?size=10"), "t1", "../../etc", {}); },
         "❌ Error downloading video: Exception: Refused course id \"../../etc\""},
        {"video hostile topic id", [&] { return store().downloadVideo(server.url("/file/w.mp4?size=10"), "a/b", kCourse, {}); },
         "❌ Error downloading video: Exception: Refused topic id \"a/b\""},
        {"video bad address", [&] { return store().downloadVideo("file:///etc/passwd", "t1", kCourse, {}); },
         "❌ Error downloading video: Exception: Invalid URL: file:///etc/passwd"},
        {"pdf 404", [&] { return store().downloadPdf(server.url("/missing/p.pdf"), "t1", kCourse); },
         "❌ PDF download failed: HTTP 404"},
        {"pdf cut short", [&] { return store().downloadPdf(server.url("/short/p.pdf?size=100000"), "t1", kCourse); },
         "❌ Error downloading PDF: Exception: Download cut short: 50000 of 100000 bytes received"},
        {"pdf hostile id", [&] { return store().downloadPdf(server.url("/file/p.pdf?size=10"), "..", kCourse); },
         "❌ Error downloading PDF: Exception: Refused topic id \"..\""},
        {"image 404", [&] { return store().downloadImage(server.url("/missing/i.jpg"), kCourse); }, "❌ HTTP error 404"},
        {"image cut short", [&] { return store().downloadImage(server.url("/short/i.jpg?size=100000"), kCourse); },
         "❌ Error downloading image: Exception: Download cut short: 50000 of 100000 bytes received"},
        {"image hostile id", [&] { return store().downloadImage(server.url("/file/i.jpg?size=10"), "x y"); },
         "❌ Error downloading image: Exception: Refused course id \"x y\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base::ConsoleCapture console;
        EXPECT_FALSE(runTask(c.download()));
        EXPECT_TRUE(console.contains(c.says)) << console.text().toStdString();
        // A failed download must remove its partial or temporary file and write no record.
        EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
        EXPECT_EQ(records<DownloadedVideo>() + records<DownloadedPdf>(), 0u);
    }
    // These four paths appear only in the refused-id cases, so the ids must be rejected before any
    // request is sent.
    EXPECT_EQ(server.requests("/file/v.mp4") + server.requests("/file/w.mp4") + server.requests("/file/p.pdf") +
                  server.requests("/file/i.jpg"),
              0)
        << "a refused id makes no request";
}

TEST_F(CourseMediaTest, ASavedVideoIsReusedAndAVanishedOneDownloadedAgain) {
    // /nolength sends the body without a declared length, so every progress call reports a total
    // of 0 and the saved record's fileSize is 0.
    const QString url = server.url("/nolength/v.mp4?size=200000");
    QList<std::pair<qint64, qint64>> calls;
    const auto onProgress = [&](qint64 received, qint64 total) { calls << std::pair{received, total}; };
    const auto first = runTask(store().downloadVideo(url, "t1", kCourse, onProgress));
    ASSERT_TRUE(first);
    EXPECT_EQ(contents(*first), generatedBody(200000));
    ASSERT_FALSE(calls.isEmpty());
    for (const auto& [received, total] : calls) EXPECT_EQ(total, 0);  // no declared length
    EXPECT_EQ(calls.back().first, 200000);
    EXPECT_EQ(store().isar().collection<DownloadedVideo>().find().front().fileSize, 0);

    // The saved copy is used again without a request. (The first download
    // may have been sent twice by the HTTP layer, which sends a GET again on
    // its own when the connection closes before the answer begins.)
    const int requested = server.requests("/nolength/v.mp4");
    ASSERT_GE(requested, 1);
    calls.clear();
    base::ConsoleCapture console;
    // Reuse is keyed by URL: a different topic and course get back the same saved path.
    EXPECT_EQ(runTask(store().downloadVideo(url, "t9", "other-course", onProgress)), first);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(server.requests("/nolength/v.mp4"), requested);

    // Deleting the file behind the record makes isVideoDownloaded false; the next download writes
    // a new path and replaces the record, so exactly one remains.
    QFile::remove(*first);
    EXPECT_FALSE(runTask(store().isVideoDownloaded(url)));
    const auto again = runTask(store().downloadVideo(url, "t1", kCourse, onProgress));
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *first);
    EXPECT_TRUE(console.contains("⚠️ Local video file missing, will re-download"));
    EXPECT_EQ(records<DownloadedVideo>(), 1u);
    EXPECT_TRUE(runTask(store().isVideoDownloaded(url)));
}

TEST_F(CourseMediaTest, ATopicVideoWithoutItsOwnCopyPlaysFromTheNetwork) {
    const QString intro = server.url("/file/intro.mp4?size=1000");
    CourseDownloadService service;
    // Only the introduction video is downloaded, so a topic video URL that was never saved
    // resolves to itself.
    EXPECT_TRUE(runTask(service.downloadCourse(kCourse, "Robots", server.url("/file/c.jpg?size=10"), {}, intro)));
    const QString topicVideo = server.url("/file/never.mp4?size=10");
    EXPECT_EQ(runTask(store().getVideoSource(topicVideo, kCourse)), topicVideo);
    EXPECT_NE(runTask(store().getVideoSource(intro, kCourse)), intro);
}

TEST_F(CourseMediaTest, APartialDownloadIsNotAvailableOffline) {
    CourseDownloadService service;
    // The PDF list mixes a 404 URL, an empty string and a null; since only two items are counted,
    // the empty and null entries are skipped, and the video succeeds while the 404 PDF fails,
    // giving 1/2.
    const QJsonArray topics{topicItem("1", "Ok", server.url("/file/ok.mp4?size=1000"),
                                      QJsonArray{server.url("/missing/gone.pdf"), "", QJsonValue::Null}),
                            topicItem("2", "No video", QJsonValue::Undefined, QJsonArray{})};
    base::ConsoleCapture console;
    // The cover image also answers 404, which leaves no local image path to store.
    EXPECT_FALSE(runTask(service.downloadCourse(kCourse, "Robots", server.url("/missing/c.jpg"), topics, std::nullopt)));
    EXPECT_TRUE(console.contains("⚠️ Course download incomplete: 1/2 items"));
    EXPECT_FALSE(runTask(store().isCourseDownloaded(kCourse)));
    EXPECT_FALSE(service.isDownloading(kCourse));
    EXPECT_TRUE(console.contains("⚠️ No local image path to save"));

    // Nothing to download at all: the image alone, and the course is complete.
    console.clear();
    // With no topics and an empty intro only the image is fetched, and the course still counts as
    // complete.
    EXPECT_TRUE(runTask(service.downloadCourse("course-2", "Empty", server.url("/file/e.jpg?size=10"), {}, QString())));
    EXPECT_TRUE(console.contains("ℹ️ No resources to download"));
    EXPECT_TRUE(runTask(store().isCourseDownloaded("course-2")));
    EXPECT_NE(runTask(store().getImageSource(server.url("/file/e.jpg?size=10"), "course-2")),
              server.url("/file/e.jpg?size=10"));
}

TEST_F(CourseMediaTest, OneRunPerCourseAndInstance) {
    CourseDownloadService service;
    // The task is kept rather than awaited; the call has already marked the course busy before
    // returning.
    auto first = service.downloadCourse(kCourse, "Robots", server.url("/file/c.jpg?size=10"), {},
                                        server.url("/file/i.mp4?size=300000"));
    EXPECT_TRUE(service.isDownloading(kCourse));
    base::ConsoleCapture console;
    // A second run for the same course on this instance is refused at once with a single console
    // line, while the first run still completes.
    EXPECT_FALSE(runTask(service.downloadCourse(kCourse, "Robots", QString(), {}, std::nullopt)));
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("⚠️ Course already downloading: ") + kCourse});
    EXPECT_TRUE(runTask(std::move(first)));
}

TEST_F(CourseMediaTest, WithoutTheDatabaseDownloadsReturnNoneAndSourcesTheNetwork) {
    // Resetting without initialize leaves the store with no database for the rest of the test.
    IsarService::resetForTests();
    const QString url = server.url("/file/v.mp4?size=10");
    EXPECT_FALSE(runTask(store().downloadVideo(url, "t", kCourse, {})));
    EXPECT_FALSE(runTask(store().downloadPdf(url, "t", kCourse)));
    EXPECT_EQ(runTask(store().getVideoSource(url, kCourse)), url);
    EXPECT_EQ(runTask(store().getImageSource(url, kCourse)), url);
    // Queries that need the database throw, whereas the download and source calls fail softly;
    // downloadCourse catches the error, reports it and clears its busy flag.
    EXPECT_THROW(runTask(store().isCourseDownloaded(kCourse)), base::AppException);
    EXPECT_THROW(runTask(store().deleteCourseDownload(kCourse)), base::AppException);
    CourseDownloadService service;
    base::ConsoleCapture console;
    EXPECT_FALSE(runTask(service.downloadCourse(kCourse, "Robots", url, {}, std::nullopt)));
    EXPECT_TRUE(console.contains("❌ Error downloading course: Exception: LocalDB not initialized"));
    EXPECT_FALSE(service.isDownloading(kCourse));
}

namespace {
// Reads the VmRSS line of /proc/self/status, in kB, and returns -1 when the file or line is
// absent; "VmRSS:    12345 kB" becomes 12345.
qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
} // namespace

// The body goes to the file as it arrives: resident memory stays flat while
// a 200 MB video downloads (the figure is printed; only the bound is checked).
TEST_F(CourseMediaTest, ALargeVideoStreamsToDiskInFlatMemory) {
    // 200 MiB, far more than the 64 MiB growth the test allows.
    constexpr qint64 size = 200LL * 1024 * 1024;
    const qint64 before = residentKiB();
    ASSERT_GT(before, 0);
    qint64 peak = before;
    int calls = 0;
    const auto onProgress = [&](qint64, qint64) {
        // Memory is sampled only on every 64th progress call to keep reads of /proc infrequent
        // during the download.
        if (++calls % 64 == 0) peak = std::max(peak, residentKiB());
    };
    const auto path = runTask(store().downloadVideo(server.url(QStringLiteral("/file/big.mp4?size=%1").arg(size)),
                                                    "big", kCourse, onProgress),
                              std::chrono::minutes(5));
    ASSERT_TRUE(path);
    peak = std::max(peak, residentKiB());
    std::printf("200 MB download: resident memory grew by %lld KiB (peak %lld KiB)\n", peak - before, peak);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in quarantine: resident memory then
    // tracks allocation churn, not what the download holds.
#else
    EXPECT_LT(peak - before, 64 * 1024);
#endif

    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), size);
    // Spot-checks the first byte, a byte a third of the way in and the last byte against the
    // generator, so no full read is needed.
    for (qint64 offset : {qint64(0), size / 3, size - 1}) {
        file.seek(offset);
        EXPECT_EQ(file.read(1).at(0), testing_support::generatedByte(offset)) << offset;
    }
}
