#pragma once
// The field employee's screen: a header with the online switch (going
// online starts location reporting and marks the employee online; going
// offline stops both), and four tabs: Dashboard, Jobs (the pending jobs
// matching the employee's skills), Active (the live tracking view of the
// employee's job) and Profile. Jobs are accepted from their cards and
// moved on (start, complete) from the active job's card.

#include "features/hr_payroll/job_tracking_screen.h"
#include "features/hr_payroll/jobs_dashboard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <optional>

class LocationProvider;
class LocationService;
class QLabel;

namespace hr {
class OnlineSwitch;
}

class EmployeeDashboard : public hr::JobsDashboard {
    Q_OBJECT
public:
    enum Tab { dashboardTab = 0, jobsTab = 1, activeTab = 2, profileTab = 3 };

    explicit EmployeeDashboard(QWidget* parent = nullptr);
    // Stops reporting; an employee shown online is written offline.
    ~EmployeeDashboard() override;

    bool isOnline() const { return m_isOnline; }
    // The tracking view of the Active tab while that tab shows a job.
    JobTrackingScreen* trackingView() const { return m_trackingView; }

    QCoro::Task<void> _initializeEmployee();
    QCoro::Task<void> _toggleOnlineStatus(bool value);
    QCoro::Task<void> _acceptJob(Job job);
    QCoro::Task<void> _updateJobStatus(Job job);

protected:
    void firstShown() override;
    void rebuild() override;

private:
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

    LocationService& m_locationService;
    bool m_isOnline = false;

    QPointer<LocationProvider> m_location;
    // The signed-in employee last acted for, and how many go-online
    // sequences are under way (closing then writes offline as well).
    QString m_userId;
    int m_goingOnline = 0;

    QLabel* m_onlineLabel;
    hr::OnlineSwitch* m_switch;
    QPointer<JobTrackingScreen> m_trackingView;
};
