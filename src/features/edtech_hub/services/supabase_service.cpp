/*
 * Reads frameworks, courses, topics, quizzes, progress and category lists from the Supabase
 * backend as coroutines, and writes topic progress, topics and quizzes back. The framework, course
 * and topic reads first read the local store through IsarService. When ConnectivityService reports
 * offline they return that cache. Otherwise they query the backend, convert the rows with the
 * models' fromJson functions and refresh the cache, and a failed cache write is only logged. Any
 * other std::exception on those paths leads to a second cache read, then to an empty list.
 * Progress, role and quiz-list reads log errors and return empty or nullopt. Writes, the
 * quiz-question read, getFrameworks and the category reads log and rethrow through base::failure.
 */
#include "features/edtech_hub/services/supabase_service.h"

#include "core/storage/connectivity_service.h"
#include "core/storage/isar_service.h"
#include "features/edtech_hub/models/course_links.h"
#include "features/edtech_hub/services/course_cache.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/ordered_json.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>

using base::consolePrint;
using base::errorText;

namespace edtech {

namespace {

QString count(qsizetype n) { return QString::number(n); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Serializes the rows as one-line JSON, so the raw quiz payload stays on a single log line.
QString compactText(const QJsonArray& rows) {
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// Logs only the given function name after the prefix; no real call stack is captured.
void printTrace(const QString& where) { consolePrint(QStringLiteral("Stack trace: ") + where); }

// Converts each row in order with the given fromJson, and an empty array gives an empty list. The
// first row that isn't a JSON object throws base::AppException, and the rows already converted are
// discarded. Anything fromJson throws also propagates.
template <typename T>
QList<T> convertAll(const QJsonArray& rows, T (*fromJson)(const QJsonObject&)) {
    QList<T> out;
    out.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        if (!row.isObject()) throw base::AppException(QStringLiteral("A row is not a JSON object"));
        out.append(fromJson(row.toObject()));
    }
    return out;
}

QList<FrameworkStats> statsOf(const std::vector<storage::LocalFramework>& cached) {
    QList<FrameworkStats> out;
    for (const auto& f : cached) out.append(toFrameworkStats(f));
    return out;
}

// With no framework id every cached course is kept. Otherwise only records whose frameworkId
// equals the given id are kept. A record without courseId makes toCourseModel throw, which aborts
// the whole list.
QList<CourseModel> coursesOf(const std::vector<storage::LocalCourse>& cached, const std::optional<QString>& frameworkId) {
    QList<CourseModel> out;
    for (const auto& c : cached)
        if (!frameworkId || c.frameworkId == frameworkId) out.append(toCourseModel(c));
    return out;
}

// A record without topicId makes toTopicModel throw, which ends the whole conversion.
QList<TopicModel> topicsOf(const std::vector<storage::LocalTopic>& cached) {
    QList<TopicModel> out;
    for (const auto& t : cached) out.append(toTopicModel(t));
    return out;
}

// Copies the name of an embedded object to the key CourseModel reads.
void copyEmbeddedName(QJsonObject& row, const QString& embed, const QString& key) {
    // The key is inserted only when the embed is an object. A null join, where no category is
    // linked, leaves the key absent.
    const QJsonValue value = row.value(embed);
    if (value.isObject()) row.insert(key, value.toObject().value(QStringLiteral("name")));
}

// A `courses` row with its joins, completed for CourseModel::fromJson.
QJsonObject completeCourseRow(QJsonObject row) {
    // The framework name and code are copied only when the embed came back as an object; otherwise
    // framework_name and framework_code stay absent.
    const QJsonValue framework = row.value(QStringLiteral("competition_frameworks"));
    if (framework.isObject()) {
        row.insert(QStringLiteral("framework_name"), framework.toObject().value(QStringLiteral("name")));
        row.insert(QStringLiteral("framework_code"), framework.toObject().value(QStringLiteral("code")));
    }
    copyEmbeddedName(row, QStringLiteral("custom_age_categories"), QStringLiteral("custom_age_category"));
    copyEmbeddedName(row, QStringLiteral("custom_complexity_levels"), QStringLiteral("custom_complexity_level"));
    copyEmbeddedName(row, QStringLiteral("wro_age_categories"), QStringLiteral("wro_age_category"));
    copyEmbeddedName(row, QStringLiteral("wro_competition_categories"), QStringLiteral("wro_competition_category"));
    copyEmbeddedName(row, QStringLiteral("fll_divisions"), QStringLiteral("fll_division"));
    // The backend returns the aggregated count as an array holding one object. For example,
    // [{"count": 5}] sets topics_count to 5. A missing, non-array or empty value gives 0.
    const QJsonArray topics = row.value(QStringLiteral("topics")).toArray();
    row.insert(QStringLiteral("topics_count"),
               topics.isEmpty() ? QJsonValue(0) : topics.first().toObject().value(QStringLiteral("count")));
    return row;
}

// The !inner join leaves out courses that have no matching framework. topics:topics(count) asks
// for the number of topics instead of the topic rows. completeCourseRow flattens both results for
// CourseModel::fromJson.
const QString kCourseSelect = QStringLiteral(
    "*, competition_frameworks!inner(id, name, code), custom_age_categories(name), "
    "custom_complexity_levels(name), wro_age_categories(name), wro_competition_categories(name), "
    "fll_divisions(name), topics:topics(count)");

bool online() { return ConnectivityService::instance().isOnline(); }

// One of the category readers: all rows of `table` by display_order.
template <typename T>
QCoro::Task<QList<T>> readCategory(supa::SupabaseClient* client, QString table, QString subject) {
    try {
        const auto response =
            co_await client->from(table).select().order(QStringLiteral("display_order"), supa::Asc).execute();
        co_return convertAll<T>(response.rows(), &T::fromJson);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching ") + subject + QStringLiteral(": ") + errorText(e));
        throw base::failure(QStringLiteral("fetch ") + subject, e);
    }
}

} // namespace

// Points at the process-wide Supabase client, so copies of this service share one client.
SupabaseService::SupabaseService() : client(&supa::SupabaseClient::instance()) {}

// ---- frameworks ----

QCoro::Task<QList<FrameworkStats>> SupabaseService::getFrameworkStats() {
    SupabaseService self = *this;  // the screen that owns this object may close meanwhile
    IsarService& store = IsarService::instance();
    try {
        consolePrint(QStringLiteral("📊 Fetching framework stats..."));
        const bool isOnline = online();
        // The cache is read before the online check, so the offline branch can answer from it
        // without a second read.
        const auto cached = co_await store.getAllFrameworks();
        if (!isOnline) {
            consolePrint(QStringLiteral("📴 OFFLINE - Using cached frameworks: ") + count(qsizetype(cached.size())));
            if (cached.empty()) {
                consolePrint(QStringLiteral("⚠️ No cached frameworks available"));
                co_return QList<FrameworkStats>();
            }
            co_return statsOf(cached);
        }
        consolePrint(QStringLiteral("🌐 ONLINE - Fetching from Supabase"));
        // getFrameworks rethrows on failure. That lands in the outer catch and then the cache
        // fallback below.
        const QList<FrameworkModel> frameworks = co_await self.getFrameworks();
        QList<FrameworkStats> stats;
        std::vector<storage::LocalFramework> records;
        for (const FrameworkModel& framework : frameworks) {
            // Counts the cached courses whose frameworkId matches. For example, three cached
            // courses for framework "x" give 3, and no request is made for that framework.
            const auto courses = co_await store.getAllCourses();
            qint64 courseCount = std::count_if(courses.begin(), courses.end(), [&](const storage::LocalCourse& c) {
                return c.frameworkId == framework.id;
            });
            // Only when the cache holds no course for this framework is the backend asked. The
            // query selects just the id column, and the returned rows are counted. So each
            // framework with a cached count of zero costs one request.
            if (courseCount == 0) {
                const auto response = co_await self.client->from(QStringLiteral("courses"))
                                          .select(QStringLiteral("id"))
                                          .eq(QStringLiteral("framework_id"), framework.id)
                                          .execute();
                courseCount = response.rows().size();
            }
            stats.append(toFrameworkStats(framework, courseCount));
            records.push_back(toLocalFramework(framework, courseCount));
        }
        // A cache write failure is logged and swallowed, so the freshly fetched stats are still
        // returned.
        try {
            // The size is taken before the move, because records is in an unspecified state after
            // std::move.
            const qsizetype cachedCount = qsizetype(records.size());
            co_await store.saveFrameworks(std::move(records));
            consolePrint(QStringLiteral("💾 Cached ") + count(cachedCount) + QStringLiteral(" frameworks"));
        } catch (const std::exception& e) {
            consolePrint(QStringLiteral("⚠️ Failed to cache frameworks: ") + errorText(e));
        }
        co_return stats;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Error fetching framework stats: ") + errorText(e));
        printTrace(QStringLiteral("SupabaseService::getFrameworkStats"));
    }
    // This is reached only after the main block threw. A network or parse error still yields
    // whatever was cached, and a failure here ends in an empty list.
    try {
        const auto cached = co_await store.getAllFrameworks();
        consolePrint(QStringLiteral("📴 Returning ") + count(qsizetype(cached.size())) +
                     QStringLiteral(" cached frameworks after error"));
        co_return statsOf(cached);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Cache read failed: ") + errorText(e));
    }
    co_return QList<FrameworkStats>();
}

QCoro::Task<QList<FrameworkModel>> SupabaseService::getFrameworks() {
    supa::SupabaseClient* c = client;
    // Reads only active frameworks, ordered by code ascending. A non-object row or a fromJson
    // error is logged and rethrown wrapped in base::failure.
    try {
        const auto response = co_await c->from(QStringLiteral("competition_frameworks"))
                                  .select()
                                  .eq(QStringLiteral("is_active"), true)
                                  .order(QStringLiteral("code"), supa::Asc)
                                  .execute();
        co_return convertAll<FrameworkModel>(response.rows(), &FrameworkModel::fromJson);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching frameworks: ") + errorText(e));
        throw base::failure(QStringLiteral("fetch frameworks"), e);
    }
}

// ---- courses ----

QCoro::Task<QList<CourseModel>> SupabaseService::getCourses(std::optional<QString> frameworkId) {
    supa::SupabaseClient* c = client;
    IsarService& store = IsarService::instance();
    // "all" only labels the log lines; filtering always uses the optional itself.
    const QString which = frameworkId.value_or(QStringLiteral("all"));
    consolePrint(QStringLiteral("📥 Fetching courses (framework: ") + which + QStringLiteral(")..."));
    // Connectivity is sampled once, before any await. A change during the cache read doesn't
    // switch branches.
    const bool isOnline = online();
    consolePrint(QStringLiteral("📡 Online status: ") + flag(isOnline));
    try {
        const auto cachedRecords = co_await store.getAllCourses();
        QList<CourseModel> cached = coursesOf(cachedRecords, frameworkId);
        consolePrint(QStringLiteral("💾 Found ") + count(cached.size()) +
                     QStringLiteral(" courses in local cache (filtered: ") + flag(frameworkId.has_value()) +
                     QStringLiteral(")"));
        if (!isOnline) {
            consolePrint(QStringLiteral("📴 OFFLINE MODE - Returning ") + count(cached.size()) +
                         QStringLiteral(" cached courses"));
            if (cached.isEmpty())
                consolePrint(QStringLiteral("⚠️ No cached courses available for framework: ") + which);
            co_return cached;
        }
        consolePrint(QStringLiteral("🌐 ONLINE MODE - Fetching from Supabase..."));
        supa::Query query = c->from(QStringLiteral("courses")).select(kCourseSelect);
        // The framework filter is added only when an id is given. The order is applied after it,
        // newest created_at first.
        if (frameworkId) query = query.eq(QStringLiteral("framework_id"), *frameworkId);
        const auto response = co_await query.order(QStringLiteral("created_at"), supa::Desc).execute();
        QList<CourseModel> courses;
        const QJsonArray rows = response.rows();
        courses.reserve(rows.size());
        for (const QJsonValue& row : rows) {
            // A non-object row throws into the outer catch, so the whole call falls back to the
            // cache instead of returning a partial list.
            if (!row.isObject()) throw base::AppException(QStringLiteral("A course row is not a JSON object"));
            courses.append(CourseModel::fromJson(completeCourseRow(row.toObject())));
        }
        consolePrint(QStringLiteral("✅ Fetched ") + count(courses.size()) + QStringLiteral(" courses from Supabase"));
        try {
            std::vector<storage::LocalCourse> records;
            records.reserve(std::size_t(courses.size()));
            for (const CourseModel& course : courses) records.push_back(toLocalCourse(course));
            // A filtered fetch goes through saveCourses and then updateFrameworkCourseCount with
            // the fetched count; for example, 4 courses for framework "x" records 4. An unfiltered
            // fetch, which covers every framework, goes through clearAndSaveCourses.
            if (frameworkId) {
                co_await store.saveCourses(std::move(records));
                co_await store.updateFrameworkCourseCount(*frameworkId, courses.size());
            } else {
                co_await store.clearAndSaveCourses(std::move(records));
            }
            consolePrint(QStringLiteral("💾 Cached ") + count(courses.size()) + QStringLiteral(" courses locally"));
        } catch (const std::exception& e) {
            consolePrint(QStringLiteral("⚠️ Failed to cache courses: ") + errorText(e));
        }
        co_return courses;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Error fetching courses: ") + errorText(e));
        printTrace(QStringLiteral("SupabaseService::getCourses"));
    }
    try {
        const auto cachedRecords = co_await store.getAllCourses();
        QList<CourseModel> cached = coursesOf(cachedRecords, frameworkId);
        consolePrint(QStringLiteral("📴 Returning ") + count(cached.size()) +
                     QStringLiteral(" cached courses after error"));
        co_return cached;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Cache read also failed: ") + errorText(e));
    }
    co_return QList<CourseModel>();
}

// ---- topics ----

QCoro::Task<QList<TopicModel>> SupabaseService::getTopicsForCourse(QString courseId) {
    supa::SupabaseClient* c = client;
    IsarService& store = IsarService::instance();
    try {
        consolePrint(QStringLiteral("📥 Fetching topics for course: ") + courseId);
        const bool isOnline = online();
        // The cached topics for this course are read first, so the offline branch returns them
        // directly.
        const auto cachedRecords = co_await store.getTopicsForCourse(courseId);
        consolePrint(QStringLiteral("💾 Found ") + count(qsizetype(cachedRecords.size())) +
                     QStringLiteral(" topics in cache"));
        if (!isOnline) {
            consolePrint(QStringLiteral("📴 OFFLINE - Returning cached topics"));
            co_return topicsOf(cachedRecords);
        }
        consolePrint(QStringLiteral("🌐 ONLINE - Fetching from Supabase"));
        const auto response = co_await c->from(QStringLiteral("topics"))
                                  .select()
                                  .eq(QStringLiteral("course_id"), courseId)
                                  .order(QStringLiteral("order_index"), supa::Asc)
                                  .execute();
        // Topics arrive ordered by order_index ascending. A row that fails to convert throws into
        // the outer catch and the cache fallback.
        const QList<TopicModel> topics = convertAll<TopicModel>(response.rows(), &TopicModel::fromJson);
        consolePrint(QStringLiteral("✅ Fetched ") + count(topics.size()) + QStringLiteral(" topics"));
        try {
            std::vector<storage::LocalTopic> records;
            for (const TopicModel& topic : topics) records.push_back(toLocalTopic(topic));
            // The fetched list is written for this course id only, and it is written even when it
            // is empty.
            co_await store.clearAndSaveTopics(courseId, std::move(records));
            consolePrint(QStringLiteral("💾 Cached ") + count(topics.size()) + QStringLiteral(" topics"));
        } catch (const std::exception& e) {
            consolePrint(QStringLiteral("⚠️ Failed to cache topics: ") + errorText(e));
        }
        co_return topics;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Error fetching topics: ") + errorText(e));
        printTrace(QStringLiteral("SupabaseService::getTopicsForCourse"));
    }
    try {
        const auto cachedRecords = co_await store.getTopicsForCourse(courseId);
        QList<TopicModel> cached = topicsOf(cachedRecords);
        consolePrint(QStringLiteral("📴 Returning ") + count(cached.size()) + QStringLiteral(" cached topics after error"));
        co_return cached;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Cache read also failed: ") + errorText(e));
    }
    co_return QList<TopicModel>();
}

// ---- progress ----

QCoro::Task<std::optional<CourseProgress>> SupabaseService::getCourseProgress(QString courseId) {
    supa::SupabaseClient* c = client;
    try {
        const auto user = c->auth().currentUser();
        // With no signed-in user, nullopt is returned without making a request.
        if (!user) co_return std::nullopt;
        // Filters on both course and user. An empty result comes back as an empty optional and
        // maps to nullopt.
        const auto row = co_await c->from(QStringLiteral("course_progress"))
                             .select()
                             .eq(QStringLiteral("course_id"), courseId)
                             .eq(QStringLiteral("user_id"), user->id)
                             .maybeSingle();
        if (!row) co_return std::nullopt;
        // If CourseProgress::fromJson throws, the catch below logs it and the result is nullopt.
        co_return CourseProgress::fromJson(*row);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching course progress: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<QSet<QString>> SupabaseService::getCompletedTopicIds(QString courseId) {
    supa::SupabaseClient* c = client;
    QSet<QString> ids;
    try {
        const auto user = c->auth().currentUser();
        if (!user) co_return ids;
        const auto response = co_await c->from(QStringLiteral("user_topic_progress"))
                                  .select(QStringLiteral("topic_id"))
                                  .eq(QStringLiteral("user_id"), user->id)
                                  .eq(QStringLiteral("course_id"), courseId)
                                  .eq(QStringLiteral("completed"), true)
                                  .execute();
        // Each row's topic_id goes into the set through base::json::textFormOf. Rows for the same
        // topic collapse into one entry.
        for (const QJsonValue& row : response.rows())
            ids.insert(base::json::textFormOf(row.toObject(), QStringLiteral("topic_id")));
        co_return ids;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching completed topics: ") + errorText(e));
    }
    co_return QSet<QString>();
}

QCoro::Task<void> SupabaseService::markTopicComplete(QString topicId, QString courseId) {
    supa::SupabaseClient* c = client;
    try {
        const auto user = c->auth().currentUser();
        // Thrown inside the try, so the caller receives the base::failure wrapper around this
        // message.
        if (!user) throw base::AppException(QStringLiteral("User not logged in."));
        // OrderedJsonObject keeps these keys in the listed order for upsertOrdered. completed_at
        // takes base::json::localNowIso() at the time of the call.
        const base::OrderedJsonObject row{{QStringLiteral("user_id"), user->id},
                                          {QStringLiteral("topic_id"), topicId},
                                          {QStringLiteral("course_id"), courseId},
                                          {QStringLiteral("completed"), true},
                                          {QStringLiteral("completed_at"), base::json::localNowIso()}};
        co_await c->from(QStringLiteral("user_topic_progress")).upsertOrdered(row).execute();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error marking topic complete: ") + errorText(e));
        throw base::failure(QStringLiteral("mark topic as complete"), e);
    }
}

// ---- role ----

QCoro::Task<std::optional<QString>> SupabaseService::getUserRole() {
    supa::SupabaseClient* c = client;
    try {
        const auto user = c->auth().currentUser();
        if (!user) co_return std::nullopt;
        // The role is read from the signed-in user's metadata, and no request is made.
        const auto role = base::json::optionalText(user->userMetadata, QStringLiteral("role"));
        consolePrint(QStringLiteral("User role from metadata: ") + role.value_or(QStringLiteral("null")));
        if (!role) co_return std::nullopt;
        // Lowercased, so "Management" in the metadata matches "management" in canCreateCourses.
        co_return role->toLower();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error getting user role: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> SupabaseService::canCreateCourses() {
    SupabaseService self = *this;
    supa::SupabaseClient* c = client;
    // Online the backend's rule decides; offline nothing is asked and the
    // role the account signed up with stands in (a create needs the network).
    const std::optional<QString> role = co_await self.getUserRole();
    // For example, offline the role "employer" gives true, while "student" or no role at all gives
    // false.
    if (!online()) co_return role == QStringLiteral("management") || role == QStringLiteral("employer");
    try {
        if (!c->auth().currentUser()) co_return false;
        // Only a JSON boolean true counts. Any other payload, such as null or a string, gives
        // false.
        const auto response = co_await c->rpc(QStringLiteral("is_course_creator")).execute();
        co_return response.data.isBool() && response.data.toBool();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error checking course creation: ") + errorText(e));
    }
    co_return false;
}

// ---- topics insert ----

QCoro::Task<void> SupabaseService::addTopicsToCourse(QString courseId, QList<QJsonObject> topics) {
    supa::SupabaseClient* c = client;
    try {
        const auto user = c->auth().currentUser();
        if (!user) throw base::AppException(QStringLiteral("User not logged in."));
        QJsonArray rows;
        // order_index is the topic's position in the given list, starting at 0, so the caller's
        // order becomes the stored order. Keys missing from an input object are left out of its
        // row.
        for (qsizetype i = 0; i < topics.size(); ++i) {
            const QJsonObject& topic = topics.at(i);
            rows.append(QJsonObject{{QStringLiteral("course_id"), courseId},
                                    {QStringLiteral("title"), topic.value(QStringLiteral("title"))},
                                    {QStringLiteral("notes"), topic.value(QStringLiteral("notes"))},
                                    {QStringLiteral("video_url"), topic.value(QStringLiteral("video_url"))},
                                    {QStringLiteral("pdf_urls"), topic.value(QStringLiteral("pdf_urls"))},
                                    {QStringLiteral("order_index"), qint64(i)},
                                    {QStringLiteral("duration_minutes"), topic.value(QStringLiteral("duration_minutes"))},
                                    {QStringLiteral("created_by"), user->id}});
        }
        // All topics go to the backend in one insert request.
        co_await c->from(QStringLiteral("topics")).insert(rows).execute();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error adding topics: ") + errorText(e));
        throw base::failure(QStringLiteral("add topics"), e);
    }
}

// ---- categories ----

QCoro::Task<QList<FllDivision>> SupabaseService::getFllDivisions() {
    // Each category reader fetches a whole table ordered by display_order. On error it logs and
    // rethrows a base::failure that names the subject.
    return readCategory<FllDivision>(client, QStringLiteral("fll_divisions"), QStringLiteral("FLL divisions"));
}

QCoro::Task<QList<WroCompetitionCategory>> SupabaseService::getWroCompetitionCategories() {
    return readCategory<WroCompetitionCategory>(client, QStringLiteral("wro_competition_categories"),
                                                QStringLiteral("WRO competition categories"));
}

QCoro::Task<QList<WroAgeCategory>> SupabaseService::getWroAgeCategories() {
    return readCategory<WroAgeCategory>(client, QStringLiteral("wro_age_categories"), QStringLiteral("WRO age categories"));
}

QCoro::Task<QList<CustomComplexityLevel>> SupabaseService::getCustomComplexityLevels() {
    return readCategory<CustomComplexityLevel>(client, QStringLiteral("custom_complexity_levels"),
                                               QStringLiteral("custom complexity levels"));
}

QCoro::Task<QList<CustomAgeCategory>> SupabaseService::getCustomAgeCategories() {
    return readCategory<CustomAgeCategory>(client, QStringLiteral("custom_age_categories"),
                                           QStringLiteral("custom age categories"));
}

// ---- quizzes ----

QCoro::Task<QList<QuizModel>> SupabaseService::getQuizForTopic(QString topicId) {
    supa::SupabaseClient* c = client;
    try {
        consolePrint(QStringLiteral("🔍 Fetching quizzes for topic: ") + topicId);
        // No order is requested, so the list follows the backend's order. An empty result is
        // logged and returned before any parsing.
        const auto response =
            co_await c->from(QStringLiteral("quizzes")).select().eq(QStringLiteral("topic_id"), topicId).execute();
        const QJsonArray rows = response.rows();
        if (rows.isEmpty()) {
            consolePrint(QStringLiteral("ℹ️ No quizzes found for topic: ") + topicId);
            co_return QList<QuizModel>();
        }
        consolePrint(QStringLiteral("✅ Raw quiz data received: ") + compactText(rows));
        const QList<QuizModel> quizzes = convertAll<QuizModel>(rows, &QuizModel::fromJson);
        consolePrint(QStringLiteral("✅ Parsed ") + count(quizzes.size()) + QStringLiteral(" quizzes successfully"));
        co_return quizzes;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Error fetching quizzes for topic ") + topicId + QStringLiteral(": ") + errorText(e));
        printTrace(QStringLiteral("SupabaseService::getQuizForTopic"));
    }
    // Errors, including a failure to parse any single row, end here with an empty list. That is
    // the same result as a topic that has no quizzes.
    co_return QList<QuizModel>();
}

QCoro::Task<QList<QuizQuestion>> SupabaseService::getQuizQuestionsForTopic(QString topicId) {
    supa::SupabaseClient* c = client;
    try {
        // Reads only the questions column of the topic's quiz row. No row gives an empty list.
        // Unlike getQuizForTopic, an error is rethrown wrapped in base::failure.
        const std::optional<QJsonObject> row = co_await c->from(QStringLiteral("quizzes"))
                                                   .select(QStringLiteral("questions"))
                                                   .eq(QStringLiteral("topic_id"), topicId)
                                                   .maybeSingle();
        if (!row) co_return QList<QuizQuestion>();
        QList<QuizQuestion> questions = QuizQuestion::listFromRow(*row);
        co_return questions;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error loading quiz: ") + errorText(e));
        throw base::failure(QStringLiteral("load quiz"), e);
    }
}

QCoro::Task<void> SupabaseService::saveQuiz(QString topicId, QList<QuizQuestion> questions) {
    supa::SupabaseClient* c = client;
    try {
        QList<base::OrderedJsonObject> items;
        // Each question is serialized with toJson and kept in list order inside the questions
        // array.
        for (const QuizQuestion& q : questions) items.append(q.toJson());
        base::OrderedJsonObject row;
        row.insert(QStringLiteral("topic_id"), topicId);
        row.insert(QStringLiteral("questions"), items);
        // created_at is set to the time of the call on every save.
        row.insert(QStringLiteral("created_at"), base::json::localNowIso());
        // topic_id is the conflict column, so saving again for the same topic updates that topic's
        // row instead of adding another.
        const supa::Query upsert = c->from(QStringLiteral("quizzes")).upsertOrdered(row, QStringLiteral("topic_id"));
        co_await upsert.execute();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error saving quiz: ") + errorText(e));
        throw base::failure(QStringLiteral("save quiz"), e);
    }
}

} // namespace edtech
