// Course media of the local store: downloads to files, their records, and
// resolving a media address to a saved file or the network.
#include "core/storage/isar_service.h"

#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/http/http_overrides.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <chrono>

using base::AppException;
using base::consolePrint;
using objectdb::Query;
using objectdb::WriteTxn;
using namespace storage;

namespace {

// The time limit applies to image downloads only. Video and PDF downloads pass no limit and can
// run as long as the transfer lasts.
constexpr std::chrono::seconds kImageTimeout{30};
// This caps how much the network reply buffers before it is read, and it is also the largest chunk
// read and written at once. A large video is therefore never held whole in memory.
constexpr qint64 kReadBuffer = 256 * 1024;

QString describe(const std::exception& e) { return base::errorText(e); }

// An id that becomes part of a file name.
const QString& checkedId(const QString& id, const char* what) {
    // The pattern is anchored and needs at least one character. An empty id fails, "a_1-b" passes,
    // and "../x" or "a/b" throws, so no id can add a path separator or a dot.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!safe.match(id).hasMatch())
        throw AppException(QStringLiteral("Refused %1 \"%2\": only letters, digits, '-' and '_' may form a file name")
                               .arg(QString::fromLatin1(what), id));
    // Returns the same reference, so the checked id can be concatenated straight into a file name.
    return id;
}

bool liesUnder(const QString& path, const QString& directory) {
    // The trailing '/' keeps a sibling such as "/d/downloads2/x" from matching "/d/downloads". It
    // also means the directory itself does not count as lying under itself.
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(directory)) + QLatin1Char('/');
    // cleanPath resolves "..", so "/d/downloads/../x" becomes "/d/x" and fails the check.
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).startsWith(root);
}

// A saved file the application may use: it exists and lies in the downloads folder.
bool usableFile(const std::optional<QString>& path) {
    // An empty optional or empty path fails first; a file that exists outside the downloads folder
    // is still refused.
    return path && !path->isEmpty() && liesUnder(*path, IsarService::downloadsDirectory()) && QFile::exists(*path);
}

// The timestamp in milliseconds keeps later downloads for the same ids under distinct file names.
QString millis() { return QString::number(QDateTime::currentMSecsSinceEpoch()); }

// Creates <downloads>/<kind> when needed; true when it had to be created.
bool ensureDirectory(const QString& directory) {
    if (QDir(directory).exists()) return false;
    // mkpath also creates any missing parent folders, including the downloads folder itself.
    if (!QDir().mkpath(directory)) throw AppException(QStringLiteral("Cannot create the directory ") + directory);
    return true;
}

QString composePath(const QString& directory, const QString& name) {
    const QString path = directory + QLatin1Char('/') + name;
    // The full composed path is checked, not only the directory, before any file is opened.
    if (!liesUnder(path, IsarService::downloadsDirectory()))
        throw AppException(QStringLiteral("Refused a path outside the downloads folder: ") + path);
    return path;
}

struct Fetched {
    // A returned status is never 0, because fetchToFile throws when no HTTP status arrived.
    int status = 0;
    qint64 declared = 0;  // the declared content length, 0 when none
    qint64 received = 0;
    // True only after the temporary file has been committed under `path`.
    bool saved = false;   // the body is in the file at `path`
};

