#pragma once
// Distance and ETA for the tracking screens: the last result per job, so a
// screen never shows another job's figures. One for the application, made
// by the root view at its first lookup with the jobs data access's single
// instance; changed() is the notification.

#include "core/models/hr_payroll_model.h"
#include "core/services/jobs_supabase_service.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

class LocationProvider : public QObject {
    Q_OBJECT
public:
    explicit LocationProvider(jobs::SupabaseService& service, QObject* parent = nullptr);

    static LocationProvider* of(const QWidget* widget);

    jobs::SupabaseService& supabaseService() const { return *m_service; }
    // The last finished calculation for `jobId`; none before the first.
    std::optional<jobs::DistanceAndEta> distanceAndEta(const QString& jobId) const;

    // Calculates, stores the result under `jobId` and notifies. When
    // calculations overlap, the one that finishes last stays.
    QCoro::Task<void> calculateDistanceAndETA(QString jobId, UserLocationData employeeLocation,
                                              UserLocationData jobLocation);
    // Notifies; keeps nothing.
    void updateCurrentLocation(const UserLocationData& location);

signals:
    void changed();

private:
    jobs::SupabaseService* m_service;
    QHash<QString, jobs::DistanceAndEta> m_distanceAndEta;
};
