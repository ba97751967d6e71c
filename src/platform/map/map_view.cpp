/*
 * Draws a pannable, zoomable tile map. A camera (target and zoom) maps coordinates to widget
 * pixels through project and unproject at the camera zoom. Painting draws cached tiles fetched
 * from a URL template, or a grid, then pins, the location dot and one info window on top. Drags
 * pan, the wheel zooms about the pointer, and taps hit a pin or report a coordinate. Every camera
 * change goes through setCamera, which clamps and emits cameraChanged; panning, wheel zoom and
 * moveCamera cancel a running animation and the remembered bounds fit.
 */
#include "platform/map/map_view.h"

#include "platform/base/async.h"
#include "platform/http/http_overrides.h"
#include "platform/location/device_location.h"
#include "platform/ui/fonts.h"

#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace map {

namespace {

QString& urlTemplateSetting() {
    // One template for every view in the process; empty means the grid is drawn instead of tiles.
    static QString value;
    return value;
}

constexpr double kTapSlop = 4.0;   // pixels a press may move and still be a tap
constexpr int kPinHeight = 36;
constexpr int kPinWidth = 24;
// When the cache is full it is cleared all at once, not trimmed.
constexpr int kMaxCachedTiles = 384;

QColor pinColour(double hue) {
    // Wraps any hue into [0, 360): -30 gives fmod -30, +360 = 330, and fmod again gives 330; 720
    // gives 0.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0);
    return QColor::fromHsvF(float(h / 360.0), 0.85f, 0.92f);
}

} // namespace

void MapView::setTileUrlTemplate(const QString& urlTemplate) { urlTemplateSetting() = urlTemplate.trimmed(); }
QString MapView::tileUrlTemplate() { return urlTemplateSetting(); }

MapView::MapView(const CameraPosition& initialCamera, QWidget* parent) : QWidget(parent) {
    m_camera = initialCamera;
    m_camera.zoom = std::clamp(m_camera.zoom, kMinZoom, kMaxZoom);
    setMouseTracking(false);
    setMinimumSize(80, 80);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_myLocationButton = new QToolButton(this);
    m_myLocationButton->setObjectName(QStringLiteral("myLocationButton"));
    m_myLocationButton->setAccessibleName(QStringLiteral("My location"));
    m_myLocationButton->setIcon(ui::materialIcon(QStringLiteral("my_location"), QColor(0x61, 0x61, 0x61), 22));
    m_myLocationButton->setFixedSize(38, 38);
    m_myLocationButton->setCursor(Qt::PointingHandCursor);
    m_myLocationButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: white; border: 1px solid #D0D0D0; border-radius: 4px; }"
        "QToolButton:hover { background: #F2F2F2; }"));
    m_myLocationButton->hide();
    connect(m_myLocationButton, &QToolButton::clicked, this, &MapView::goToMyLocation);
}

MapView::~MapView() = default;

void MapView::setMarkers(const QList<Marker>& markers) {
    m_markers = markers;
    // An open info window survives only if its marker is still among the new ones.
    const bool stillThere = std::any_of(m_markers.begin(), m_markers.end(),
                                        [this](const Marker& m) { return m.id == m_infoMarker; });
    if (!stillThere) m_infoMarker.clear();
    update();
}

void MapView::showInfoWindow(const QString& markerId) {
    m_infoMarker = markerId;
    update();
}

void MapView::setCamera(const CameraPosition& camera) {
    // Latitude is clamped; longitude is kept as given, and drawTiles wraps tile columns around the
    // world.
    m_camera.target.latitude = std::clamp(camera.target.latitude, -kMaxLatitude, kMaxLatitude);
    m_camera.target.longitude = camera.target.longitude;
    m_camera.zoom = std::clamp(camera.zoom, kMinZoom, kMaxZoom);
    update();
    emit cameraChanged();
}

void MapView::moveCamera(const CameraPosition& camera) {
    // The fit and the animation are cancelled first, so neither moves the camera away again.
    m_fit.reset();
    if (m_animation) m_animation->stop();
    m_animationEnd.reset();
    setCamera(camera);
}

bool MapView::isAnimating() const { return m_animationEnd.has_value(); }

