#pragma once
// The home page's four statistic cards. Two figures come from the backend
// (new donations this month, active projects); "Active Projects" opens a
// dialog of the public active and planning projects.

#include "core/widgets/projects/project_model.h"
#include "core/widgets/projects/project_service.h"

#include <QCoroTask>
#include <QWidget>

class ModernStatCard;
namespace ui {
class RatioGridLayout;
}

class StatsGrid : public QWidget {
    Q_OBJECT
public:
    explicit StatsGrid(QWidget* parent = nullptr);

    bool isLoading() const { return isLoading_; }
    const DashboardStats& stats() const { return stats_; }
    int columns() const;
    QList<ModernStatCard*> cards() const { return m_cards; }

    // Column count for an available width: 4 from 1024, 2 from 600, else 1.
    static int columnsForWidth(int width);

signals:
    void statsLoaded();
    void activeProjectsDialogShown(QDialog* dialog);

private:
    QCoro::Task<void> _loadStats();
    QCoro::Task<void> _showActiveProjectsDialog();
    QWidget* _buildProjectListItem(const ProjectModel& project, QDialog* dialog);

    ProjectService projectService;
    DashboardStats stats_;
    bool isLoading_ = true;
    ui::RatioGridLayout* m_grid;
    QList<ModernStatCard*> m_cards;
};
