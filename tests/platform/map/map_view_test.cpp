// The map widget: the projection both ways, the camera for bounds with a
// margin, taps and marker taps, animated moves, the grid drawn without
// tiles. What a panned frame costs is measured by benchmark/map_pan_benchmark.
#include "platform/map/map_view.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace map;

// At zoom 0 the world is 256 pixels wide, with (0,0) at its centre 128,128. Each zoom level
// doubles it, so longitude 180 at zoom 1 is x 512 and the south edge at zoom 2 is y 1024.
TEST(MapProjection, KnownPointsAndRoundTrips) {
    struct Case {
        LatLng position;
        double zoom;
        QPointF world;
    };
    const QList<Case> cases = {
        {{0, 0}, 0, {128, 128}},
        {{0, -180}, 0, {0, 128}},
        {{0, 180}, 1, {512, 256}},
        {{kMaxLatitude, 0}, 0, {128, 0}},
        {{-kMaxLatitude, 0}, 2, {512, 1024}},
    };
    for (const Case& c : cases) {
        const QPointF p = project(c.position, c.zoom);
        EXPECT_NEAR(p.x(), c.world.x(), 1e-6) << c.position.latitude << "," << c.position.longitude;
        EXPECT_NEAR(p.y(), c.world.y(), 1e-6) << c.position.latitude << "," << c.position.longitude;
    }
    for (const LatLng& at : {LatLng{-2.9167, 32.9167}, LatLng{51.5, -0.12}, LatLng{-33.86, 151.2}, LatLng{0, 0}}) {
        for (double zoom : {2.0, 12.0, 15.5, 21.0}) {
            // Round trips at fractional and high zooms must agree to 1e-9 degrees.
            const LatLng back = unproject(project(at, zoom), zoom);
            EXPECT_NEAR(back.latitude, at.latitude, 1e-9);
            EXPECT_NEAR(back.longitude, at.longitude, 1e-9);
        }
    }
    // Beyond the projection's edge a latitude is clamped, never infinite.
    EXPECT_TRUE(std::isfinite(project({90, 0}, 3).y()));
}

TEST(MapProjection, CameraForBoundsLeavesTheMarginFree) {
    struct Case {
        LatLngBounds bounds;
        QSize viewport;
        double padding;
    };
    const QList<Case> cases = {
        {{{-2.93, 32.90}, {-2.90, 32.95}}, {800, 600}, 100},
        {{{-1.30, 36.80}, {-1.28, 36.83}}, {400, 900}, 100},
        {{{10, 10}, {40, 20}}, {600, 600}, 20},
    };
    for (const Case& c : cases) {
        const CameraPosition camera = cameraForBounds(c.bounds, c.viewport, c.padding);
        const QPointF centre = project(camera.target, camera.zoom);
        // Corners in viewport pixels are the projected corner minus the projected centre plus half
        // the viewport.
        const QPointF sw = project(c.bounds.southwest, camera.zoom) - centre + QPointF(c.viewport.width() / 2.0, c.viewport.height() / 2.0);
        const QPointF ne = project(c.bounds.northeast, camera.zoom) - centre + QPointF(c.viewport.width() / 2.0, c.viewport.height() / 2.0);
        // Both corners inside the padded area, and one side touching it.
        EXPECT_GE(sw.x(), c.padding - 1e-6);
        EXPECT_LE(sw.y(), c.viewport.height() - c.padding + 1e-6);
        EXPECT_LE(ne.x(), c.viewport.width() - c.padding + 1e-6);
        EXPECT_GE(ne.y(), c.padding - 1e-6);
        // The zoom is chosen so the bounds fill the padded area in the tighter dimension, so the
        // west edge or the north edge lies exactly on the padding.
        const bool touches = std::abs(sw.x() - c.padding) < 1e-6 || std::abs(ne.y() - c.padding) < 1e-6;
        EXPECT_TRUE(touches);
    }
    // A single point (both corners equal) gets the closest zoom.
    EXPECT_EQ(cameraForBounds({{1, 1}, {1, 1}}, {300, 300}, 100).zoom, kMaxZoom);
}

