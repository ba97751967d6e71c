/*
 * Runs one course's offline download as a coroutine. It marks the course as downloading, has the
 * store start the course and fetches the image outside any count. It then fetches the introduction
 * video and each topic's video and PDFs one at a time, updating a per-course fraction after each
 * item. Failed items are logged and skipped, and the store marks the course complete only when
 * every counted item produced a path. The downloading set and the progress map are the state that
 * changed() announces, and both are cleared for the course whenever the run ends.
 */
#include "core/storage/course_download_service.h"

#include "core/storage/isar_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

using base::consolePrint;
using base::json::textForm;
using namespace storage;

namespace {

QString describe(const std::exception& e) { return base::errorText(e); }

// One topic's downloadable items, parsed before any download starts so that the total item count
// is known upfront.
struct TopicItem {
    QString id;
    QString name;
    std::optional<QString> videoUrl;  // none when the topic has no video
    QStringList pdfUrls;              // only the non-empty addresses
};

TopicItem readTopic(const QJsonValue& value) {
    if (!value.isObject()) throw base::AppException(QStringLiteral("A topic item is not a map"));
    const QJsonObject topic = value.toObject();
    TopicItem item;
    // When textForm gives no text for the id, the literal "null" becomes the topic id passed to
    // the store.
    item.id = textForm(topic.value(QStringLiteral("id"))).value_or(QStringLiteral("null"));
    item.name = topic.value(QStringLiteral("title")).isString() ? topic.value(QStringLiteral("title")).toString()
                                                                 : QStringLiteral("Unknown Topic");
    const auto video = textForm(topic.value(QStringLiteral("video_url")));
    // An empty video address counts as no video and adds nothing to the total.
    if (video && !video->isEmpty()) item.videoUrl = video;
    const QJsonValue pdfs = topic.value(QStringLiteral("pdf_urls"));
    // A pdf_urls value that is not an array gives no PDFs; empty entries are dropped, so each
    // remaining URL is one counted item.
    if (pdfs.isArray())
        for (const QJsonValue& url : pdfs.toArray())
            if (const auto text = textForm(url); text && !text->isEmpty()) item.pdfUrls << *text;
    return item;
}

void printCourseFailure(const std::exception& e) {
    consolePrint(QStringLiteral("❌ Error downloading course: ") + describe(e));
    consolePrint(QStringLiteral("Stack trace: CourseDownloadService::downloadCourse"));
}

} // namespace

CourseDownloadService::CourseDownloadService(QObject* parent) : QObject(parent) {}

IsarService& CourseDownloadService::isarService() { return IsarService::instance(); }

