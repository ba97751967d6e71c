// One frame of panning the map with a hundred markers and an open info
// window: the camera moves a little and the view is drawn into an image.
// A frame at 60 Hz is 16.7 ms.
#include "platform/map/map_view.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void panFrame(benchmark::State& state) {
    map::MapView view({{-2.9167, 32.9167}, 13});
    view.resize(1000, 700);
    QList<map::Marker> markers;
    for (int i = 0; i < 100; ++i)
        markers.append({QString::number(i), {-2.95 + (i % 10) * 0.007, 32.88 + (i / 10) * 0.008}, double(i * 36 % 360),
                        "Marker", "Snippet"});
    view.setMarkers(markers);
    view.showInfoWindow("42");
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&frame);  // warm-up
    for (auto _ : state) {
        map::CameraPosition c = view.camera();
        c.target.longitude += 0.0005;
        view.moveCamera(c);
        view.render(&frame);
    }
    state.counters["frame_budget_ms"] = 16.7;
}
BENCHMARK(panFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