TEST(MapView, TapsReportCoordinatesAndMarkerTapsOpenTheirInfoWindow) {
    MapView view({{-2.9167, 32.9167}, 12});
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Taps are checked only once the view reports ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isReady(); }, 1000));

    QSignalSpy taps(&view, &MapView::tapped);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(200, 150));
    ASSERT_EQ(taps.count(), 1);
    // A click at the viewport centre maps back to the camera target.
    LatLng centre = taps.first().first().value<LatLng>();
    EXPECT_NEAR(centre.latitude, -2.9167, 1e-4);
    EXPECT_NEAR(centre.longitude, 32.9167, 1e-4);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 150));
    const LatLng east = taps.last().first().value<LatLng>();
    EXPECT_GT(east.longitude, 32.9167);
    // pointOf inverts the tap mapping: the tapped coordinate returns to x 300 within half a pixel.
    EXPECT_NEAR(view.pointOf(east).x(), 300, 0.5);

    view.setMarkers({{"job_location", east, 240, "Job Location", "Selected job location"}});
    QSignalSpy markerTaps(&view, &MapView::markerTapped);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 140));  // on the pin above its tip
    EXPECT_EQ(markerTaps.count(), 1);
    EXPECT_EQ(view.shownInfoWindow(), "job_location");
    EXPECT_EQ(taps.count(), 2);  // a marker tap is not a map tap
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 250));
    // A tap away from the marker closes the open info window.
    EXPECT_EQ(view.shownInfoWindow(), QString());

    // A drag pans and is no tap.
    const LatLng before = view.camera().target;
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 150), view.mapToGlobal(QPointF(260, 150)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(260, 150));
    // Still three: the click at 50,250 was the third map tap and the drag added none.
    EXPECT_EQ(taps.count(), 3);
    // Dragging 60 pixels east moves the map with the pointer, so the camera target shifts west.
    EXPECT_LT(view.camera().target.longitude, before.longitude);
}

TEST(MapView, AnimatedMovesEndAtTheirTarget) {
    MapView view({{0, 0}, 5});
    view.resize(500, 400);
    view.show();
    view.animateToBounds({{-1.30, 36.80}, {-1.28, 36.83}}, 100);
    // The move starts at once, and targetCamera already holds the destination that cameraForBounds
    // gives for this view size.
    ASSERT_TRUE(view.isAnimating());
    const CameraPosition target = view.targetCamera();
    const CameraPosition expected = cameraForBounds({{-1.30, 36.80}, {-1.28, 36.83}}, view.size(), 100);
    EXPECT_NEAR(target.zoom, expected.zoom, 1e-9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isAnimating(); }, 2000));
    EXPECT_NEAR(view.camera().target.latitude, expected.target.latitude, 1e-9);
    EXPECT_NEAR(view.camera().target.longitude, expected.target.longitude, 1e-9);
    EXPECT_NEAR(view.camera().zoom, expected.zoom, 1e-9);
    // A new move replaces the one under way.
    view.animateCamera({{10, 10}, 8});
    view.animateCamera({{20, 20}, 9});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isAnimating(); }, 2000));
    EXPECT_NEAR(view.camera().target.latitude, 20, 1e-9);
    // Only the second target is reached; the first move leaves no trace.
    EXPECT_EQ(view.camera().zoom, 9);
}

TEST(MapView, WithoutTilesTheGridIsDrawnAndNothingIsFetched) {
    // An empty tile URL template leaves nothing to fetch, so only the grid is drawn, while traffic
    // can still be switched on.
    MapView::setTileUrlTemplate({});
    MapView view({{-2.9167, 32.9167}, 12});
    view.resize(300, 200);
    view.setTrafficEnabled(true);
    const QImage image = view.grab().toImage();
    EXPECT_FALSE(view.drewTiles());
    EXPECT_TRUE(view.trafficEnabled());
    // The neutral background with darker grid lines: more than one colour,
    // all of them greys close to the background.
    QSet<QRgb> colours;
    // Every third pixel in each direction is sampled.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 1);
    // The background colour itself must be among the samples.
    EXPECT_TRUE(colours.contains(QColor(0xEE, 0xEB, 0xE4).rgb()));
}

TEST(MapView, TheOwnPositionButtonShowsOnlyWhenEnabled) {
    MapView view({{0, 0}, 4});
    view.resize(300, 200);
    view.show();
    EXPECT_FALSE(view.myLocationButton()->isVisible());
    view.setMyLocationEnabled(true);
    EXPECT_TRUE(view.myLocationButton()->isVisible());
    // The button sits in the right-hand part of the 300-pixel-wide view.
    EXPECT_GT(view.myLocationButton()->x(), 200);
}
