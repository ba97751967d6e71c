/*
 * Implements the single service object over the local object database. The instance is created
 * lazily and opened by initialize() after the existing file has been checked, and every cache,
 * queue and profile read or write goes through it. Each operation first calls isar(), so
 * initialize() must have completed before any of them. shutdown() drops the instance, and a later
 * instance() call starts with an unopened one. Writes run as lambdas awaited through writeTxn
 * before the calling coroutine returns, so their by-reference captures of locals and parameters
 * stay alive. Keyed caches go through upsertByKey, which reuses stored ids so a record with a
 * known key replaces its earlier copy instead of adding a second one.
 */
#include "core/storage/isar_service.h"

#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/objectdb/file_check.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using objectdb::Collection;
using objectdb::Id;
using objectdb::Order;
using objectdb::Query;
using objectdb::WriteTxn;
using base::consolePrint;
using namespace storage;

namespace {
// The function-local static owns the service until shutdown() resets it; references handed out by
// instance() are not valid after that.
std::unique_ptr<IsarService>& holder() {
    static std::unique_ptr<IsarService> service;
    return service;
}

// An empty string means no override: documentsDirectory() then asks the platform. Only
// setDocumentsDirectoryForTests writes it.
QString& documentsOverride() {
    static QString directory;
    return directory;
}

// Upsert by key: for each record in list order, reuse the id of the first
// stored record with the same key, else give it the auto-increment marker,
// then put it. A record without a key value is always stored as a new one.
template <class T, class KeyOf>
void upsertByKey(WriteTxn& txn, Collection<T> collection, std::vector<T>& records, int keyProperty, KeyOf keyOf) {
    for (T& record : records) {
        // The key and keyProperty must name the same field, or the lookup matches nothing and
        // every record is inserted as new.
        const std::optional<QString> key = keyOf(record);
        std::optional<T> stored;
        if (key) stored = collection.findFirst(txn, Query().textEquals(keyProperty, *key));
        // The incoming id is always overwritten, so ids the caller set are ignored; only the
        // stored key decides between update and insert.
        record.id = stored ? stored->id : objectdb::kAutoIncrement;
        collection.put(txn, record);
    }
}

// Casts to qulonglong so a single QString::number overload is chosen whatever type std::size_t is
// on the platform.
QString count(std::size_t n) { return QString::number(qulonglong(n)); }

// The database instance name, which is also the file stem: the file checked and set aside is
// "default.mdb" in the documents directory.
const QString kInstance = QStringLiteral("default");
} // namespace

// The constructor is private, so the object is created with new inside the class rather than
// through make_unique.
IsarService& IsarService::instance() {
    auto& service = holder();
    if (!service) service.reset(new IsarService());
    return *service;
}

// Destroying the service destroys m_isar with it; the next instance() returns a new object that
// needs initialize() again.
void IsarService::shutdown() { holder().reset(); }

QString IsarService::databaseName() { return QStringLiteral("LocalDB"); }

// Throws AppException when no override is set and the platform reports no writable application
// data location.
QString IsarService::documentsDirectory() {
    if (!documentsOverride().isEmpty()) return documentsOverride();
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty()) throw base::AppException(QStringLiteral("No application data directory is available"));
    return location;
}

void IsarService::setDocumentsDirectoryForTests(const QString& directory) { documentsOverride() = directory; }

