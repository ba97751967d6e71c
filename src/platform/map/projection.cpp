/*
 * Converts between coordinates and Web Mercator world pixels, and picks the camera that fits a
 * box; cameraForBounds measures the box at zoom 0 and unprojects its centre.
 */
#include "platform/map/projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map {

namespace {
// The world's side in pixels doubles per zoom step: 256 at zoom 0, 512 at zoom 1.
double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }
} // namespace

QPointF project(const LatLng& position, double zoom) {
    const double size = worldSize(zoom);
    const double latitude = std::clamp(position.latitude, -kMaxLatitude, kMaxLatitude);
    const double x = (position.longitude + 180.0) / 360.0 * size;
    const double sinLat = std::sin(latitude * std::numbers::pi / 180.0);
    // At latitude 0 and longitude 0 with zoom 0, sinLat is 0 and the log is 0, so the point is
    // (128, 128), the centre of the 256-pixel world.
    const double y = (0.5 - std::log((1.0 + sinLat) / (1.0 - sinLat)) / (4.0 * std::numbers::pi)) * size;
    return {x, y};
}

LatLng unproject(const QPointF& world, double zoom) {
    const double size = worldSize(zoom);
    const double longitude = world.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * world.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {latitude, longitude};
}

CameraPosition cameraForBounds(const LatLngBounds& bounds, const QSize& viewport, double padding) {
    const QPointF sw = project(bounds.southwest, 0);
    const QPointF ne = project(bounds.northeast, 0);
    const double spanX = std::abs(ne.x() - sw.x());
    const double spanY = std::abs(sw.y() - ne.y());
    const QPointF centre((sw.x() + ne.x()) / 2.0, (sw.y() + ne.y()) / 2.0);
    const double freeX = std::max(1.0, viewport.width() - 2.0 * padding);
    const double freeY = std::max(1.0, viewport.height() - 2.0 * padding);
    double zoom = kMaxZoom;
    // A viewport of 800 by 600 with padding 50 leaves 700 by 500; a box 1 world pixel wide at zoom
    // 0 gives log2(700), about 9.45, and the smaller axis result wins. A zero span is skipped, so
    // a single point ends at kMaxZoom.
    if (spanX > 0) zoom = std::min(zoom, std::log2(freeX / spanX));
    if (spanY > 0) zoom = std::min(zoom, std::log2(freeY / spanY));
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    return {unproject(centre, 0), zoom};
}

} // namespace map
