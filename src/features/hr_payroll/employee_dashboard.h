#pragma once
// The field employee's screen: a header with the online switch (going
// online starts location reporting and marks the employee online; going
// offline stops both), and four tabs: Dashboard, Jobs (the pending jobs
// matching the employee's skills), Active (the live tracking view of the
// employee's job) and Profile. Jobs are accepted from their cards and
// moved on (start, complete) from the active job's card.

#include "core/models/hr_payroll_model.h"
#include "features/hr_payroll/job_tracking_screen.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class AuthProvider;
class EmployeeProvider;
class JobProvider;
class LocationProvider;
class LocationService;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace hr {
class OnlineSwitch;
class TabButtons;
}

class EmployeeDashboard : public QWidget {
    Q_OBJECT
public:
    enum Tab { dashboardTab = 0, jobsTab = 1, activeTab = 2, profileTab = 3 };

    explicit EmployeeDashboard(QWidget* parent = nullptr);
    // Stops reporting; an employee shown online is written offline.
    ~EmployeeDashboard() override;

    int selectedTab() const { return m_selectedTab; }
    void selectTab(int index);
    bool isOnline() const { return m_isOnline; }
    // The tracking view of the Active tab while that tab shows a job.
    JobTrackingScreen* trackingView() const { return m_trackingView; }

    QCoro::Task<void> _initializeEmployee();
    QCoro::Task<void> _toggleOnlineStatus(bool value);
    QCoro::Task<void> _acceptJob(Job job);
    QCoro::Task<void> _updateJobStatus(Job job);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void refreshHeader();
    void releaseTracking();
    std::optional<QJsonObject> profile() const;
    QStringList profileSkills() const;
    void _buildDashboardTab(QVBoxLayout* into);
    void _buildJobsTab(QVBoxLayout* into);
    void _buildActiveJobTab(QVBoxLayout* into);
    void _buildProfileTab(QVBoxLayout* into);
    QWidget* _buildJobCard(const Job& job);
    QWidget* activeJobCard(const Job& job);
    QWidget* _buildStatusCard(const QString& title, const QString& value, const QString& iconName, const QColor& color);
    QWidget* _buildProfileRow(const QString& label, const QString& value);
    QWidget* welcomeAvatar(int radius, bool withDot);
    void _navigateToJobTracking(const Job& job);

    LocationService& m_locationService;
    int m_selectedTab = dashboardTab;
    bool m_isOnline = false;

    QPointer<AuthProvider> m_auth;
    QPointer<JobProvider> m_jobs;
    QPointer<EmployeeProvider> m_employees;
    QPointer<LocationProvider> m_location;
    bool m_started = false;
    bool m_rebuildScheduled = false;
    // The signed-in employee last acted for, and how many go-online
    // sequences are under way (closing then writes offline as well).
    QString m_userId;
    int m_goingOnline = 0;

    QLabel* m_onlineLabel;
    hr::OnlineSwitch* m_switch;
    hr::TabButtons* m_tabButtons;
    QStackedWidget* m_stack;
    QList<QVBoxLayout*> m_tabContent;
    QPointer<JobTrackingScreen> m_trackingView;
};
