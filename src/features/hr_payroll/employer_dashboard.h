#pragma once
// The employer's screen: four tabs (Dashboard, Jobs, Employees, Reports)
// over the employer's jobs and the employees who are online, with the jobs
// under way leading into live tracking and a status report. It has no app
// bar of its own; the job form and the tracking screen open as pages.

#include "core/models/hr_payroll_model.h"

#include <QWidget>

class AuthProvider;
class EmployeeProvider;
class JobProvider;
class QStackedWidget;
class QVBoxLayout;

namespace hr {
class TabButtons;
}

class EmployerDashboard : public QWidget {
    Q_OBJECT
public:
    enum Tab { dashboardTab = 0, jobsTab = 1, employeesTab = 2, reportsTab = 3 };

    explicit EmployerDashboard(QWidget* parent = nullptr);

    int selectedTab() const { return m_selectedTabIndex; }
    void selectTab(int index);

    static QString _formatDateTime(const QDateTime& time);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _loadData();
    void scheduleRebuild();
    void rebuild();
    void _buildDashboardTab(QVBoxLayout* into);
    void _buildJobsTab(QVBoxLayout* into);
    void _buildEmployeesTab(QVBoxLayout* into);
    void _buildReportsTab(QVBoxLayout* into);
    QWidget* _buildMetricCard(const QString& label, int value, const QColor& color, const QString& iconName);
    QWidget* _buildStatCard(const QString& label, int value, const QString& iconName);
    QWidget* _buildJobCard(const Job& job);
    QWidget* _buildActiveJobsMap(const QList<Job>& activeJobs);
    QWidget* newJobButton();
    void _navigateToJobRequest();
    void _navigateToJobTracking(const Job& job);

    AuthProvider* m_auth = nullptr;
    JobProvider* m_jobs = nullptr;
    EmployeeProvider* m_employees = nullptr;
    int m_selectedTabIndex = dashboardTab;
    bool m_started = false;
    bool m_rebuildScheduled = false;
    hr::TabButtons* m_tabButtons;
    QStackedWidget* m_stack;
    QList<QVBoxLayout*> m_tabContent;
};