void MapView::animateCamera(const CameraPosition& camera) {
    m_fit.reset();
    // The animation is created once and reused. Each call restarts it from the current camera
    // towards the new end.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(350);
        m_animation->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (!m_animationStart || !m_animationEnd) return;
            const double t = value.toDouble();
            // Interpolate in world pixels at zoom 0, so the path is straight on screen.
            const QPointF a = project(m_animationStart->target, 0);
            const QPointF b = project(m_animationEnd->target, 0);
            CameraPosition c;
            c.target = unproject(a + (b - a) * t, 0);
            // Zoom changes linearly with the eased t, from the start zoom to the end zoom.
            c.zoom = m_animationStart->zoom + (m_animationEnd->zoom - m_animationStart->zoom) * t;
            setCamera(c);
        });
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            // The last frame snaps to the exact end. Clearing it then makes isAnimating false.
            if (m_animationEnd) setCamera(*m_animationEnd);
            m_animationEnd.reset();
        });
    }
    m_animation->stop();
    m_animationStart = m_camera;
    m_animationEnd = camera;
    m_animationEnd->zoom = std::clamp(camera.zoom, kMinZoom, kMaxZoom);
    m_animation->start();
}

void MapView::animateToBounds(const LatLngBounds& bounds, double padding) {
    animateCamera(cameraForBounds(bounds, size(), padding));
    // Set after animateCamera, which clears m_fit; a resize then refits to these bounds.
    m_fit = std::make_pair(bounds, padding);
}

QPointF MapView::centreWorld() const { return project(m_camera.target, m_camera.zoom); }

QPointF MapView::pointOf(const LatLng& position) const {
    // Example: in a 400x300 widget, a point 100 world pixels right of the centre lands at x = 100
    // + 200 = 300.
    return project(position, m_camera.zoom) - centreWorld() + QPointF(width() / 2.0, height() / 2.0);
}

LatLng MapView::coordinateAt(const QPointF& point) const {
    return unproject(centreWorld() + point - QPointF(width() / 2.0, height() / 2.0), m_camera.zoom);
}

void MapView::setMyLocationEnabled(bool enabled) {
    m_myLocationEnabled = enabled;
    m_myLocationButton->setVisible(enabled);
    placeButton();
    update();
}

void MapView::goToMyLocation() {
    QPointer<MapView> self(this);
    // The coroutine lambda captures nothing and takes the QPointer as a parameter, so the pointer
    // lives in the coroutine frame rather than in the temporary lambda. The null check after the
    // await catches a view destroyed meanwhile.
    base::startDetached([](QPointer<MapView> view) -> QCoro::Task<void> {
        try {
            const location::Reading reading = co_await location::DeviceLocation::instance().getLocation();
            if (!view || !reading.hasCoordinate()) co_return;
            // Kept for the blue dot painted when my-location is enabled.
            view->m_myLocation = LatLng{*reading.latitude, *reading.longitude};
            CameraPosition camera = view->m_camera;
            camera.target = *view->m_myLocation;
            view->animateCamera(camera);
        } catch (const std::exception&) {
            // No position: the camera stays where it is.
        }
    }(self));
}

void MapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeButton();
    // mapReady is emitted once, from the event loop after the first show.
    if (m_ready || m_readyScheduled) return;
    m_readyScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_ready = true;
        emit mapReady(this);
    });
}

void MapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButton();
    if (!m_fit) return;
    // The fit is recomputed for the new size with the same bounds and padding.
    const CameraPosition fitted = cameraForBounds(m_fit->first, size(), m_fit->second);
    if (m_animationEnd) m_animationEnd = fitted;  // the running move heads for the new fit
    else setCamera(fitted);
}

void MapView::placeButton() {
    // Top-right corner with a 10-pixel margin.
    m_myLocationButton->move(width() - m_myLocationButton->width() - 10, 10);
}

const Marker* MapView::markerAt(const QPointF& point) const {
    // The topmost pin (drawn last) wins.
    for (auto it = m_markers.crbegin(); it != m_markers.crend(); ++it) {
        const QPointF tip = pointOf(it->position);
        // The hit area is the pin's box above its tip: a tip at (100, 200) covers x 88 to 112 and
        // y 164 to 200.
        const QRectF pin(tip.x() - kPinWidth / 2.0, tip.y() - kPinHeight, kPinWidth, kPinHeight);
        if (pin.contains(point)) return &*it;
    }
    return nullptr;
}

void MapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragging = false;
    m_pressAt = m_lastAt = event->position();
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    const QPointF at = event->position();
    // Movement beyond the slop turns the press into a drag: moving by (3, 2) is 5 pixels, so it
    // drags.
    if (!m_dragging && (at - m_pressAt).manhattanLength() > kTapSlop) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    if (!m_dragging) return;
    m_fit.reset();
    if (m_animation) m_animation->stop();
    m_animationEnd.reset();
    // The world centre moves against the pointer, so the map follows it.
    const QPointF world = centreWorld() - (at - m_lastAt);
    m_lastAt = at;
    setCamera({unproject(world, m_camera.zoom), m_camera.zoom});
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a matching left press goes to the base class.
    if (event->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    unsetCursor();
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    if (const Marker* marker = markerAt(event->position())) {
        const QString id = marker->id;
        showInfoWindow(id);
        emit markerTapped(id);
        return;
    }
    // A tap on empty map closes any info window before reporting the coordinate.
    if (!m_infoMarker.isEmpty()) {
        m_infoMarker.clear();
        update();
    }
    emit tapped(coordinateAt(event->position()));
}

