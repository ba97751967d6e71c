#pragma once
// Data access for maker projects and donations, plus two dashboard queries
// that are not about one project: the statistics and the global search.
// Holds no state; every user makes its own instance, and all of them work
// on the shared backend client. No operation throws: each catches its own
// errors, prints one console line and returns its fallback.

#include "core/widgets/projects/project_model.h"
#include "core/widgets/projects/search_result.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct DashboardStats {
    qint64 activeProjects = 0;             // "active_projects"
    qint64 totalDonors = 0;                // "total_donors" (donation rows)
    qint64 newDonorsMonth = 0;             // "new_donors_month"
    QString donorChangePercentage = QStringLiteral("+0%");  // "donor_change_percentage"

    // "+" and round(newThisMonth / total * 100) and "%"; "+0%" below one row.
    static QString percentageText(qint64 newThisMonth, qint64 total);
};

class ProjectService {
public:
    ProjectService() = default;

    QCoro::Task<DashboardStats> getDashboardStats() const;
    // Rows of `searchable_content` whose title, description or category
    // contains `query` (as typed, not trimmed), ignoring case; at most 20.
    QCoro::Task<QList<SearchResult>> globalSearch(QString query) const;
    QCoro::Task<std::optional<ProjectModel>> createProject(ProjectModel project) const;
    QCoro::Task<bool> donateToProject(QString projectId, QString donorId, double amount,
                                      std::optional<QString> message, bool isAnonymous) const;
    // The public projects, newest first.
    QCoro::Task<QList<ProjectModel>> getAllProjects() const;

    // The first instant of `nowUtc`'s month in UTC as ISO-8601 text with
    // milliseconds and "Z" (2025-03-01T00:00:00.000Z).
    static QString monthStartUtc(const QDateTime& now);
};