QCoro::Task<void> IsarService::initialize() {
    // A second call after a successful open does nothing, so callers may call initialize() more
    // than once.
    if (m_isar) co_return;
    const QString directory = documentsDirectory();
    // A full disk or a read-only folder raises StorageUnavailable here,
    // before anything reads the file: the file is kept as it is.
    objectdb::prepareStorage(directory, kInstance);
    // The same path is used both for the pre-open check and for setting the file aside when the
    // engine reports damage.
    const QString file = QDir(directory).filePath(kInstance + QStringLiteral(".mdb"));
    // A damaged file could crash the database engine at every start: it is
    // read in full by a child process first, and set aside when it fails.
    // A file left as the last clean close left it needs no such read.
    if (QFileInfo(file).isFile() && !objectdb::closedCleanly(file)) {
        // Suspends while the child process reads the file; other coroutines, including another
        // initialize(), may run meanwhile.
        const objectdb::FileCheck check = co_await objectdb::checkFile(file);
        if (m_isar) co_return;  // another call opened it meanwhile
        // Only Damaged sets the file aside; Unchecked opens the file anyway after a warning, and
        // any other result opens it silently.
        if (check.result == objectdb::FileCheck::Result::Damaged) setAsideDamaged(file, check.detail);
        else if (check.result == objectdb::FileCheck::Result::Unchecked)
            consolePrint(QStringLiteral("⚠️ ") + databaseName() + QStringLiteral(" could not be checked before opening: ") +
                         check.detail);
    }
    try {
        // The engine may still find damage the check missed. In that case the file is set aside
        // and a fresh database is opened once.
        m_isar = objectdb::Database::open(directory, kInstance, allCollectionSchemas());
    } catch (const objectdb::DamagedFile& e) {
        setAsideDamaged(file, e.message());
        // A failure on this second open is not caught. m_isar stays null, so a later initialize()
        // starts the whole sequence again.
        m_isar = objectdb::Database::open(directory, kInstance, allCollectionSchemas());
    }
    consolePrint(QStringLiteral("✅ ") + databaseName() + QStringLiteral(" opened in ") + directory);
}

void IsarService::setAsideDamaged(const QString& file, const QString& detail) {
    // An empty result means the rename failed. Throwing then stops initialize(), so the damaged
    // file is never opened again.
    const QString kept = objectdb::setAside(file);
    if (kept.isEmpty())
        throw base::AppException(databaseName() + QStringLiteral(" is damaged and could not be set aside: ") + detail);
    consolePrint(QStringLiteral("⚠️ ") + databaseName() + QStringLiteral(" was damaged (") + detail +
                 QStringLiteral("). It was kept as ") + kept + QStringLiteral(" and a fresh ") + databaseName() +
                 QStringLiteral(" was created; offline changes still queued in the damaged file cannot be read and "
                                "were not sent."));
}

// The method is const but returns a mutable database, because the unique_ptr does not make its
// pointee const.
objectdb::Database& IsarService::isar() const {
    if (!m_isar)
        throw base::AppException(databaseName() + QStringLiteral(" not initialized. Call initialize() first"));
    return *m_isar;
}

// ---- frameworks ----

QCoro::Task<void> IsarService::saveFrameworks(std::vector<LocalFramework> frameworks) {
    auto& db = isar();
    // Clearing and refilling in one transaction means the cache is never seen half-replaced; if
    // the write fails, the earlier frameworks stay.
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        auto collection = db.collection<LocalFramework>();
        collection.clear(txn);
        collection.putAll(txn, frameworks);
        co_return;
    });
    consolePrint(QStringLiteral("✅ Saved ") + count(frameworks.size()) + QStringLiteral(" frameworks to cache"));
}

// The frameworks come back in ascending order of their code property.
QCoro::Task<std::vector<LocalFramework>> IsarService::getAllFrameworks() {
    auto& db = isar();
    co_return db.collection<LocalFramework>().find(Query().sortBy(LocalFrameworkProp::code));
}

QCoro::Task<void> IsarService::updateFrameworkCourseCount(QString frameworkId, qint64 courseCount) {
    auto& db = isar();
    // The record is read outside the write transaction. A framework id with no stored record ends
    // the call without writing anything.
    auto found = db.collection<LocalFramework>().findFirst(
        Query().textEquals(LocalFrameworkProp::frameworkId, frameworkId));
    if (!found) co_return;
    LocalFramework framework = std::move(*found);
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        // Only courseCount and lastSyncedAt change; every other field is written back as it was
        // read.
        framework.courseCount = courseCount;
        framework.lastSyncedAt = objectdb::DateTime::now();
        db.collection<LocalFramework>().put(txn, framework);
        co_return;
    });
}

// ---- courses ----

QCoro::Task<std::vector<LocalCourse>> IsarService::getAllCourses() {
    auto& db = isar();
    // The newest courses come first, ordered by createdAt descending.
    co_return db.collection<LocalCourse>().find(Query().sortBy(LocalCourseProp::createdAt, Order::Descending));
}

QCoro::Task<void> IsarService::saveCourses(std::vector<LocalCourse> courses) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        // Courses absent from the list stay stored, unlike clearAndSaveCourses, which drops every
        // course not in the list.
        upsertByKey(txn, db.collection<LocalCourse>(), courses, LocalCourseProp::courseId,
                    [](const LocalCourse& c) { return c.courseId; });
        co_return;
    });
    consolePrint(QStringLiteral("✅ Saved/Updated ") + count(courses.size()) +
                 QStringLiteral(" courses to local storage"));
}

