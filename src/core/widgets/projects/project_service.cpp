/*
 * Runs ProjectService's backend requests as QCoro coroutines on the shared client from
 * SupabaseManager. Each method builds a query on one table and co_awaits it. Rows are converted
 * through ProjectModel::fromJson or SearchResult::fromJson. On any std::exception the method
 * prints one console line and co_returns its fallback: zeroed stats, an empty list, nullopt or
 * false. The static helpers percentageText and monthStartUtc give the stats query its month filter
 * and its change text.
 */
#include "core/widgets/projects/project_service.h"

#include "core/api/supabase_manager.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/supabase/filter.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>

#include <cmath>
#include <exception>

namespace {

// Every catch block formats its message through base::errorText, so all the console lines look
// alike.
QString describe(const std::exception& e) { return base::errorText(e); }

} // namespace

// A total below 1 gives "+0%" and avoids dividing by zero. For example, 3 new rows out of 40 gives
// 7.5, which std::round rounds half away from zero to 8, so the text is "+8%".
QString DashboardStats::percentageText(qint64 newThisMonth, qint64 total) {
    if (total < 1) return QStringLiteral("+0%");
    const double percent = double(newThisMonth) / double(total) * 100.0;
    return QStringLiteral("+") + QString::number(qint64(std::round(percent))) + QStringLiteral("%");
}

// The time is converted to UTC before its date is taken. Otherwise an instant just after local
// midnight on the 1st, in a zone ahead of UTC, would pick the local month instead of the previous
// UTC month.
QString ProjectService::monthStartUtc(const QDateTime& now) {
    const QDate today = now.toUTC().date();
    const QDateTime start(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::UTC);
    return start.toString(Qt::ISODateWithMs);
}

// Three exact-count queries run one after another, each awaited before the next starts. Each
// selects a single column because only the count is used. Active means status planning or active,
// and the donor totals count donation rows.
QCoro::Task<DashboardStats> ProjectService::getDashboardStats() const {
    try {
        supa::SupabaseClient& client = SupabaseManager::instance().client();
        const QList<supa::Value> statuses{supa::Value(QStringLiteral("planning")), supa::Value(QStringLiteral("active"))};
        const supa::Query activeQuery = client.from(QStringLiteral("projects"))
                                            .select(QStringLiteral("id"))
                                            .in(QStringLiteral("project_status"), statuses)
                                            .count(supa::CountMethod::Exact);
        // If any of the three queries throws, the remaining ones are skipped and the caller gets
        // all-zero stats instead of partial ones.
        const auto active = co_await activeQuery.execute();
        const auto all = co_await client.from(QStringLiteral("project_donors"))
                             .select(QStringLiteral("donor_id"))
                             .count(supa::CountMethod::Exact)
                             .execute();
        const auto month = co_await client.from(QStringLiteral("project_donors"))
                               .select(QStringLiteral("donor_id"))
                               .gte(QStringLiteral("created_at"), monthStartUtc(QDateTime::currentDateTimeUtc()))
                               .count(supa::CountMethod::Exact)
                               .execute();
        DashboardStats stats;
        // A response without a count is read as 0.
        stats.activeProjects = active.count.value_or(0);
        stats.totalDonors = all.count.value_or(0);
        stats.newDonorsMonth = month.count.value_or(0);
        stats.donorChangePercentage = DashboardStats::percentageText(stats.newDonorsMonth, stats.totalDonors);
        co_return stats;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error fetching dashboard stats: ") + describe(e));
    }
    // This is reached only after a caught exception.
    co_return DashboardStats{};
}

QCoro::Task<QList<SearchResult>> ProjectService::globalSearch(QString query) const {
    try {
        // The text is matched literally: its LIKE wildcards and backslashes
        // are escaped, and the filter writer quotes the whole value, so
        // commas, dots, colons, parentheses and quotes cannot change the filter.
        const QString pattern = QStringLiteral("%") + supa::escapeLike(query) + QStringLiteral("%");
        // The three conditions go into one or_, so a row matches when any of the columns contains
        // the text.
        const QList<supa::Cond> anyColumn{supa::Cond::ilike(QStringLiteral("title"), pattern),
                                          supa::Cond::ilike(QStringLiteral("description"), pattern),
                                          supa::Cond::ilike(QStringLiteral("category"), pattern)};
        // This local `query` hides the parameter of the same name; the parameter is used only in
        // the pattern above.
        const supa::Query query = SupabaseManager::instance()
                                      .client()
                                      .from(QStringLiteral("searchable_content"))
                                      .select(QStringLiteral("*"))
                                      .or_(anyColumn)
                                      .limit(20);
        const auto response = co_await query.execute();
        QList<SearchResult> results;
        // toObject turns a non-object row into an empty object, which then fails the required
        // columns. Any failing row throws, and the whole search returns an empty list.
        for (const QJsonValue& row : response.rows()) results.append(SearchResult::fromJson(row.toObject()));
        co_return results;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error searching: ") + describe(e));
    }
    co_return QList<SearchResult>{};
}

// The row is inserted with toJson's ordered keys, which carry no id or timestamps. select("*")
// with single() expects exactly one row back, so the returned model carries the backend's id and
// timestamps. Any failure gives nullopt.
QCoro::Task<std::optional<ProjectModel>> ProjectService::createProject(ProjectModel project) const {
    try {
        const supa::Query insert = SupabaseManager::instance()
                                       .client()
                                       .from(QStringLiteral("projects"))
                                       .insertOrdered(project.toJson())
                                       .select(QStringLiteral("*"));
        const QJsonObject row = co_await insert.single();
        co_return ProjectModel::fromJson(row);
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error creating project: ") + describe(e));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ProjectService::donateToProject(QString projectId, QString donorId, double amount,
                                                  std::optional<QString> message, bool isAnonymous) const {
    try {
        // A plain QJsonObject is used here, so unlike createProject's insertOrdered this row has
        // no guaranteed key order.
        QJsonObject row;
        row.insert(QStringLiteral("project_id"), projectId);
        row.insert(QStringLiteral("donor_id"), donorId);
        row.insert(QStringLiteral("donation_amount"), amount);
        // Every donation is recorded as completed, and the amount goes out as a JSON double.
        row.insert(QStringLiteral("donation_status"), QStringLiteral("completed"));
        row.insert(QStringLiteral("donation_message"), message ? QJsonValue(*message) : QJsonValue());
        row.insert(QStringLiteral("is_anonymous"), isAnonymous);
        // Nothing is selected back, so the caller learns only whether the insert succeeded.
        co_await SupabaseManager::instance().client().from(QStringLiteral("project_donors")).insert(row).execute();
        co_return true;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error creating donation: ") + describe(e));
    }
    co_return false;
}

QCoro::Task<QList<ProjectModel>> ProjectService::getAllProjects() const {
    try {
        // Only public projects are listed, newest created_at first, with rows that have no date
        // placed last.
        const auto response = co_await SupabaseManager::instance()
                                  .client()
                                  .from(QStringLiteral("projects"))
                                  .select(QStringLiteral("*"))
                                  .eq(QStringLiteral("is_public"), true)
                                  .order(QStringLiteral("created_at"), supa::Desc, supa::NullsLast)
                                  .execute();
        QList<ProjectModel> projects;
        // A single malformed row throws here and turns the whole result into an empty list.
        for (const QJsonValue& row : response.rows()) projects.append(ProjectModel::fromJson(row.toObject()));
        co_return projects;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error fetching projects: ") + describe(e));
    }
    co_return QList<ProjectModel>{};
}
