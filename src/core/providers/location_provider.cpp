/*
 * Keeps the latest distance-and-ETA result for each job id in a hash, filled by
 * calculateDistanceAndETA, whose await on the data access may outlive the provider. Screens look
 * results up by job id and re-read them on changed().
 */
#include "core/providers/location_provider.h"

#include "core/screens/auth/auth_provider.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"

#include <QPointer>

#include <exception>

LocationProvider::LocationProvider(jobs::SupabaseService& service, QObject* parent)
    : QObject(parent), m_service(&service) {}

LocationProvider* LocationProvider::of(const QWidget* widget) {
    AppStateHost* host = AppStateHost::of(widget);
    return host ? host->locationProvider() : nullptr;
}

// Returns a copy of the stored result; an id that was never calculated gives none.
std::optional<jobs::DistanceAndEta> LocationProvider::distanceAndEta(const QString& jobId) const {
    const auto found = m_distanceAndEta.constFind(jobId);
    if (found == m_distanceAndEta.constEnd()) return std::nullopt;
    return *found;
}

QCoro::Task<void> LocationProvider::calculateDistanceAndETA(QString jobId, UserLocationData employeeLocation,
                                                            UserLocationData jobLocation) {
    QPointer<LocationProvider> self(this);
    try {
        const jobs::DistanceAndEta result = co_await m_service->calculateDistanceAndETA(employeeLocation, jobLocation);
        if (!self) co_return;  // the root view closed meanwhile
        // insert overwrites any earlier result for the same job, which is why the calculation that
        // finishes last wins.
        m_distanceAndEta.insert(jobId, result);
        emit changed();
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error calculating distance and ETA: ") + base::errorText(e));
    }
}

// The location argument is ignored; listeners simply re-read on the notification.
void LocationProvider::updateCurrentLocation(const UserLocationData&) { emit changed(); }
