// From a page's reply to its ten cards laid out: the rows read into posts,
// the feed list given them, and the cards built and placed. Pictures are
// excluded (posts without media). One frame at 60 Hz is 16 ms.
//   QT_QPA_PLATFORM=offscreen build/debug/tests/features/social_feed/benchmark/feed_layout_benchmark
#include "features/social_feed/feed/feed_list.h"
#include "features/social_feed/feed/post_card.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>

#include <benchmark/benchmark.h>

namespace {

QJsonArray pageReply() {
    QJsonArray rows;
    for (int n = 0; n < 10; ++n) {
        rows.append(QJsonObject{
            {"post_id", QStringLiteral("00000000-0000-0000-0000-0000000000%1").arg(n, 2, 10, QLatin1Char('0'))},
            {"user_id", "11111111-0000-0000-0000-000000000001"},
            {"image_url", QJsonValue()},
            {"video_url", QJsonValue()},
            {"caption", QStringLiteral("Post number %1 with a caption long enough to wrap over two lines of the card").arg(n)},
            {"created_at", "2025-05-31T10:00:00.000"},
            {"likes_count", n},
            {"comments_count", 0},
            {"is_liked_by_me", n % 2 == 0},
            {"profiles", QJsonObject{{"full_name", "Amina Student"}, {"username", "amina"}, {"profile_avatar_url", QJsonValue()}}}});
    }
    return rows;
}

void PageToLaidOutCards(benchmark::State& state) {
    const QJsonArray reply = pageReply();
    QScrollArea area;
    area.resize(600, 6000);   // tall enough that all ten cards are built
    area.setWidgetResizable(true);
    auto* list = new FeedList(&area, [](const PostModel& post, QWidget* parent) {
        return new PostCard(post, {}, {}, {}, parent);
    });
    area.setWidget(list);
    area.show();
    QApplication::processEvents();
    for (auto _ : state) {
        QList<PostModel> posts;
        for (const QJsonValue& row : reply) posts.append(PostModel::fromSupabaseJson(row.toObject()));
        list->setPosts(posts);
        benchmark::DoNotOptimize(list->builtCards());
        state.PauseTiming();
        if (list->builtCards() != 10) state.SkipWithError("not all ten cards were built");
        list->setPosts({});
        QApplication::processEvents();   // the dropped cards go
        state.ResumeTiming();
    }
}
BENCHMARK(PageToLaidOutCards)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
