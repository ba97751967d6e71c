// getCourses online over a course list of about 1 MB from the local backend:
// the total time of one read (query, conversion, cache replacement) and the
// longest stall of the UI loop meanwhile, measured by a 1 ms timer.

#include "backend/fixture/local_backend.h"
#include "core/storage/connectivity_service.h"
#include "core/storage/isar_service.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "support/benchmark_process.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using testing_support::LocalBackend;
using testing_support::runTask;

// The seed inserts this many courses, and each iteration fails unless getCourses returns exactly
// this many.
constexpr int kCourses = 1400;

// Wipes the backend, then adds one framework and one age category that every course points to.
// Each course gets a description of nine repeats of one sentence and a created_at one minute
// earlier per step of i, so course 1 is the newest.
void seed(LocalBackend& backend) {
    backend.resetData();
    backend.sql(QStringLiteral(
        "insert into competition_frameworks (id, name, code) values ('aaaaaaaa-0000-0000-0000-000000000001', 'Custom', 'CUSTOM');"
        "insert into custom_age_categories (id, name) values ('dddddddd-0000-0000-0000-000000000001', 'Young Engineers');"
        "insert into courses (title, description, image_url, video_url, framework_id, custom_age_category_id, tags, created_at) "
        "select 'Course ' || i, repeat('Motors, gears and sensors for young engineers. ', 9), 'covers/' || i || '.jpg', "
        "  'https://videos.example/' || i || '.mp4', 'aaaaaaaa-0000-0000-0000-000000000001', "
        "  'dddddddd-0000-0000-0000-000000000001', '{robotics,motors}', localtimestamp - i * interval '1 minute' "
        "from generate_series(1, %1) i;").arg(kCourses));
}

// The store, the client and a signed-up user are set up once, before the timed loop, so each
// iteration measures only the read itself.
void GetCoursesOnline(benchmark::State& state) {
    LocalBackend& backend = LocalBackend::instance();
    seed(backend);
    QTemporaryDir dir;
    IsarService::setDocumentsDirectoryForTests(dir.path());
    runTask(IsarService::instance().initialize());
    supa::ClientOptions options;
    options.url = backend.url();
    options.anonKey = backend.anonKey();
    options.persistSession = false;
    runTask(supa::SupabaseClient::initialize(options));
    runTask(supa::SupabaseClient::instance().auth().signUp(QStringLiteral("bench@example.org"), QStringLiteral("bench-pass-1")));
    edtech::SupabaseService service;

    qint64 bytes = 0;
    qint64 worstStall = 0;
    // Each iteration starts a fresh ticker and its own longest gap, so one slow read cannot hide
    // inside another iteration's figure.
    for (auto _ : state) {
        qint64 longestStall = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        // The ticker fires only when the event loop runs, so restart() returns how long the loop
        // was kept from ticking. For example, ticks at 1 ms and then one at 41 ms record a 40 ms
        // stall.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, sinceTick.restart());
        });
        base::ConsoleCapture quiet;
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        ticker.start();
        const QList<CourseModel> courses = runTask(service.getCourses());
        ticker.stop();
        // With manual time, the reported iteration time is this span converted to seconds: query,
        // conversion and cache replacement together.
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        // Keeps the worst stall over all five iterations, not the last one.
        worstStall = std::max(worstStall, longestStall);
        if (courses.size() != kCourses) state.SkipWithError("wrong number of courses");
    }
    // Measured once, after the loop, as the summed JSON text length of every course row. For
    // example, 1,048,576 bytes is reported as 1024 KiB.
    bytes = backend.sql(QStringLiteral("select sum(length(row_to_json(c)::text)) from courses c")).toLongLong();
    state.counters["longest_stall_ms"] = double(worstStall);
    state.counters["courses"] = kCourses;
    state.counters["rows_kib"] = double(bytes) / 1024.0;
    // The singletons are reset before the temporary directory goes out of scope at the end of the
    // function.
    IsarService::resetForTests();
    supa::SupabaseClient::resetInstanceForTests();
}
BENCHMARK(GetCoursesOnline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    testing_support::BenchmarkApplication app(argc, argv);
    app.run();
    return 0;
}
