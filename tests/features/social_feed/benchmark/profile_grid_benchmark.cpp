// The posts grid of a member's profile as their posts grow: a member with a
// handful of posts (the reference) and one with 3,333, from the local
// backend, each post with its own picture from a local image server. For
// each: the process's resident memory once the grid is drawn with its
// pictures, the most grid cells alive at once, and the memory halfway down
// and at the last post, paging down with every step waiting for the pictures
// in view. The last lines print the figures beside their goals: the grid
// drawn costs about the same at any size, and the second half of the scroll
// adds nothing (memory stays bounded however many posts pass by). Run in the release preset
// with -DTALLOWYN_BUILD_BENCHMARKS=ON.

#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/widgets/widget_test_helpers.h"
#include "features/social_feed/profile/social_profile_screen.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/image_server.h"
#include "support/benchmark_process.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>
#include <map>
#include <malloc.h>

namespace {

using testing_support::drain;
using testing_support::LocalBackend;
using testing_support::residentMb;
using testing_support::runTask;
using testing_support::waitUntil;

struct Figures {
    double openedMb = 0;   // before the screen opened
    double drawnMb = 0;    // grid drawn, its pictures in
    double halfwayMb = 0;  // halfway down
    double scrolledMb = 0; // at the last post
    double trimmedMb = 0;  // at the last post, the allocator's free pages returned
    int mostCells = 0;
    int steps = 0;
    bool reachedEnd = false;
};
std::map<int, Figures> results;

testing_support::ImageServer* images = nullptr;

// A member signed in with a social profile and `posts` posts, each with a
// picture of its own.
void seed(int posts) {
    LocalBackend& backend = LocalBackend::instance();
    backend.resetData();
    SupabaseManager::resetForTests();
    runTask(SupabaseManager::instance().initializeForTests(backend.url(), backend.anonKey()));
    const auto signedUp = runTask(SupabaseManager::instance().client().auth().signUp(
        QStringLiteral("grid-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(10)),
        QStringLiteral("Grid-bench pass 1")));
    const QString me = signedUp.session->user.id;
    backend.sql(QStringLiteral("insert into public.profiles (id, full_name) values ('%1', 'Grid Bench');"
                               "insert into public.user_profiles (user_id) values ('%1');"
                               "insert into public.posts (user_id, caption, image_url, created_at)"
                               " select '%1', 'Post ' || i, '%3' || i || '?w=640&h=640',"
                               " now() - i * interval '1 minute' from generate_series(1, %2) i")
                    .arg(me)
                    .arg(posts)
                    .arg(images->url(QStringLiteral("/png/post"))));
}

int cellsAlive(QWidget* screen) { return int(screen->findChildren<QWidget*>(QStringLiteral("postCell")).size()); }

// Waits (a while at most) for the pictures of the cells now made.
void waitForPictures(QWidget* screen) {
    waitUntil(
        [&] {
            for (auto* image : screen->findChildren<ui::NetworkImage*>(QStringLiteral("postCellImage")))
                if (image->state() == ui::NetworkImage::State::loading) return false;
            return true;
        },
        std::chrono::seconds(10));
}

void ProfileGrid(benchmark::State& state) {
    const int posts = int(state.range(0));
    seed(posts);
    Figures f;
    for (auto _ : state) {
        ui::Navigator nav;
        nav.resize(900, 1000);
        nav.setRootBuilder([] { return new QWidget; });
        nav.show();
        drain();
        f.openedMb = residentMb();
        auto* screen = new SocialProfileScreen;
        (void)nav.push(screen, QStringLiteral("/social-profile"));
        if (!waitUntil([&] { return !screen->isLoading() && !screen->isLoadingTab() && screen->posts().size() == posts; },
                       std::chrono::minutes(2)))
            state.SkipWithError("the posts did not load");
        drain();
        waitForPictures(screen);
        drain();
        f.drawnMb = residentMb();
        f.mostCells = cellsAlive(screen);

        auto* area = screen->findChild<ui::PullToRefresh*>(QStringLiteral("socialProfileScroll"));
        QScrollBar* bar = area->verticalScrollBar();
        area->setFocus();
        bool halfway = false;
        for (int step = 0; step < 4 * posts && bar->value() < bar->maximum(); ++step) {
            if (!halfway && bar->value() >= bar->maximum() / 2) {
                f.halfwayMb = residentMb();
                halfway = true;
            }
            QTest::keyClick(area, Qt::Key_PageDown);
            drain();
            waitForPictures(screen);
            f.mostCells = std::max(f.mostCells, cellsAlive(screen));
            ++f.steps;
        }
        drain();
        f.reachedEnd = bar->value() >= bar->maximum();
        f.scrolledMb = residentMb();
        // What is left once the allocator hands its free pages back: the
        // part of the figure above that live objects hold.
        malloc_trim(0);
        f.trimmedMb = residentMb();
    }
    state.counters["rss_opened_mb"] = f.openedMb;
    state.counters["rss_drawn_mb"] = f.drawnMb;
    state.counters["rss_halfway_mb"] = f.halfwayMb;
    state.counters["rss_scrolled_mb"] = f.scrolledMb;
    state.counters["rss_trimmed_mb"] = f.trimmedMb;
    state.counters["most_cells"] = f.mostCells;
    state.counters["page_down_steps"] = f.steps;
    results[posts] = f;
}
// The reference (a handful of posts) first, so both share what the process
// holds already.
BENCHMARK(ProfileGrid)->Arg(6)->Arg(3333)->Unit(benchmark::kMillisecond)->Iterations(1);

void printGoals() {
    if (!results.count(6) || !results.count(3333)) return;
    const Figures& small = results.at(6);
    const Figures& large = results.at(3333);
    std::printf("\n%-64s %12s %12s  %s\n", "figure", "measured", "goal", "");
    const auto line = [](const char* what, double value, const char* goal, bool ok) {
        std::printf("%-64s %12.1f %12s  %s\n", what, value, goal, ok ? "met" : "MISSED");
    };
    const auto reference = [](const char* what, double value) { std::printf("%-64s %12.1f %12s\n", what, value, "(reference)"); };
    reference("6 posts: resident memory, grid drawn (MB)", small.drawnMb);
    reference("6 posts: resident memory, scrolled to the end (MB)", small.scrolledMb);
    reference("3,333 posts: resident memory, grid drawn (MB)", large.drawnMb);
    reference("3,333 posts: resident memory, halfway down (MB)", large.halfwayMb);
    reference("3,333 posts: resident memory, scrolled to the end (MB)", large.scrolledMb);
    reference("3,333 posts: the same, the allocator's free pages returned (MB)", large.trimmedMb);
    reference("resident memory, 6 -> 3,333 posts, scrolled to the end (MB)", large.scrolledMb - small.scrolledMb);
    line("resident memory, 6 -> 3,333 posts, grid drawn (MB)", large.drawnMb - small.drawnMb, "< +50",
         large.drawnMb - small.drawnMb < 50);
    // Bounded: the second half of the scroll, 1,666 more posts passing by,
    // adds nothing beyond the allocator's noise.
    line("3,333 posts: resident memory, halfway -> end (MB)", large.scrolledMb - large.halfwayMb, "< +20",
         large.scrolledMb - large.halfwayMb < 20);
    line("3,333 posts: most grid cells alive at once", large.mostCells, "< 100", large.mostCells < 100);
    line("3,333 posts: Page Down reached the last post", large.reachedEnd ? 1 : 0, "1", large.reachedEnd);
}

} // namespace

int main(int argc, char** argv) {
    testing_support::BenchmarkApplication app(argc, argv);
    testing_support::installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
    testing_support::ImageServer server;
    images = &server;
    app.run();
    printGoals();
    SupabaseManager::resetForTests();
    return 0;
}