// GETs `url` and, for status 200 only, streams the body into `path` through
// a temporary file that replaces `path` once the whole body arrived. A body
// shorter than its declared length, a transport error or the time limit
// fail with an error and leave no file behind. Other statuses write nothing.
QCoro::Task<Fetched> fetchToFile(QString urlText, QString path, std::optional<std::chrono::milliseconds> limit,
                                 QString timeoutText, IsarService::ProgressCallback onProgress) {
    // Only absolute http and https URLs pass; a relative, malformed or other-scheme URL throws
    // before any request is made.
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw AppException(QStringLiteral("Invalid URL: ") + urlText);

    // The client is declared before the reply, so the reply is destroyed first when the coroutine
    // ends.
    std::unique_ptr<QNetworkAccessManager> client(http::createClient(nullptr));
    QNetworkRequest request(url);
    // Redirects are followed, except a redirect from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(client->get(request));
    reply->setReadBufferSize(kReadBuffer);

    bool timedOut = false;
    QTimer timer;
    if (limit) {
        timer.setSingleShot(true);
        // The flag tells a timeout abort apart from any other aborted or failed transfer. The
        // connection uses the reply as its context, so it ends with the reply.
        QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
            timedOut = true;
            r->abort();
        });
        timer.start(*limit);
    }

    Fetched result;
    // QSaveFile writes to a temporary file and replaces `path` only on commit(). Every throw
    // before commit leaves the temporary file uncommitted, so nothing appears at `path`.
    QSaveFile file(path);
    bool started = false;
    while (true) {
        // Runs once, as soon as the status header arrives or the reply finishes without one (for
        // example, on a connection error).
        if (!started && (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || reply->isFinished())) {
            // A timeout that fires before headers arrive is reported with the caller's timeout
            // text rather than the abort error.
            if (timedOut) throw AppException(timeoutText);
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (result.status == 0) throw AppException(reply->errorString());
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // A response declaring "Content-Length: 5000" gives declared = 5000; a response
            // without the header gives 0, which later turns off the length check.
            result.declared = length.isValid() ? length.toLongLong() : 0;
            // For any status other than 200, the transfer is aborted and the status returned with
            // saved false; the file was never opened.
            if (result.status != 200) {
                reply->abort();
                co_return result;
            }
            if (!file.open(QIODevice::WriteOnly))
                throw AppException(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
            started = true;
        }
        // Buffered data is drained before the finished check, so the last bytes that arrived
        // together with the finish are still written.
        if (started && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kReadBuffer);
            if (file.write(chunk) != chunk.size())
                throw AppException(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
            result.received += chunk.size();
            // The callback gets a running total; total is 0 when no length was declared.
            if (onProgress) onProgress(result.received, result.declared);
            continue;
        }
        if (reply->isFinished()) break;
        // The wait has no timeout of its own; only the optional timer aborts a stalled transfer.
        co_await qCoro(reply.get()).waitForReadyRead(std::chrono::milliseconds{-1});
    }
    // Checked first because a timeout abort also sets a reply error, and the timeout text is the
    // more useful message.
    if (timedOut) throw AppException(timeoutText);
    // Declared 1000 with 600 received throws "600 of 1000 bytes received". With no declared
    // length, any amount is accepted.
    if (result.declared > 0 && result.received != result.declared)
        throw AppException(QStringLiteral("Download cut short: %1 of %2 bytes received")
                               .arg(result.received)
                               .arg(result.declared));
    if (reply->error() != QNetworkReply::NoError) throw AppException(reply->errorString());
    // Only after every check passes is the temporary file committed under its final name.
    if (!file.commit()) throw AppException(QStringLiteral("Cannot save ") + path + QStringLiteral(": ") + file.errorString());
    result.saved = true;
    co_return result;
}

void printFailure(const QString& prefix, const std::exception& e, const char* where) {
    consolePrint(prefix + describe(e));
    // The "stack trace" is just the caller's name passed in `where`.
    consolePrint(QStringLiteral("Stack trace: ") + QString::fromLatin1(where));
}

template <class T>
std::optional<T> findByText(objectdb::Database& db, int property, const QString& value) {
    // Returns the first record whose text property equals the value. The read is made outside any
    // write transaction.
    return db.collection<T>().findFirst(Query().textEquals(property, value));
}

} // namespace

// Throws AppException like documentsDirectory() when no data location is available.
QString IsarService::downloadsDirectory() { return documentsDirectory() + QStringLiteral("/downloads"); }

// ---- downloads ----