QCoro::Task<void> IsarService::clearAndSaveCourses(std::vector<LocalCourse> courses) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        auto collection = db.collection<LocalCourse>();
        collection.clear(txn);
        collection.putAll(txn, courses);
        co_return;
    });
    consolePrint(QStringLiteral("✅ Cleared and saved ") + count(courses.size()) + QStringLiteral(" courses"));
}

// ---- topics ----

QCoro::Task<void> IsarService::clearAndSaveTopics(QString courseId, std::vector<LocalTopic> topics) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        auto collection = db.collection<LocalTopic>();
        // Only topics stored under this courseId are removed; topics of other courses stay. The
        // new list is then put as given.
        collection.removeWhere(txn, Query().textEquals(LocalTopicProp::courseId, courseId));
        collection.putAll(txn, topics);
        co_return;
    });
    consolePrint(QStringLiteral("✅ Cleared and saved ") + count(topics.size()) + QStringLiteral(" topics for course ") +
                 courseId);
}

QCoro::Task<std::vector<LocalTopic>> IsarService::getTopicsForCourse(QString courseId) {
    auto& db = isar();
    // The topics of one course come back in ascending orderIndex.
    co_return db.collection<LocalTopic>().find(
        Query().textEquals(LocalTopicProp::courseId, courseId).sortBy(LocalTopicProp::orderIndex));
}

// ---- profile ----

QCoro::Task<void> IsarService::saveProfile(LocalProfile profile) {
    auto& db = isar();
    // The work is declared as a std::function because _executeIfAvailable deduces T from that
    // type; a plain lambda would not deduce.
    std::function<QCoro::Task<void>()> work = [&]() -> QCoro::Task<void> {
        co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
            auto collection = db.collection<LocalProfile>();
            // An empty string stands in for a missing userId and is used only in the messages. A
            // profile without a userId is never looked up, so it is always stored as a new record.
            const QString userId = profile.userId.value_or(QString());
            std::optional<LocalProfile> existing;
            if (profile.userId)
                existing = collection.findFirst(txn, Query().textEquals(LocalProfileProp::userId, userId));
            // Printed once the write has committed: a work that runs again
            // in a grown map would otherwise print its lines twice.
            const auto say = [&txn](QString line) { txn.afterCommit([line] { consolePrint(line); }); };
            if (!existing) {
                say(QStringLiteral("📝 No existing profile found, creating new for userId: ") + userId);
                // The auto-increment marker makes the database assign a fresh id to the new
                // profile.
                profile.id = objectdb::kAutoIncrement;
            } else {
                say(QStringLiteral("📝 Found existing profile with ") + databaseName() + QStringLiteral(" ID: ") +
                    QString::number(existing->id));
                say(QStringLiteral("📝 Updating profile for userId: ") + userId);
                // Reusing the stored id makes put replace the existing profile for this userId
                // instead of adding a second one.
                profile.id = existing->id;
                say(QStringLiteral("📝 Profile ") + databaseName() + QStringLiteral(" ID set to: ") +
                    QString::number(profile.id));
            }
            collection.put(txn, profile);
            co_return;
        });
        // This line runs once writeTxn has returned, so it is printed only after a successful
        // commit.
        consolePrint(QStringLiteral("✅ Profile saved successfully with ") + databaseName() + QStringLiteral(" ID: ") +
                     QString::number(profile.id));
    };
    co_await _executeIfAvailable(work);
}

QCoro::Task<std::optional<LocalProfile>> IsarService::getProfile(QString userId) {
    auto& db = isar();
    std::function<QCoro::Task<std::optional<LocalProfile>>()> work =
        [&]() -> QCoro::Task<std::optional<LocalProfile>> {
        // The read runs outside any write transaction; with no match it returns an empty optional,
        // and a message says so.
        auto profile = db.collection<LocalProfile>().findFirst(Query().textEquals(LocalProfileProp::userId, userId));
        if (!profile)
            consolePrint(QStringLiteral("ℹ️ No profile found for userId: ") + userId);
        else
            consolePrint(QStringLiteral("✅ Found profile with ") + databaseName() + QStringLiteral(" ID: ") +
                         QString::number(profile->id) + QStringLiteral(" for userId: ") + userId);
        co_return profile;
    };
    co_return co_await _executeIfAvailable(work);
}

