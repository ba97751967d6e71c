#pragma once
// A position source driven by hand: tests, and runs that want to play a
// route. Readings are handed to it; it reports them the way a platform
// source does (positionUpdated while started, one answer per requestUpdate).

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>

#include <optional>

namespace location {

class ManualPositionSource : public QGeoPositionInfoSource {
    Q_OBJECT
public:
    explicit ManualPositionSource(QObject* parent = nullptr);

    // A position fix at the given coordinate, optionally with altitude,
    // ground speed and horizontal accuracy.
    static QGeoPositionInfo fix(double latitude, double longitude, std::optional<double> altitude = {},
                                std::optional<double> speed = {}, std::optional<double> accuracy = {});

    // What a one-off request answers (from the event loop): this position,
    // or, while none is set, the error set with setRequestError (by default
    // the time-out error; NoError means no answer at all).
    void setCurrentPosition(const std::optional<QGeoPositionInfo>& position) { m_current = position; }
    void setRequestError(Error error) { m_requestError = error; }

    // Streams a position now when started (and makes it the current one).
    void pushPosition(const QGeoPositionInfo& position);
    // Reports an error now.
    void pushError(Error error);

    bool isStarted() const { return m_started; }
    int startCount() const { return m_startCount; }
    int requestCount() const { return m_requestCount; }

    QGeoPositionInfo lastKnownPosition(bool fromSatellitePositioningMethodsOnly = false) const override;
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }

public slots:
    void startUpdates() override;
    void stopUpdates() override;
    void requestUpdate(int timeout = 0) override;

private:
    std::optional<QGeoPositionInfo> m_current;
    Error m_requestError = UpdateTimeoutError;
    Error m_error = NoError;
    bool m_started = false;
    int m_startCount = 0;
    int m_requestCount = 0;
};

} // namespace location