QCoro::Task<std::optional<QString>> IsarService::downloadImage(QString imageUrl, QString courseId) {
    // Every error is caught below and printed, and the result is then empty. No record is written
    // here: the caller keeps the returned path.
    try {
        consolePrint(QStringLiteral("📸 Starting image download for course: ") + courseId);
        consolePrint(QStringLiteral("📸 Image URL: ") + imageUrl);
        const QString directory = downloadsDirectory() + QStringLiteral("/images");
        // The id is checked and the path composed before the folder is created, so a refused id
        // leaves nothing on disk.
        const QString path = composePath(directory, checkedId(courseId, "course id") + QLatin1Char('_') + millis() +
                                                        QStringLiteral(".jpg"));
        if (ensureDirectory(directory)) consolePrint(QStringLiteral("✅ Created downloads directory: ") + directory);
        consolePrint(QStringLiteral("📸 Downloading to: ") + path);
        // The timer starts before the first wait and runs until the reply finishes, so the 30 s
        // cover the whole transfer, not only the connection.
        const Fetched fetched = co_await fetchToFile(imageUrl, path, std::chrono::milliseconds(kImageTimeout),
                                                     QStringLiteral("Image download timeout"), {});
        consolePrint(QStringLiteral("📸 HTTP Response status: ") + QString::number(fetched.status));
        // A non-200 status returns empty without throwing, so only the HTTP error line is printed.
        if (fetched.status != 200) {
            consolePrint(QStringLiteral("❌ HTTP error ") + QString::number(fetched.status));
            co_return std::nullopt;
        }
        // The file should exist after the commit; this check turns an unexpected absence into an
        // empty result.
        if (!QFile::exists(path)) {
            consolePrint(QStringLiteral("❌ File not found after writing"));
            co_return std::nullopt;
        }
        consolePrint(QStringLiteral("✅ Image downloaded successfully: ") + path);
        consolePrint(QStringLiteral("✅ File size: ") + QString::number(QFileInfo(path).size()) + QStringLiteral(" bytes"));
        co_return path;
    } catch (const std::exception& e) {
        printFailure(QStringLiteral("❌ Error downloading image: "), e, "IsarService::downloadImage");
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> IsarService::downloadVideo(QString videoUrl, QString topicId, QString courseId,
                                                               ProgressCallback onProgress) {
    try {
        // isar() is called inside the try, so an unopened database is printed as a download error
        // and gives an empty result.
        auto& db = isar();
        const auto existing = findByText<DownloadedVideo>(db, DownloadedVideoProp::videoUrl, videoUrl);
        // A record marked unavailable is neither reused nor removed here; the write below replaces
        // it by its id.
        if (existing && existing->isAvailable) {
            if (usableFile(existing->localPath)) {
                consolePrint(QStringLiteral("✅ Video already downloaded: ") + existing->localPath);
                co_return existing->localPath;
            }
            consolePrint(QStringLiteral("⚠️ Local video file missing, will re-download"));
            // The stale record is removed before downloading again, so a failed re-download leaves
            // no record pointing at a missing file.
            const objectdb::Id staleId = existing->id;
            co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
                db.collection<DownloadedVideo>().remove(txn, staleId);
                co_return;
            });
        }
        const QString directory = downloadsDirectory() + QStringLiteral("/videos");
        // The file is named <courseId>_<topicId>_<millis>.mp4; both ids must pass checkedId.
        const QString path = composePath(directory, checkedId(courseId, "course id") + QLatin1Char('_') +
                                                        checkedId(topicId, "topic id") + QLatin1Char('_') + millis() +
                                                        QStringLiteral(".mp4"));
        ensureDirectory(directory);
        consolePrint(QStringLiteral("📥 Downloading video to: ") + path);
        const Fetched fetched = co_await fetchToFile(videoUrl, path, std::nullopt, QString(), onProgress);
        // A non-200 status is thrown here, so it is printed through printFailure like any other
        // error.
        if (!fetched.saved) throw AppException(QStringLiteral("HTTP error ") + QString::number(fetched.status));
        consolePrint(QStringLiteral("✅ Video downloaded: ") + path + QStringLiteral(" (") +
                     QString::number(fetched.declared) + QStringLiteral(" bytes)"));
        try {
            DownloadedVideo record;
            record.videoUrl = videoUrl;
            record.localPath = path;
            record.topicId = topicId;
            record.courseId = courseId;
            // The size is the declared length, so it is 0 when the server sent no Content-Length.
            // downloadPdf stores the received count instead.
            record.fileSize = fetched.declared;
            record.downloadedAt = objectdb::DateTime::now();
            record.isAvailable = true;
            const std::optional<objectdb::Id> previous = existing ? std::optional(existing->id) : std::nullopt;
            // Removing the previous record and putting the new one happen in one transaction, so
            // the URL is never without its record between the two steps.
            co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
                auto videos = db.collection<DownloadedVideo>();
                if (previous) videos.remove(txn, *previous);
                videos.put(txn, record);
                co_return;
            });
        } catch (...) {
            QFile::remove(path);  // a file without its record is never used
            throw;
        }
        co_return path;
    } catch (const std::exception& e) {
        printFailure(QStringLiteral("❌ Error downloading video: "), e, "IsarService::downloadVideo");
    }
    co_return std::nullopt;
}

