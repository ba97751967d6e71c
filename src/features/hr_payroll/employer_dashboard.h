#pragma once
// The employer's screen: four tabs (Dashboard, Jobs, Employees, Reports)
// over the employer's jobs and the employees who are online, with the jobs
// under way leading into live tracking and a status report. It has no app
// bar of its own; the job form and the tracking screen open as pages.

#include "features/hr_payroll/jobs_dashboard.h"

class QVBoxLayout;

class EmployerDashboard : public hr::JobsDashboard {
    Q_OBJECT
public:
    enum Tab { dashboardTab = 0, jobsTab = 1, employeesTab = 2, reportsTab = 3 };

    explicit EmployerDashboard(QWidget* parent = nullptr);

    static QString _formatDateTime(const QDateTime& time);

protected:
    void firstShown() override;
    void rebuild() override;

private:
    void _loadData();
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
};
