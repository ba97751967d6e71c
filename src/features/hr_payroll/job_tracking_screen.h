#pragma once
// One job on a map: the job's place and, while the job is assigned or in
// progress, the employee's live position with distance, travel time and
// arrival time. Below the map the job's details; a floating button opens a
// contact sheet for the employee. The job's status follows the jobs the
// dashboards load, and "Refresh" reads the job again.

#include "core/models/hr_payroll_model.h"
#include "platform/map/map_view.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QTimer;
class QToolButton;

namespace jobs {
class EmployeeLocationFeed;
}
namespace ui {
class PageAppBar;
}

class JobTrackingScreen : public QWidget {
    Q_OBJECT
public:
    explicit JobTrackingScreen(const Job& job, QWidget* parent = nullptr);
    ~JobTrackingScreen() override;

    const Job& job() const { return m_job; }
    ui::PageAppBar* appBar() const { return m_appBar; }
    map::MapView* mapView() const { return m_map; }
    // Whether the screen follows the employee's live position.
    bool tracks() const;
    bool hasLocationSubscription() const { return m_locationSubscription != nullptr; }
    const QTimer* updateTimer() const { return m_updateTimer; }
    std::optional<UserLocationData> employeeLocation() const { return m_employeeLocation; }
    // Ends the feed and the timer (also done when the screen goes).
    void release();

    static map::LatLngBounds _calculateBounds(const QList<map::Marker>& markers);
    static QString _formatDateTime(const QDateTime& time);
    static QString _formatTime(const QDateTime& time);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _initializeTracking();
    void _subscribeToEmployeeLocation();
    void _startPeriodicUpdates();
    void _setupMarkers();
    void _updateMapAndRoute();
    void _calculateDistanceAndETA();
    void _fitMapToMarkers();
    void _showEmployeeContact();
    void refreshChips();
    // Takes a newer copy of the job: status chip, live position.
    void applyJob(const Job& job);
    QCoro::Task<void> reloadJob();
    void placeContactButton();

    Job m_job;
    ui::PageAppBar* m_appBar;
    map::MapView* m_map;
    QFrame* m_mapFrame;
    QPointer<map::MapView> m_mapController;
    std::shared_ptr<jobs::EmployeeLocationFeed> m_locationSubscription;
    std::optional<UserLocationData> m_employeeLocation;
    QTimer* m_updateTimer = nullptr;
    QList<map::Marker> m_markers;
    QLabel* m_statusChip;
    QWidget* m_chipRow;
    QHBoxLayout* m_chipLayout;
    QPushButton* m_contactButton = nullptr;
    bool m_providerConnected = false;
};