void MapView::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120 units and moves half a zoom level, so at zoom 10 one notch up gives
    // 10.5.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    m_fit.reset();
    if (m_animation) m_animation->stop();
    m_animationEnd.reset();
    // Zoom about the pointer: the coordinate under it stays under it.
    const QPointF at = event->position();
    const LatLng anchor = coordinateAt(at);
    const double zoom = std::clamp(m_camera.zoom + steps * 0.5, kMinZoom, kMaxZoom);
    const QPointF anchorWorld = project(anchor, zoom);
    // The new centre is the anchor's world point at the new zoom, less the pointer's offset from
    // the widget centre.
    const QPointF centre = anchorWorld - (at - QPointF(width() / 2.0, height() / 2.0));
    setCamera({unproject(centre, zoom), zoom});
    event->accept();
}

void MapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF topLeft = centreWorld() - QPointF(width() / 2.0, height() / 2.0);
    // The grid is drawn when there is no template or no tile is cached yet.
    m_drewTiles = !tileUrlTemplate().isEmpty() && drawTiles(painter, topLeft);
    if (!m_drewTiles) drawGrid(painter, topLeft);
    for (const Marker& marker : m_markers) drawMarker(painter, marker);
    if (m_myLocationEnabled && m_myLocation) {
        const QPointF at = pointOf(*m_myLocation);
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(QColor(0x1E, 0x88, 0xE5));
        painter.drawEllipse(at, 8, 8);
    }
    // The info window is drawn last, so it sits above pins and the dot.
    for (const Marker& marker : m_markers)
        if (marker.id == m_infoMarker) drawInfoWindow(painter, marker);
}

void MapView::drawGrid(QPainter& painter, const QPointF& topLeft) const {
    painter.fillRect(rect(), QColor(0xEE, 0xEB, 0xE4));
    // Lines every tile at the nearest whole zoom, finer lines every quarter.
    const double tileZoom = std::floor(m_camera.zoom);
    // At zoom 3.5 the floor is 3, so the fine lines are kTileSize * 2^0.5 / 4 apart and the coarse
    // lines four times that.
    const double step = kTileSize * std::exp2(m_camera.zoom - tileZoom) / 4.0;
    for (int pass = 0; pass < 2; ++pass) {
        const double spacing = pass == 0 ? step : step * 4.0;
        painter.setPen(QPen(pass == 0 ? QColor(0xE2, 0xDE, 0xD5) : QColor(0xD3, 0xCE, 0xC3), pass == 0 ? 1 : 1.5));
        // The first line sits on the next multiple of the spacing in world pixels, converted to
        // widget x.
        const double firstX = std::ceil(topLeft.x() / spacing) * spacing - topLeft.x();
        for (double x = firstX; x < width(); x += spacing) painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        const double firstY = std::ceil(topLeft.y() / spacing) * spacing - topLeft.y();
        for (double y = firstY; y < height(); y += spacing) painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
}

bool MapView::drawTiles(QPainter& painter, const QPointF& topLeft) {
    painter.fillRect(rect(), QColor(0xEE, 0xEB, 0xE4));
    // Tiles come from the nearest whole zoom within 0 to 19 and are scaled by 2^(zoom - z). Zoom
    // 4.6 uses z 5 at about 0.76 scale.
    const int z = int(std::clamp(std::round(m_camera.zoom), 0.0, 19.0));
    const double scale = std::exp2(m_camera.zoom - z);
    const double tile = kTileSize * scale;
    const int count = 1 << z;
    const int firstX = int(std::floor(topLeft.x() / tile));
    // Rows are clamped to the world's 0 to count-1; columns are not, and wrap below.
    const int firstY = std::max(0, int(std::floor(topLeft.y() / tile)));
    const int lastX = int(std::floor((topLeft.x() + width()) / tile));
    const int lastY = std::min(count - 1, int(std::floor((topLeft.y() + height()) / tile)));
    bool any = false;
    for (int ty = firstY; ty <= lastY; ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            // A positive modulo: with count 8, column -1 gives ((-1 % 8) + 8) % 8 = 7.
            const int wrapped = ((tx % count) + count) % count;
            QString url = tileUrlTemplate();
            url.replace(QStringLiteral("{z}"), QString::number(z))
                .replace(QStringLiteral("{x}"), QString::number(wrapped))
                .replace(QStringLiteral("{y}"), QString::number(ty));
            const QRectF target(tx * tile - topLeft.x(), ty * tile - topLeft.y(), tile, tile);
            const auto found = m_tiles.constFind(url);
            // A cached tile is drawn, and a missing one is requested. The result says whether any
            // tile was drawn.
            if (found != m_tiles.cend()) {
                painter.drawPixmap(target, *found, found->rect());
                any = true;
            } else {
                requestTile(url);
            }
        }
    }
    return any;
}