// This follows downloadVideo, except that a non-200 status returns empty without throwing and
// there is no progress callback.
QCoro::Task<std::optional<QString>> IsarService::downloadPdf(QString pdfUrl, QString topicId, QString courseId) {
    try {
        auto& db = isar();
        const auto existing = findByText<DownloadedPdf>(db, DownloadedPdfProp::pdfUrl, pdfUrl);
        if (existing && existing->isAvailable) {
            if (usableFile(existing->localPath)) {
                consolePrint(QStringLiteral("✅ PDF already downloaded: ") + existing->localPath);
                co_return existing->localPath;
            }
            consolePrint(QStringLiteral("⚠️ Local PDF file missing, will re-download"));
            const objectdb::Id staleId = existing->id;
            co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
                db.collection<DownloadedPdf>().remove(txn, staleId);
                co_return;
            });
        }
        const QString directory = downloadsDirectory() + QStringLiteral("/pdfs");
        // The file is named <courseId>_<topicId>_<millis>.pdf in the pdfs folder.
        const QString path = composePath(directory, checkedId(courseId, "course id") + QLatin1Char('_') +
                                                        checkedId(topicId, "topic id") + QLatin1Char('_') + millis() +
                                                        QStringLiteral(".pdf"));
        ensureDirectory(directory);
        consolePrint(QStringLiteral("📥 Downloading PDF: ") + pdfUrl);
        const Fetched fetched = co_await fetchToFile(pdfUrl, path, std::nullopt, QString(), {});
        if (fetched.status != 200) {
            consolePrint(QStringLiteral("❌ PDF download failed: HTTP ") + QString::number(fetched.status));
            co_return std::nullopt;
        }
        consolePrint(QStringLiteral("✅ PDF downloaded: ") + path + QStringLiteral(" (") +
                     QString::number(fetched.received) + QStringLiteral(" bytes)"));
        try {
            DownloadedPdf record;
            record.pdfUrl = pdfUrl;
            record.localPath = path;
            record.topicId = topicId;
            record.courseId = courseId;
            // Stores the bytes actually received, which is right even when no length was declared.
            record.fileSize = fetched.received;
            record.downloadedAt = objectdb::DateTime::now();
            record.isAvailable = true;
            const std::optional<objectdb::Id> previous = existing ? std::optional(existing->id) : std::nullopt;
            // The previous record and the new one are swapped in a single transaction, as for
            // videos.
            co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
                auto pdfs = db.collection<DownloadedPdf>();
                if (previous) pdfs.remove(txn, *previous);
                pdfs.put(txn, record);
                co_return;
            });
        } catch (...) {
            // Removes the downloaded file when its record cannot be written, so no PDF stays
            // without a record.
            QFile::remove(path);
            throw;
        }
        co_return path;
    } catch (const std::exception& e) {
        printFailure(QStringLiteral("❌ Error downloading PDF: "), e, "IsarService::downloadPdf");
    }
    co_return std::nullopt;
}

