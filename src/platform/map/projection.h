#pragma once
// Web Mercator: coordinates to "world pixels" at a zoom level (the whole
// world is 256 * 2^zoom pixels wide, x grows east, y grows south) and back,
// and the camera that shows a bounding box inside a viewport.

#include <QPointF>
#include <QSize>

namespace map {

struct LatLng {
    double latitude = 0.0;
    double longitude = 0.0;
    friend bool operator==(const LatLng&, const LatLng&) = default;
};

struct LatLngBounds {
    LatLng southwest;
    LatLng northeast;
};

struct CameraPosition {
    LatLng target;
    double zoom = 0.0;
};

inline constexpr int kTileSize = 256;
inline constexpr double kMinZoom = 2.0;
inline constexpr double kMaxZoom = 21.0;
// Beyond this latitude the projection runs off to infinity; positions are clamped.
inline constexpr double kMaxLatitude = 85.05112878;

QPointF project(const LatLng& position, double zoom);
LatLng unproject(const QPointF& world, double zoom);

// The camera that shows `bounds` centred in `viewport` with `padding`
// logical pixels left free on every side; the zoom is the largest that fits,
// within [kMinZoom, kMaxZoom].
CameraPosition cameraForBounds(const LatLngBounds& bounds, const QSize& viewport, double padding);

} // namespace map
