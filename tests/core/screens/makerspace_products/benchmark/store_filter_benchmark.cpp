// One keystroke in the store's search over 2,000 products: the filter, then
// the grid taking the result (only the rows in view get cards). A frame at
// 60 Hz is 16.7 ms.
#include "core/screens/makerspace_products/maker_space_screen.h"
#include "core/screens/makerspace_products/product_grid.h"
#include "platform/ui/pull_to_refresh.h"

#include <QApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// Builds a catalogue that is the same on every run. Products whose index is a multiple of 7 (0, 7,
// 14, …) are named "robot chassis" and the rest "sensor board". Categories cycle through
// ProductCategory::all(), every fifth product is featured, and stock repeats 0, 1, 2.
QList<MakerSpaceProduct> catalogue(int count) {
    const QStringList categories = ProductCategory::all();
    QList<MakerSpaceProduct> products;
    for (int i = 0; i < count; ++i) {
        MakerSpaceProduct p = MakerSpaceProduct::fromJson(QJsonObject{
            {"id", QString::number(i)}, {"created_at", "2025-01-01T00:00:00Z"}, {"updated_at", "2025-01-01T00:00:00Z"},
            {"name", QStringLiteral("Product %1 %2").arg(i).arg(i % 7 ? "sensor board" : "robot chassis")},
            {"description", QStringLiteral("A long description of item %1 for makers, students and clubs who build "
                                           "robots, weather stations and solar chargers in the makerspace.").arg(i)},
            {"category", categories.at(i % categories.size())},
            {"price", 1000 + i}});
        p.isFeatured = i % 5 == 0;
        p.stockQuantity = i % 3;
        products.append(p);
    }
    return products;
}

void keystroke(benchmark::State& state) {
    // The data and widgets are built outside the timed loop, so only filtering and the grid update
    // are measured.
    const QList<MakerSpaceProduct> all = catalogue(2000);
    ui::PullToRefresh area;
    area.resize(1400, 900);
    // Parented to the scroll area, which owns the grid and frees it with itself.
    auto* grid = new ProductGrid(&area);
    area.setWidget(grid);
    area.show();
    const QString typed = QStringLiteral("robot chassis");
    int n = 0;
    for (auto _ : state) {
        // Typing a word letter by letter, then clearing it.
        const QString query = typed.left(n++ % (typed.size() + 1));
        const QList<MakerSpaceProduct> shown = MakerSpaceScreen::filterProducts(all, QStringLiteral("All"), query, false);
        grid->setProducts(shown);
        // Uses the result so the filter call cannot be optimised away.
        benchmark::DoNotOptimize(shown.size());
    }
}
// Reported in milliseconds so the figure reads directly against the 16.7 ms frame.
BENCHMARK(keystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is built, so the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