void MapView::requestTile(const QString& url) {
    // m_pending holds every URL already asked for, so a tile is requested only once.
    if (m_pending.contains(url)) return;
    const QUrl address(url);
    // Only valid http and https addresses are fetched.
    if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
        return;
    // The client is made on first need and is owned by the view.
    if (!m_network) m_network = http::createClient(this);
    m_pending.insert(url, true);
    QNetworkRequest request(address);
    request.setTransferTimeout(20000);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        QPixmap picture;
        // At most 4 MiB of the reply is read. A network error or undecodable data keeps the URL
        // pending.
        if (reply->error() == QNetworkReply::NoError && picture.loadFromData(reply->read(4 * 1024 * 1024))) {
            if (m_tiles.size() >= kMaxCachedTiles) m_tiles.clear();
            m_tiles.insert(url, picture);
            m_pending.remove(url);
            update();
        }
        // A failed tile stays marked, so it is not asked for again in a loop.
    });
}

void MapView::drawMarker(QPainter& painter, const Marker& marker) const {
    const QPointF tip = pointOf(marker.position);
    // Pins whose tip is more than one pin size outside the widget are skipped.
    if (!rect().adjusted(-kPinWidth, -kPinHeight, kPinWidth, kPinHeight).contains(tip.toPoint())) return;
    const double r = kPinWidth / 2.0;
    const QPointF centre(tip.x(), tip.y() - kPinHeight + r);
    QPainterPath pin;
    pin.moveTo(tip);
    // A teardrop: up the left side from the tip, over the top in a half circle, and down the right
    // side back to the tip.
    pin.cubicTo(tip.x() - r * 0.35, tip.y() - r * 0.9, centre.x() - r, centre.y() + r * 0.6, centre.x() - r, centre.y());
    pin.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 180, -180);
    pin.cubicTo(centre.x() + r, centre.y() + r * 0.6, tip.x() + r * 0.35, tip.y() - r * 0.9, tip.x(), tip.y());
    const QColor colour = pinColour(marker.hue);
    painter.setPen(QPen(colour.darker(140), 1));
    painter.setBrush(colour);
    painter.drawPath(pin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.darker(170));
    painter.drawEllipse(centre, r * 0.35, r * 0.35);
}

void MapView::drawInfoWindow(QPainter& painter, const Marker& marker) const {
    const QPointF tip = pointOf(marker.position);
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics snippetMetrics(font());
    // The text width is the wider of title and snippet, capped at 260 pixels; the box adds 10
    // pixels on each side.
    const int textWidth = std::min(260, std::max(titleMetrics.horizontalAdvance(marker.infoTitle),
                                                 snippetMetrics.horizontalAdvance(marker.infoSnippet)));
    const int boxWidth = textWidth + 20;
    const int boxHeight = titleMetrics.height() + (marker.infoSnippet.isEmpty() ? 0 : snippetMetrics.height()) + 14;
    // The box sits 8 pixels above the pin's top, and its arrow reaches 7 pixels below the box.
    const QRectF box(tip.x() - boxWidth / 2.0, tip.y() - kPinHeight - 8 - boxHeight, boxWidth, boxHeight);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 6, 6);
    QPolygonF arrow;
    arrow << QPointF(tip.x() - 7, box.bottom()) << QPointF(tip.x() + 7, box.bottom())
          << QPointF(tip.x(), box.bottom() + 7);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(arrow);
    painter.setPen(QColor(0x21, 0x21, 0x21));
    painter.setFont(titleFont);
    const QRectF titleRect(box.left() + 10, box.top() + 7, textWidth, titleMetrics.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(marker.infoTitle, Qt::ElideRight, textWidth));
    if (!marker.infoSnippet.isEmpty()) {
        painter.setFont(font());
        painter.setPen(QColor(0x61, 0x61, 0x61));
        painter.drawText(QRectF(titleRect.left(), titleRect.bottom(), textWidth, snippetMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         snippetMetrics.elidedText(marker.infoSnippet, Qt::ElideRight, textWidth));
    }
}

} // namespace map
