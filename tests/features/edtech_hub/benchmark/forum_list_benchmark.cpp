// The forum list as members' posts grow: 200, 2,000 and 20,000 posts from the
// local backend. For each size: the time from opening the forum to the list
// drawn, split into the backend's answer (the joined read, until its reply
// has arrived) and the client's own part (from the reply to the list drawn),
// and the longest stall of the UI loop meanwhile (a 1 ms timer); then Page
// Down to the last post, with the longest step, the steps over 50 ms and the
// median step (wall time and the UI thread's own work); and the process's
// resident memory after that. As a reference in the same run,
// a plain Qt list view of as many one-line rows: drawn, and Page Down to its
// end. The last lines print every figure beside its goal. Run in the release
// preset with -DTALLOWYN_BUILD_BENCHMARKS=ON.

#include "backend/fixture/local_backend.h"
#include "core/storage/isar_service.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "platform/base/clock.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/pull_to_refresh.h"
#include "support/benchmark_process.h"
#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringListModel>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <map>

namespace {

using testing_support::drain;
using testing_support::LocalBackend;
using testing_support::residentMb;
using testing_support::runTask;
using testing_support::waitUntil;

struct Figures {
    double drawnMs = 0;
    double answerMs = 0;  // opened -> the joined read's reply in
    double clientMs = 0;  // reply in -> drawn
    double longestStallMs = 0;
    double longestStepMs = 0;
    double longestStepCpuMs = 0;  // the UI thread's own work in the longest step
    double loadCpuMs = 0;         // the UI thread's own work from opening to drawn
    int stepsOver50 = 0;
    double medianStepMs = 0;     // a step's usual cost: flat as the list grows
    double medianStepCpuMs = 0;
    int steps = 0;
    bool reachedEnd = false;
    double rssMb = 0;
};
std::map<int, Figures> results;
std::map<int, Figures> plainList;

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// CPU time of the calling thread: what the UI thread itself spent, whatever
// else the machine runs meanwhile.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Measures the longest gap between ticks of a 1 ms timer while it lives.
class StallMeter {
public:
    StallMeter() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    qint64 longest() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

void seed(int posts) {
    LocalBackend& backend = LocalBackend::instance();
    backend.resetData();
    supa::SupabaseClient::resetInstanceForTests();
    supa::ClientOptions options;
    options.url = backend.url();
    options.anonKey = backend.anonKey();
    options.persistSession = false;
    runTask(supa::SupabaseClient::initialize(options));
    const auto signedUp = runTask(supa::SupabaseClient::instance().auth().signUp(
        QStringLiteral("forum-bench@example.org"), QStringLiteral("bench-pass-1")));
    const QString me = signedUp.session->user.id;
    backend.sql(QStringLiteral(
        "insert into profiles (id, username) values ('%1', 'bench');"
        "insert into competition_frameworks (id, name, code) values ('aaaaaaaa-0000-0000-0000-000000000001', 'Custom', 'CUSTOM');"
        "insert into courses (id, title, framework_id) values ('bbbbbbbb-0000-0000-0000-000000000001', 'Electronics',"
        " 'aaaaaaaa-0000-0000-0000-000000000001');"
        "insert into forum_posts (user_id, course_id, title, content, category, is_pinned, created_at)"
        " select '%1', case when i % 5 = 0 then 'bbbbbbbb-0000-0000-0000-000000000001'::uuid end, 'Post ' || i,"
        "  repeat('Motors, gears and sensors for young engineers. ', 1 + i % 8),"
        "  (array['question','discussion','showcase'])[1 + i % 3], i % 50 = 0,"
        "  localtimestamp - i * interval '1 minute' from generate_series(1, %2) i;")
                    .arg(me)
                    .arg(posts));
}

void ForumAtScale(benchmark::State& state) {
    const int posts = int(state.range(0));
    seed(posts);
    Figures f;
    for (auto _ : state) {
        auto screen = std::make_unique<SocialForumScreen>();
        screen->resize(1000, 900);
        {
            StallMeter stalls;
            QElapsedTimer drawn;
            drawn.start();
            const double cpuAtOpen = threadCpuMs();
            qint64 answeredNs = -1;
            QMetaObject::Connection watch = QObject::connect(
                supa::SupabaseClient::instance().networkAccessManager(), &QNetworkAccessManager::finished,
                [&](QNetworkReply* reply) {
                    if (reply->url().path().endsWith(QLatin1String("/forum_posts"))) answeredNs = drawn.nsecsElapsed();
                });
            screen->show();
            if (!waitUntil([&] { return !screen->isLoading(); }, std::chrono::minutes(2))) state.SkipWithError("no load");
            drain();
            f.drawnMs = double(drawn.nsecsElapsed()) / 1e6;
            f.loadCpuMs = threadCpuMs() - cpuAtOpen;
            QObject::disconnect(watch);
            f.answerMs = double(answeredNs) / 1e6;
            f.clientMs = f.drawnMs - f.answerMs;
            f.longestStallMs = double(stalls.longest());
            state.SetIterationTime(f.drawnMs / 1e3);
        }
        if (screen->posts().size() != posts) state.SkipWithError("wrong number of posts");

        // Page Down to the end, each step drawn before the next.
        QScrollBar* bar = screen->refreshArea()->verticalScrollBar();
        screen->refreshArea()->setFocus();
        std::vector<double> stepMs, stepCpuMs;
        for (int step = 0; step < 40 * posts && bar->value() < bar->maximum(); ++step) {
            QElapsedTimer one;
            one.start();
            const double cpu = threadCpuMs();
            QTest::keyClick(screen->refreshArea(), Qt::Key_PageDown);
            drain();
            const double ms = double(one.nsecsElapsed()) / 1e6;
            f.longestStepMs = std::max(f.longestStepMs, ms);
            f.longestStepCpuMs = std::max(f.longestStepCpuMs, threadCpuMs() - cpu);
            stepMs.push_back(ms);
            stepCpuMs.push_back(threadCpuMs() - cpu);
            if (ms > 50) ++f.stepsOver50;
            ++f.steps;
        }
        f.medianStepMs = median(stepMs);
        f.medianStepCpuMs = median(stepCpuMs);
        f.reachedEnd = bar->value() >= bar->maximum();
        f.rssMb = residentMb();
    }
    state.counters["drawn_ms"] = f.drawnMs;
    state.counters["answer_ms"] = f.answerMs;
    state.counters["client_ms"] = f.clientMs;
    state.counters["longest_stall_ms"] = f.longestStallMs;
    state.counters["page_down_steps"] = f.steps;
    state.counters["longest_step_ms"] = f.longestStepMs;
    state.counters["longest_step_cpu_ms"] = f.longestStepCpuMs;
    state.counters["load_ui_cpu_ms"] = f.loadCpuMs;
    state.counters["steps_over_50ms"] = f.stepsOver50;
    state.counters["median_step_ms"] = f.medianStepMs;
    state.counters["median_step_cpu_ms"] = f.medianStepCpuMs;
    state.counters["rss_mb"] = f.rssMb;
    results[posts] = f;
}
// The reference: a plain list view of `rows` one-line rows, from filling
// its model to drawn, then Page Down to its end.
void PlainQtList(benchmark::State& state) {
    const int rows = int(state.range(0));
    Figures f;
    for (auto _ : state) {
        QStringList lines;
        lines.reserve(rows);
        for (int i = 1; i <= rows; ++i) lines << QStringLiteral("Post %1").arg(i);
        QElapsedTimer drawn;
        drawn.start();
        QStringListModel model(lines);
        QListView view;
        view.resize(1000, 900);
        view.setModel(&model);
        view.show();
        drain();
        f.drawnMs = double(drawn.nsecsElapsed()) / 1e6;
        state.SetIterationTime(f.drawnMs / 1e3);
        QScrollBar* bar = view.verticalScrollBar();
        view.setFocus();
        for (int step = 0; step < 40 * rows && bar->value() < bar->maximum(); ++step) {
            QElapsedTimer one;
            one.start();
            QTest::keyClick(view.viewport(), Qt::Key_PageDown);
            drain();
            const double ms = double(one.nsecsElapsed()) / 1e6;
            f.longestStepMs = std::max(f.longestStepMs, ms);
            if (ms > 50) ++f.stepsOver50;
            ++f.steps;
        }
        f.reachedEnd = bar->value() >= bar->maximum();
    }
    state.counters["drawn_ms"] = f.drawnMs;
    state.counters["longest_step_ms"] = f.longestStepMs;
    state.counters["steps_over_50ms"] = f.stepsOver50;
    plainList[rows] = f;
}
BENCHMARK(PlainQtList)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(ForumAtScale)->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void printGoals() {
    if (!results.count(200) || !results.count(20000)) return;
    const Figures& small = results.at(200);
    const Figures& large = results.at(20000);
    double worstStep = 0, worstStepCpu = 0;
    int over = 0;
    bool allEnded = true;
    for (const auto& [n, f] : results) {
        worstStep = std::max(worstStep, f.longestStepMs);
        worstStepCpu = std::max(worstStepCpu, f.longestStepCpuMs);
        over += f.stepsOver50;
        allEnded = allEnded && f.reachedEnd;
    }
    const double growth = large.rssMb - small.rssMb;
    std::printf("\n%-52s %12s %12s  %s\n", "figure", "measured", "goal", "");
    const auto line = [](const char* what, double value, const char* goal, bool ok) {
        std::printf("%-52s %12.1f %12s  %s\n", what, value, goal, ok ? "met" : "MISSED");
    };
    const auto reference = [](const char* what, double value) { std::printf("%-52s %12.1f %12s\n", what, value, "(reference)"); };
    line("20,000 posts: reply in -> drawn (ms)", large.clientMs, "< 300", large.clientMs < 300);
    reference("20,000 posts: opened -> backend's reply in (ms)", large.answerMs);
    reference("20,000 posts: opened -> drawn, read included (ms)", large.drawnMs);
    reference("20,000 posts: longest stall while loading (ms)", large.longestStallMs);
    reference("20,000 posts: UI thread's own work, opened -> drawn (ms)", large.loadCpuMs);
    line("Page Down to the end: longest step, any size (ms)", worstStep, "< 50", worstStep < 50);
    line("Page Down to the end: steps over 50 ms", over, "0", over == 0);
    line("Page Down: UI thread's own work, longest step (ms)", worstStepCpu, "< 50", worstStepCpu < 50);
    line("Page Down reached the last post at every size", allEnded ? 1 : 0, "1", allEnded);
    line("resident memory, 200 -> 20,000 posts scrolled (MB)", growth, "< +50", growth < 50);
    reference("200 posts: reply in -> drawn (ms)", small.clientMs);
    reference("200 posts: longest stall while loading (ms)", small.longestStallMs);
    reference("200 posts: UI thread's own work, opened -> drawn (ms)", small.loadCpuMs);
    if (results.count(2000)) {
        reference("2,000 posts: reply in -> drawn (ms)", results.at(2000).clientMs);
        reference("2,000 posts: longest stall while loading (ms)", results.at(2000).longestStallMs);
    }
    for (const auto& [n, f] : results) {
        const QByteArray what = QStringLiteral("%L1 posts: Page Down, median step / UI work (ms)").arg(n).toUtf8();
        const QByteArray value = QStringLiteral("%1 / %2").arg(f.medianStepMs, 0, 'f', 1).arg(f.medianStepCpuMs, 0, 'f', 1).toUtf8();
        std::printf("%-52s %12s %12s\n", what.constData(), value.constData(), "(reference)");
    }
    if (plainList.count(20000)) {
        reference("plain Qt list, 20,000 rows: drawn (ms)", plainList.at(20000).drawnMs);
        reference("plain Qt list, 20,000 rows: longest Page Down (ms)", plainList.at(20000).longestStepMs);
        reference("plain Qt list, 20,000 rows: steps over 50 ms", plainList.at(20000).stepsOver50);
    }
}

} // namespace

int main(int argc, char** argv) {
    // As the application starts.
    base::keepSystemTimeZoneLoaded();
    testing_support::BenchmarkApplication app(argc, argv);
    QTemporaryDir dir;
    IsarService::setDocumentsDirectoryForTests(dir.path());
    runTask(IsarService::instance().initialize());
    app.run();
    printGoals();
    IsarService::resetForTests();
    supa::SupabaseClient::resetInstanceForTests();
    return 0;
}
