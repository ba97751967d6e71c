// The forum list over 2,000 posts from the local backend: the time from the
// backend's reply to the shown list (the whole load less the joined read
// alone) and the longest stall of the UI loop meanwhile, measured by a 1 ms
// timer. Run with stdout sent elsewhere: the load prints every row.

#include "backend/fixture/local_backend.h"
#include "core/storage/isar_service.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "platform/supabase/supabase_client.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>

namespace {

using testing_support::LocalBackend;
using testing_support::runTask;

constexpr int kPosts = 2000;

void ForumListOf2000(benchmark::State& state) {
    LocalBackend& backend = LocalBackend::instance();
    backend.resetData();
    QTemporaryDir dir;
    IsarService::setDocumentsDirectoryForTests(dir.path());
    runTask(IsarService::instance().initialize());
    supa::ClientOptions options;
    options.url = backend.url();
    options.anonKey = backend.anonKey();
    options.persistSession = false;
    runTask(supa::SupabaseClient::initialize(options));
    const auto signedUp = runTask(supa::SupabaseClient::instance().auth().signUp(QStringLiteral("forum-bench@example.org"),
                                                                                 QStringLiteral("bench-pass-1")));
    const QString me = signedUp.session->user.id;
    backend.sql(QStringLiteral(
        "insert into profiles (id, username) values ('%1', 'bench');"
        "insert into competition_frameworks (id, name, code) values ('aaaaaaaa-0000-0000-0000-000000000001', 'Custom', 'CUSTOM');"
        "insert into courses (id, title, framework_id) values ('bbbbbbbb-0000-0000-0000-000000000001', 'Electronics',"
        " 'aaaaaaaa-0000-0000-0000-000000000001');"
        "insert into forum_posts (user_id, course_id, title, content, category, created_at)"
        " select '%1', case when i % 5 = 0 then 'bbbbbbbb-0000-0000-0000-000000000001'::uuid end, 'Post ' || i,"
        "  repeat('Motors, gears and sensors for young engineers. ', 6), (array['question','discussion','showcase'])[1 + i % 3],"
        "  localtimestamp - i * interval '1 minute' from generate_series(1, %2) i;")
                    .arg(me)
                    .arg(kPosts));

    SocialForumScreen screen;
    screen.resize(1000, 900);
    screen.show();
    runTask(screen._loadPosts());  // warm-up
    const supa::Query joined = supa::SupabaseClient::instance()
                                   .from(QStringLiteral("forum_posts"))
                                   .select(QStringLiteral("*, profiles:user_id(username, avatar_url), courses:course_id(title, image_url)"))
                                   .order(QStringLiteral("created_at"), supa::Desc);
    qint64 worstStall = 0;
    double readMs = 0, loadMs = 0;
    for (auto _ : state) {
        QElapsedTimer read;
        read.start();
        runTask(joined.execute());
        readMs = double(read.nsecsElapsed()) / 1e6;

        qint64 longestStall = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        ticker.start();
        runTask(screen._loadPosts());
        QApplication::processEvents();  // the list laid out and painted
        ticker.stop();
        loadMs = double(total.nsecsElapsed()) / 1e6;
        state.SetIterationTime((loadMs - readMs) / 1e3);
        worstStall = std::max(worstStall, longestStall);
        if (screen.posts().size() != kPosts) state.SkipWithError("wrong number of posts");
    }
    state.counters["read_ms"] = readMs;
    state.counters["load_ms"] = loadMs;
    state.counters["longest_stall_ms"] = double(worstStall);
    state.counters["posts"] = kPosts;
    IsarService::resetForTests();
    supa::SupabaseClient::resetInstanceForTests();
}
BENCHMARK(ForumListOf2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tallowyn-benchmark"));
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