// ---- resolution ----

QCoro::Task<QString> IsarService::getImageSource(QString imageUrl, QString courseId) {
    try {
        // Only the DownloadedCourse record's localImagePath is consulted; downloadImage itself
        // sets no record.
        const auto course = findByText<DownloadedCourse>(isar(), DownloadedCourseProp::courseId, courseId);
        if (course && usableFile(course->localImagePath)) {
            consolePrint(QStringLiteral("✅ Using local image: ") + *course->localImagePath);
            co_return *course->localImagePath;
        }
    } catch (const std::exception& e) {
        // Any error, including an unopened database, falls back to the network URL instead of
        // failing.
        consolePrint(QStringLiteral("⚠️ Error getting local image: ") + describe(e));
    }
    consolePrint(QStringLiteral("🌐 Using network image: ") + imageUrl);
    co_return imageUrl;
}

QCoro::Task<QString> IsarService::getVideoSource(QString videoUrl, QString courseId) {
    // The course id plays no part in resolving the source.
    Q_UNUSED(courseId);
    // Only the video's own saved copy is used: a topic video never resolves
    // to the course's introduction video (which has its own record by URL).
    try {
        if (const auto path = co_await getLocalVideoPath(videoUrl)) {
            // getLocalVideoPath already checked existence, so this second check only catches a
            // file removed in between.
            if (QFile::exists(*path)) {
                consolePrint(QStringLiteral("✅ Using local video: ") + *path);
                co_return *path;
            }
            consolePrint(QStringLiteral("⚠️ Local video file missing: ") + *path);
        }
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("⚠️ Error getting local video: ") + describe(e));
    }
    consolePrint(QStringLiteral("🌐 Using network video: ") + videoUrl);
    co_return videoUrl;
}

QCoro::Task<std::optional<QString>> IsarService::getLocalVideoPath(QString videoUrl) {
    // The not-initialised error is not caught here; getVideoSource catches it, while
    // isVideoDownloaded passes it on.
    const auto video = findByText<DownloadedVideo>(isar(), DownloadedVideoProp::videoUrl, videoUrl);
    // A path is returned only when the record exists, is marked available, and its file exists
    // inside the downloads folder.
    if (video && video->isAvailable && usableFile(video->localPath)) co_return video->localPath;
    co_return std::nullopt;
}

QCoro::Task<bool> IsarService::isVideoDownloaded(QString videoUrl) {
    // True exactly when getLocalVideoPath finds a usable file.
    co_return (co_await getLocalVideoPath(videoUrl)).has_value();
}

// ---- course records ----

QCoro::Task<bool> IsarService::isCourseDownloaded(QString courseId) {
    const auto course = findByText<DownloadedCourse>(isar(), DownloadedCourseProp::courseId, courseId);
    // Returns false when no record exists as well as when the download is incomplete.
    co_return course && course->isFullyDownloaded;
}

QCoro::Task<void> IsarService::startCourseDownload(QString courseId, QString title, QString imageUrl) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        auto courses = db.collection<DownloadedCourse>();
        // The read happens inside the write transaction, so the create-or-update choice sees the
        // state being written.
        auto record = courses.findFirst(txn, Query().textEquals(DownloadedCourseProp::courseId, courseId));
        const bool found = record.has_value();
        // Printed after the commit, once, even when the work runs again.
        const auto say = [&txn](QString line) { txn.afterCommit([line] { consolePrint(line); }); };
        if (!found) {
            say(QStringLiteral("📝 Creating new download record for course: ") + courseId);
            record.emplace();
            record->courseId = courseId;
        } else {
            say(QStringLiteral("📝 Updating existing download record for course: ") + courseId);
        }
        record->title = title;
        record->imageUrl = imageUrl;
        // Every call resets progress, even for a course already marked fully downloaded.
        // localImagePath and localVideoPath are not touched.
        record->isFullyDownloaded = false;
        record->downloadedAt = objectdb::DateTime::now();
        record->totalSize = 0;
        record->downloadedSize = 0;
        record->courseVideoDownloaded = false;
        record->downloadedTopicIds.clear();
        courses.put(txn, *record);
        say(found ? QStringLiteral("✅ Updated existing download record") : QStringLiteral("✅ Created new download record"));
        co_return;
    });
}

