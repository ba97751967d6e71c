/*
 * Acts as a hand-fed QGeoPositionInfoSource. It holds an optional current position and an error to
 * give for one-off requests. Pushed positions go out only while started, and each requestUpdate is
 * answered from the event loop. It counts starts and requests for tests to check.
 */
#include "platform/location/manual_position_source.h"

#include <QDateTime>
#include <QTimer>

namespace location {

ManualPositionSource::ManualPositionSource(QObject* parent) : QGeoPositionInfoSource(parent) {}

QGeoPositionInfo ManualPositionSource::fix(double latitude, double longitude, std::optional<double> altitude,
                                           std::optional<double> speed, std::optional<double> accuracy) {
    QGeoCoordinate coordinate(latitude, longitude);
    if (altitude) coordinate.setAltitude(*altitude);
    // The fix is stamped with the current UTC time.
    QGeoPositionInfo info(coordinate, QDateTime::currentDateTimeUtc());
    if (speed) info.setAttribute(QGeoPositionInfo::GroundSpeed, *speed);
    if (accuracy) info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, *accuracy);
    return info;
}

void ManualPositionSource::pushPosition(const QGeoPositionInfo& position) {
    // A push while stopped still becomes the current position that the next requestUpdate answers.
    m_current = position;
    if (m_started) emit positionUpdated(position);
}

void ManualPositionSource::pushError(Error error) {
    m_error = error;
    emit errorOccurred(error);
}

QGeoPositionInfo ManualPositionSource::lastKnownPosition(bool) const { return m_current.value_or(QGeoPositionInfo()); }

void ManualPositionSource::startUpdates() {
    m_started = true;
    // Each call counts, including repeated starts while already started.
    ++m_startCount;
}

void ManualPositionSource::stopUpdates() { m_started = false; }

void ManualPositionSource::requestUpdate(int) {
    ++m_requestCount;
    // The answer is decided when the queued call runs, so a position set after the request but
    // before the event loop is used. With no position and NoError, nothing is emitted, and the
    // caller's own timer has to end the wait.
    QTimer::singleShot(0, this, [this] {
        if (m_current) {
            emit positionUpdated(*m_current);
        } else if (m_requestError != NoError) {
            m_error = m_requestError;
            emit errorOccurred(m_requestError);
        }
    });
}

} // namespace location
