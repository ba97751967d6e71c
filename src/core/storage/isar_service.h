#pragma once
// The one object through which the application reads and writes its local
// database: the offline caches (frameworks, courses, topics, the profile,
// posts and comments), the queue of backend writes made offline, and the
// records of downloaded course media.
//
// Every operation first checks that the database is open and otherwise
// raises the not-initialised error (an AppException). Each write runs in one
// write transaction of the database; its closing console line is printed
// after the commit. Errors of the database pass to the caller unchanged:
// this service catches nothing of its own.

#include "core/storage/collections.h"

#include "platform/objectdb/database.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IsarService {
public:
    static IsarService& instance();

    // The short name of the local database used in messages and console lines.
    static QString databaseName();

    // The application documents directory: the per-user application data
    // location (QStandardPaths::AppDataLocation). The database files and the
    // downloads folder live there. Tests point it elsewhere.
    static QString documentsDirectory();
    static void setDocumentsDirectoryForTests(const QString& directory);

    // Opens the database instance "default" in the documents directory with
    // the ten collections. Returns at once when already open; when opening
    // fails, the error passes on and a later call tries again. An existing
    // file is first read in full by a child process; a damaged file (or one
    // the engine finds damaged while opening) is renamed
    // "default.damaged-<time>.mdb", kept, and a fresh database created.
    // A full disk or a read-only folder is not damage: it raises
    // objectdb::StorageUnavailable and leaves the file where it is.
    QCoro::Task<void> initialize();

    bool isInitialized() const { return m_isar != nullptr; }
    // The open database; the not-initialised error when it is not open.
    objectdb::Database& isar() const;

    // Awaits the operation and returns its result; errors pass through.
    template <class T>
    QCoro::Task<T> _executeIfAvailable(std::function<QCoro::Task<T>()> operation) {
        co_return co_await operation();
    }

    // Frameworks.
    QCoro::Task<void> saveFrameworks(std::vector<storage::LocalFramework> frameworks);
    QCoro::Task<std::vector<storage::LocalFramework>> getAllFrameworks();
    QCoro::Task<void> updateFrameworkCourseCount(QString frameworkId, qint64 count);

    // Courses.
    QCoro::Task<std::vector<storage::LocalCourse>> getAllCourses();
    QCoro::Task<void> saveCourses(std::vector<storage::LocalCourse> courses);
    QCoro::Task<void> clearAndSaveCourses(std::vector<storage::LocalCourse> courses);

    // Topics.
    QCoro::Task<void> clearAndSaveTopics(QString courseId, std::vector<storage::LocalTopic> topics);
    QCoro::Task<std::vector<storage::LocalTopic>> getTopicsForCourse(QString courseId);

    // Profile.
    QCoro::Task<void> saveProfile(storage::LocalProfile profile);
    QCoro::Task<std::optional<storage::LocalProfile>> getProfile(QString userId);

    // Queue of pending operations.
    QCoro::Task<void> addPendingOperation(storage::PendingOperation operation);
    QCoro::Task<std::vector<storage::PendingOperation>> getPendingOperations();
    QCoro::Task<void> removePendingOperation(objectdb::Id id);

    // Posts and comments.
    QCoro::Task<void> cachePosts(std::vector<storage::LocalPost> posts);
    QCoro::Task<void> cacheComments(std::vector<storage::LocalComment> comments);
    QCoro::Task<void> trimOldPosts();
    QCoro::Task<std::vector<storage::LocalPost>> getCachedPosts();
    QCoro::Task<bool> hasCachedPosts();
    QCoro::Task<void> savePosts(std::vector<storage::LocalPost> posts);
    // Removes every cached post (another account must not see this one's).
    QCoro::Task<void> clearPosts();

    // ---- course media (isar_service_media.cpp) ----
    // Files live under <documents>/downloads/images|videos|pdfs. Ids that go
    // into file names may hold only letters, digits, '-' and '_'. Every
    // download is written under a temporary name and renamed once complete:
    // a failed or cut-short download leaves neither a file nor a record.

    // (bytes received so far, declared total or 0 when none was declared)
    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

    // Saves the course image (HTTP 200 only, 30 s limit); the path or none.
    QCoro::Task<std::optional<QString>> downloadImage(QString imageUrl, QString courseId);
    // Streams a video to its file, reusing an available saved copy of the
    // same URL; HTTP 200 only. The path or none; errors are printed.
    QCoro::Task<std::optional<QString>> downloadVideo(QString videoUrl, QString topicId, QString courseId,
                                                      ProgressCallback onProgress);
    QCoro::Task<std::optional<QString>> downloadPdf(QString pdfUrl, QString topicId, QString courseId);

    // The saved file's path when there is one, else the given URL.
    QCoro::Task<QString> getImageSource(QString imageUrl, QString courseId);
    QCoro::Task<QString> getVideoSource(QString videoUrl, QString courseId);
    QCoro::Task<std::optional<QString>> getLocalVideoPath(QString videoUrl);
    QCoro::Task<bool> isVideoDownloaded(QString videoUrl);

    QCoro::Task<bool> isCourseDownloaded(QString courseId);
    QCoro::Task<void> startCourseDownload(QString courseId, QString title, QString imageUrl);
    QCoro::Task<void> completeCourseDownload(QString courseId);
    // Deletes the course's saved files and its media records.
    QCoro::Task<void> deleteCourseDownload(QString courseId);

    // <documents>/downloads
    static QString downloadsDirectory();

    // Closes the database and drops the instance. The application calls it
    // once its event loop has ended, before static objects are destroyed.
    static void shutdown();
    static void resetForTests() { shutdown(); }

private:
    IsarService() = default;
    void setAsideDamaged(const QString& file, const QString& detail);

    std::unique_ptr<objectdb::Database> m_isar;
};