QCoro::Task<void> IsarService::completeCourseDownload(QString courseId) {
    auto& db = isar();
    // The record is read outside the transaction; with no record for the course, the call does
    // nothing.
    auto record = findByText<DownloadedCourse>(db, DownloadedCourseProp::courseId, courseId);
    if (!record) co_return;
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        record->isFullyDownloaded = true;
        // downloadedSize takes totalSize, which startCourseDownload set to 0 unless it was changed
        // between the two calls.
        record->downloadedSize = record->totalSize;
        db.collection<DownloadedCourse>().put(txn, *record);
        co_return;
    });
}

QCoro::Task<void> IsarService::deleteCourseDownload(QString courseId) {
    auto& db = isar();
    consolePrint(QStringLiteral("🗑️ Deleting download for course: ") + courseId);
    // The course id query is built once and reused for the video removal in the final transaction.
    const Query ofCourse = Query().textEquals(DownloadedVideoProp::courseId, courseId);
    // Missing or empty paths are skipped, and a path outside the downloads folder is refused. A
    // failed delete is only printed: records are removed anyway.
    const auto deleteFile = [](const QString& path, const QString& done, const QString& failed) {
        if (path.isEmpty() || !QFile::exists(path)) return;
        if (!liesUnder(path, downloadsDirectory())) {
            consolePrint(failed + QStringLiteral("Exception: refused to delete a file outside the downloads folder: ") + path);
            return;
        }
        QFile file(path);
        if (file.remove()) consolePrint(done + path);
        else consolePrint(failed + file.errorString());
    };

    const auto videos = db.collection<DownloadedVideo>().find(ofCourse);
    consolePrint(QStringLiteral("📹 Found ") + QString::number(videos.size()) + QStringLiteral(" videos to delete"));
    for (const auto& video : videos)
        deleteFile(video.localPath, QStringLiteral("✅ Deleted video file: "), QStringLiteral("⚠️ Error deleting video file: "));

    const Query pdfsOfCourse = Query().textEquals(DownloadedPdfProp::courseId, courseId);
    const auto pdfs = db.collection<DownloadedPdf>().find(pdfsOfCourse);
    consolePrint(QStringLiteral("📄 Found ") + QString::number(pdfs.size()) + QStringLiteral(" PDFs to delete"));
    for (const auto& pdf : pdfs)
        deleteFile(pdf.localPath, QStringLiteral("✅ Deleted PDF file: "), QStringLiteral("⚠️ Error deleting PDF file: "));

    // The course's image and introduction-video files are deleted only when a course record
    // exists; missing paths become empty strings and are skipped.
    if (const auto course = findByText<DownloadedCourse>(db, DownloadedCourseProp::courseId, courseId)) {
        deleteFile(course->localImagePath.value_or(QString()), QStringLiteral("✅ Deleted image file: "),
                   QStringLiteral("⚠️ Error deleting image file: "));
        deleteFile(course->localVideoPath.value_or(QString()), QStringLiteral("✅ Deleted course video file: "),
                   QStringLiteral("⚠️ Error deleting course video file: "));
    }

    // All files are handled first, then the video, PDF and course records of the course are
    // removed in one transaction.
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        db.collection<DownloadedVideo>().removeWhere(txn, ofCourse);
        db.collection<DownloadedPdf>().removeWhere(txn, pdfsOfCourse);
        db.collection<DownloadedCourse>().removeWhere(
            txn, Query().textEquals(DownloadedCourseProp::courseId, courseId));
        co_return;
    });
    consolePrint(QStringLiteral("✅ Course download deleted completely"));
}