// ---- queue ----

QCoro::Task<void> IsarService::addPendingOperation(PendingOperation operation) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        // The operation is stored with the id it carries; no lookup by key is made for queue
        // entries.
        db.collection<PendingOperation>().put(txn, operation);
        co_return;
    });
}

QCoro::Task<std::vector<PendingOperation>> IsarService::getPendingOperations() {
    auto& db = isar();
    // The oldest operation comes first by createdAt, so the queue is replayed in the order the
    // operations were added.
    co_return db.collection<PendingOperation>().find(Query().sortBy(PendingOperationProp::createdAt));
}

QCoro::Task<void> IsarService::removePendingOperation(Id id) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        // Removes one queue entry by its database id, which callers take from
        // getPendingOperations().
        db.collection<PendingOperation>().remove(txn, id);
        co_return;
    });
}

// ---- posts and comments ----

QCoro::Task<void> IsarService::cachePosts(std::vector<LocalPost> posts) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        // The posts are upserted by postId. This is the same write as savePosts, plus a console
        // line.
        upsertByKey(txn, db.collection<LocalPost>(), posts, LocalPostProp::postId,
                    [](const LocalPost& p) { return p.postId; });
        co_return;
    });
    consolePrint(QStringLiteral("✅ Cached ") + count(posts.size()) + QStringLiteral(" posts"));
}

QCoro::Task<void> IsarService::cacheComments(std::vector<LocalComment> comments) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        upsertByKey(txn, db.collection<LocalComment>(), comments, LocalCommentProp::commentId,
                    [](const LocalComment& c) { return std::optional<QString>(c.commentId); });
        co_return;
    });
    consolePrint(QStringLiteral("✅ Cached ") + count(comments.size()) + QStringLiteral(" comments"));
}

QCoro::Task<void> IsarService::trimOldPosts() {
    auto& db = isar();
    // All posts are read newest first, outside the write transaction that later removes them.
    auto posts = db.collection<LocalPost>().find(Query().sortBy(LocalPostProp::timestamp, Order::Descending));
    if (posts.size() <= 100) co_return;
    std::vector<Id> old;
    // Keeps the first 100 posts, the newest. With 130 posts, indexes 100 to 129 are collected, and
    // 30 old posts are removed.
    for (std::size_t i = 100; i < posts.size(); ++i) old.push_back(posts[i].id);
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        auto collection = db.collection<LocalPost>();
        for (Id id : old) collection.remove(txn, id);
        co_return;
    });
    consolePrint(QStringLiteral("🗑️ Trimmed ") + count(old.size()) + QStringLiteral(" old posts"));
}

QCoro::Task<void> IsarService::clearPosts() {
    auto& db = isar();
    std::vector<Id> all;
    // Only ids are gathered before the write; with no posts the function returns without opening a
    // transaction.
    for (const LocalPost& post : db.collection<LocalPost>().find()) all.push_back(post.id);
    if (all.empty()) co_return;
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        auto collection = db.collection<LocalPost>();
        for (Id id : all) collection.remove(txn, id);
        co_return;
    });
}

QCoro::Task<std::vector<LocalPost>> IsarService::getCachedPosts() {
    auto& db = isar();
    // Returns at most the 10 newest posts, even when more are cached.
    auto posts = db.collection<LocalPost>().find(
        Query().sortBy(LocalPostProp::timestamp, Order::Descending).offset(0).limit(10));
    consolePrint(QStringLiteral("📦 Retrieved ") + count(posts.size()) + QStringLiteral(" cached posts"));
    co_return posts;
}

QCoro::Task<bool> IsarService::hasCachedPosts() {
    auto& db = isar();
    // Counts every cached post, not only the 10 that getCachedPosts returns.
    co_return db.collection<LocalPost>().count() > 0;
}

QCoro::Task<void> IsarService::savePosts(std::vector<LocalPost> posts) {
    auto& db = isar();
    co_await db.writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
        // Same upsert by postId as cachePosts, but without a console line.
        upsertByKey(txn, db.collection<LocalPost>(), posts, LocalPostProp::postId,
                    [](const LocalPost& p) { return p.postId; });
        co_return;
    });
}