std::optional<double> CourseDownloadService::progressOf(const QString& courseId) const {
    const auto it = progressByCourse.constFind(courseId);
    if (it == progressByCourse.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<bool> CourseDownloadService::downloadCourse(QString courseId, QString courseTitle, QString courseImageUrl,
                                                        QJsonArray topics, std::optional<QString> courseVideoUrl) {
    // The check covers only this instance's set; while the course runs here, a second call returns
    // false at once without touching progress.
    if (downloadingCourses.contains(courseId)) {
        consolePrint(QStringLiteral("⚠️ Course already downloading: ") + courseId);
        co_return false;
    }
    // The service may be destroyed during any co_await; the helpers below reach members only
    // through self, which then becomes null.
    QPointer<CourseDownloadService> self(this);
    IsarService& store = isarService();
    downloadingCourses.insert(courseId);
    emit changed();

    int total = 0;
    int done = 0;
    const auto setProgress = [&](double value) {
        if (!self) return;
        self->progressByCourse.insert(courseId, value);
        emit self->changed();
    };
    // During one item: its own fraction on top of the items already done; a
    // response without a declared length shows the items done so far.
    const auto itemProgress = [&](qint64 received, qint64 declared) {
        double fraction = 0;
        if (declared > 0) fraction = std::clamp(double(received) / double(declared), 0.0, 1.0);
        // Example: with total 4, done 1 and 50 of 200 bytes received, the fraction is 0.25 and the
        // progress is (1 + 0.25) / 4 = 0.3125; the clamp caps at 1 any count received beyond the
        // declared length.
        setProgress((done + fraction) / total);
    };
    // Clears this course from both the set and the map and notifies; every return after the
    // insertion runs it.
    const auto finish = [&] {
        if (!self) return;
        self->downloadingCourses.remove(courseId);
        self->progressByCourse.remove(courseId);
        emit self->changed();
    };

    try {
        consolePrint(QStringLiteral("📥 Starting download for course: ") + courseTitle);
        // Runs before the record lookups below, which find the course's DownloadedCourse by
        // courseId and only log or skip when none exists.
        co_await store.startCourseDownload(courseId, courseTitle, courseImageUrl);

        // The image: counted in no total, guarded.
        std::optional<QString> localImagePath;
        // Image errors are caught here, so they never end the run or make it incomplete.
        try {
            consolePrint(QStringLiteral("📸 Downloading course image from: ") + courseImageUrl);
            localImagePath = co_await store.downloadImage(courseImageUrl, courseId);
            if (!localImagePath) {
                consolePrint(QStringLiteral("⚠️ Image download returned null path"));
            } else {
                consolePrint(QStringLiteral("✅ Course image downloaded to: ") + *localImagePath);
                // A returned path with no file on disk is treated as no image, and nothing is
                // saved.
                if (QFile::exists(*localImagePath)) {
                    consolePrint(QStringLiteral("✅ Image file verified: ") +
                                 QString::number(QFileInfo(*localImagePath).size()) + QStringLiteral(" bytes"));
                } else {
                    consolePrint(QStringLiteral("⚠️ Image file not found after download!"));
                    localImagePath.reset();
                }
            }
        } catch (const std::exception& e) {
            consolePrint(QStringLiteral("❌ Error downloading course image: ") + describe(e));
            localImagePath.reset();
        }

        if (!localImagePath) {
            consolePrint(QStringLiteral("⚠️ No local image path to save"));
        } else {
            consolePrint(QStringLiteral("💾 Saving local image path to database..."));
            auto& db = store.isar();
            const objectdb::Query ofCourse = objectdb::Query().textEquals(DownloadedCourseProp::courseId, courseId);
            auto record = db.collection<DownloadedCourse>().findFirst(ofCourse);
            if (!record) {
                consolePrint(QStringLiteral("❌ Downloaded course record not found!"));
            } else {
                // writeTxn is awaited here, so the by-reference captures of record and
                // localImagePath stay alive while it runs.
                co_await db.writeTxn([&](objectdb::WriteTxn& txn) -> QCoro::Task<void> {
                    record->localImagePath = localImagePath;
                    db.collection<DownloadedCourse>().put(txn, *record);
                    co_return;
                });
                consolePrint(QStringLiteral("✅ Local image path saved: ") + *localImagePath);
                // Read back only to log what was stored.
                const auto saved = db.collection<DownloadedCourse>().findFirst(ofCourse);
                consolePrint(QStringLiteral("✅ Verification - Saved path: ") +
                             (saved && saved->localImagePath ? *saved->localImagePath : QStringLiteral("null")));
            }
        }

        // The introduction video.
        if (courseVideoUrl && !courseVideoUrl->isEmpty()) {
            consolePrint(QStringLiteral("🎬 Downloading course introduction video..."));
            // Counted before the attempt, so an introduction video that fails or returns no path
            // leaves done below total and the course incomplete.
            ++total;
            try {
                // Topic items are not counted yet, so total is 1 here and this video's progress
                // runs from 0 to 1 on its own.
                const auto path = co_await store.downloadVideo(*courseVideoUrl, QStringLiteral("course_intro"), courseId,
                                                               itemProgress);
                if (path) {
                    auto& db = store.isar();
                    auto record = db.collection<DownloadedCourse>().findFirst(
                        objectdb::Query().textEquals(DownloadedCourseProp::courseId, courseId));
                    // Without a record the video still counts as done; only the record update is
                    // skipped.
                    if (record) {
                        co_await db.writeTxn([&](objectdb::WriteTxn& txn) -> QCoro::Task<void> {
                            record->courseVideoDownloaded = true;
                            record->localVideoPath = path;
                            db.collection<DownloadedCourse>().put(txn, *record);
                            co_return;
                        });
                    }
                    consolePrint(QStringLiteral("✅ Course video downloaded: ") + *path);
                    ++done;
                }
            } catch (const std::exception& e) {
                consolePrint(QStringLiteral("⚠️ Course video download failed: ") + describe(e));
            }
            setProgress(double(done) / total);
        }

        std::vector<TopicItem> items;
        // readTopic throws on an entry that is not an object; the outer catch then ends the run
        // with false before any topic file is fetched.
        for (const QJsonValue& topic : topics) items.push_back(readTopic(topic));
        // Example: an introduction video, a topic with a video and two PDFs, and a topic with one
        // PDF give a total of 1 + 3 + 1 = 5.
        for (const auto& item : items) total += (item.videoUrl ? 1 : 0) + int(item.pdfUrls.size());
        consolePrint(QStringLiteral("📊 Total downloadable items: ") + QString::number(total) +
                     QStringLiteral(" (including course video)"));

        // Zero only with no introduction video and no topic items; the image never counts, so the
        // course is marked complete at once.
        if (total == 0) {
            consolePrint(QStringLiteral("ℹ️ No resources to download"));
            co_await store.completeCourseDownload(courseId);
            finish();
            co_return true;
        }

        for (const auto& item : items) {
            if (item.videoUrl) {
                consolePrint(QStringLiteral("📥 Downloading video for topic: ") + item.name);
                try {
                    const auto path = co_await store.downloadVideo(*item.videoUrl, item.id, courseId, itemProgress);
                    if (path) {
                        consolePrint(QStringLiteral("✅ Video downloaded: ") + *path);
                        ++done;
                    }
                } catch (const std::exception& e) {
                    consolePrint(QStringLiteral("❌ Video download error: ") + describe(e));
                }
                // Progress moves after every attempt, failed or not; with total 5 and the second
                // item failing, it reads 0.2 and then still 0.2.
                setProgress(double(done) / total);
            }
            if (!item.pdfUrls.isEmpty()) {
                consolePrint(QStringLiteral("📥 Downloading ") + QString::number(item.pdfUrls.size()) +
                             QStringLiteral(" PDFs for topic: ") + item.name);
                for (const QString& url : item.pdfUrls) {
                    try {
                        const auto path = co_await store.downloadPdf(url, item.id, courseId);
                        if (path) {
                            consolePrint(QStringLiteral("✅ PDF downloaded: ") + *path);
                            ++done;
                        }
                    } catch (const std::exception& e) {
                        consolePrint(QStringLiteral("❌ PDF download error: ") + describe(e));
                    }
                    setProgress(double(done) / total);
                }
            }
        }

        // Only a course whose every item was saved is available offline.
        const QString counts = QString::number(done) + QLatin1Char('/') + QString::number(total);
        // A partial run skips completeCourseDownload and returns false after clearing its state.
        if (done < total) {
            finish();
            consolePrint(QStringLiteral("⚠️ Course download incomplete: ") + counts +
                         QStringLiteral(" items; the course is not available offline"));
            co_return false;
        }
        co_await store.completeCourseDownload(courseId);
        finish();
        consolePrint(QStringLiteral("✅ Course download completed: ") + counts + QStringLiteral(" items"));
        co_return true;
    } catch (const std::exception& e) {
        printCourseFailure(e);
    }
    finish();
    co_return false;
}

// Errors from the store propagate before the progress entry is removed; the downloading set is
// left as it is.
QCoro::Task<void> CourseDownloadService::deleteCourseDownload(QString courseId) {
    QPointer<CourseDownloadService> self(this);
    co_await isarService().deleteCourseDownload(courseId);
    // Returns without touching members when the service was destroyed during the deletion.
    if (!self) co_return;
    progressByCourse.remove(courseId);
    emit changed();
}
