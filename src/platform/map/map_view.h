#pragma once
// A map of our own: a Web Mercator view with markers (pins of a hue, each
// with an info window shown when the pin is tapped), taps reported as
// coordinates, drag to pan, wheel to zoom, animated camera moves to a point
// or to bounds with a margin, and the device's own position with its button.
//
// The background comes from raster tiles when a URL template is set
// ("https://tiles.example/{z}/{x}/{y}.png", see setTileUrlTemplate); there is
// no built-in host, and without a template it draws a neutral grid, so
// nothing is fetched. The traffic flag is kept but draws nothing: there is no
// traffic provider on the desktop.
//
// The view announces mapReady(this) once, from the event loop after it was
// first shown; callers keep the pointer as their controller.

#include "platform/map/projection.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QNetworkAccessManager;
class QToolButton;
class QVariantAnimation;

namespace map {

struct Marker {
    QString id;
    LatLng position;
    double hue = 0.0;  // 0 red, 120 green, 240 blue
    QString infoTitle;
    QString infoSnippet;
};

class MapView : public QWidget {
    Q_OBJECT
public:
    explicit MapView(const CameraPosition& initialCamera, QWidget* parent = nullptr);
    ~MapView() override;

    // The tile address template with {z}, {x} and {y}; empty: the grid.
    static void setTileUrlTemplate(const QString& urlTemplate);
    static QString tileUrlTemplate();

    void setMarkers(const QList<Marker>& markers);
    const QList<Marker>& markers() const { return m_markers; }
    // The marker whose info window shows, or empty.
    QString shownInfoWindow() const { return m_infoMarker; }
    void showInfoWindow(const QString& markerId);

    CameraPosition camera() const { return m_camera; }
    // Where a running animation ends; the camera when none runs.
    CameraPosition targetCamera() const { return m_animationEnd.value_or(m_camera); }
    void moveCamera(const CameraPosition& camera);
    void animateCamera(const CameraPosition& camera);
    // Keeps showing the bounds when the view's size changes, until the
    // camera is moved otherwise.
    void animateToBounds(const LatLngBounds& bounds, double padding);
    bool isAnimating() const;

    // Widget pixels and coordinates under the current camera.
    QPointF pointOf(const LatLng& position) const;
    LatLng coordinateAt(const QPointF& point) const;

    bool isReady() const { return m_ready; }

    // The device's own position: a dot, and a button that centres on it.
    void setMyLocationEnabled(bool enabled);
    bool myLocationEnabled() const { return m_myLocationEnabled; }
    std::optional<LatLng> myLocation() const { return m_myLocation; }
    QToolButton* myLocationButton() const { return m_myLocationButton; }
    // Reads the position once and moves the camera to it (the button).
    void goToMyLocation();

    void setTrafficEnabled(bool enabled) { m_trafficEnabled = enabled; }
    bool trafficEnabled() const { return m_trafficEnabled; }

    // Whether the last paint drew tiles (false: the grid).
    bool drewTiles() const { return m_drewTiles; }

signals:
    void mapReady(map::MapView* controller);
    void tapped(const map::LatLng& position);
    void markerTapped(const QString& markerId);
    void cameraChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setCamera(const CameraPosition& camera);
    QPointF centreWorld() const;
    const Marker* markerAt(const QPointF& point) const;
    void drawGrid(QPainter& painter, const QPointF& topLeftWorld) const;
    bool drawTiles(QPainter& painter, const QPointF& topLeftWorld);
    void requestTile(const QString& url);
    void drawMarker(QPainter& painter, const Marker& marker) const;
    void drawInfoWindow(QPainter& painter, const Marker& marker) const;
    void placeButton();

    CameraPosition m_camera;
    QList<Marker> m_markers;
    QString m_infoMarker;
    QVariantAnimation* m_animation = nullptr;
    std::optional<CameraPosition> m_animationStart;
    std::optional<CameraPosition> m_animationEnd;
    std::optional<std::pair<LatLngBounds, double>> m_fit;  // bounds and padding kept in view
    bool m_ready = false;
    bool m_readyScheduled = false;
    bool m_myLocationEnabled = false;
    std::optional<LatLng> m_myLocation;
    QToolButton* m_myLocationButton = nullptr;
    bool m_trafficEnabled = false;
    bool m_drewTiles = false;
    // Dragging.
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
    // Tiles of this view: loaded pictures and the addresses under way.
    QNetworkAccessManager* m_network = nullptr;
    QHash<QString, QPixmap> m_tiles;
    QHash<QString, bool> m_pending;
};

} // namespace map
