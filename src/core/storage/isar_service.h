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
    // fails, the error passes on and a later call tries again.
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

    // Closes the database and drops the instance (tests only; the
    // application never closes it).
    static void resetForTests();

private:
    IsarService() = default;

    std::unique_ptr<objectdb::Database> m_isar;
};
