/*
 * Tests runStartup with a Recorder whose steps only record their names, checking the order of
 * calls, the console lines, the notice string it returns and what happens when a step throws.
 * steps() builds a StartupSteps whose three coroutine steps throw an AppException when their name
 * equals failAt, and it keeps the connectivity listener so tests can call it directly with true or
 * false. A StorageUnavailable from the database step is handled apart from other failures, and the
 * notice it produces is shown in the root window. Other tests check that the root view creates its
 * providers on first lookup, and that the default steps install a global HTTP overrides object.
 */
#include "app/startup.h"
#include "app/tallowyn_app.h"
#include "flavour/flavor_config.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/http/http_overrides.h"
#include "platform/objectdb/error.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {
// A start-up whose services only record that they ran.
struct Recorder {
    // Step names in the order they ran; the tests compare this list with the order they expect.
    QStringList calls;
    // Name of the step that throws; step() compares it with each step's name when that step runs.
    QString failAt;
    std::function<void(bool)> listener;
    bool session = false;
    int syncs = 0;

    // The returned factory captures this, so the Recorder must outlive the runTask call that runs
    // the steps.
    std::function<QCoro::Task<void>()> step(const QString& name) {
        return [this, name]() -> QCoro::Task<void> {
            calls << name;
            // AppException here is the ordinary failure that the guarded block reports as an
            // initialization error.
            if (name == failAt) throw base::AppException(name + " failed");
            co_return;
        };
    }

    StartupSteps steps() {
        StartupSteps s;
        // The media step is a plain synchronous call, unlike the three coroutine steps below.
        s.initializeMediaLayer = [this] { calls << "media"; };
        s.initializeBackend = step("backend");
        s.localDatabaseName = "LocalDB";
        s.initializeLocalDatabase = step("database");
        s.initializeConnectivity = step("connectivity");
        // Storing the listener lets tests drive online and offline changes without a real
        // connectivity service; it stays empty when start-up never gets to this step.
        s.listenToConnectivity = [this](std::function<void(bool)> l) {
            calls << "listen";
            listener = std::move(l);
        };
        s.hasSession = [this] { return session; };
        s.startSync = [this] { ++syncs; };
        s.installHttpOverrides = [this] { calls << "http"; };
        return s;
    }
};
} // namespace

TEST(Startup, RunsEveryStepInOrderAndPrintsTheSuccessLines) {
    // The reset comes before runStartup, so a FlavorConfig::instance call that does not throw
    // afterwards shows that start-up created it.
    FlavorConfig::resetForTests();
    Recorder r;
    base::ConsoleCapture console;
    runTask(runStartup(r.steps()));
    // Media comes first and http last, around the three guarded steps and the listener.
    EXPECT_EQ(r.calls, (QStringList{"media", "backend", "database", "connectivity", "listen", "http"}));
    EXPECT_EQ(console.lines(), (QStringList{"✅ Supabase initialized", "✅ LocalDB initialized",
                                            "✅ Connectivity service initialized"}));
    EXPECT_NO_THROW(FlavorConfig::instance());
    EXPECT_EQ(r.syncs, 0) << "start-up itself never syncs";

    TallowynApp root;
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Tallowyn Management"));
}

TEST(Startup, RootViewProvidesTheJobsStateObjectsAtTheirFirstLookup) {
    FlavorConfig::resetForTests();
    Recorder r;
    runTask(runStartup(r.steps()));
    TallowynApp root;
    QWidget page(&root);
    // None of the three providers exists before the first lookup.
    EXPECT_FALSE(root.hasEmployeeProvider() || root.hasJobProvider() || root.hasLocationProvider());

    // A lookup from a child widget finds the provider owned by the root it belongs to.
    JobProvider* jobs = JobProvider::of(&page);
    ASSERT_EQ(jobs, root.jobProvider());
    EXPECT_FALSE(root.hasEmployeeProvider()) << "each is made when it is first looked up";
    EXPECT_EQ(EmployeeProvider::of(&page), root.employeeProvider());
    EXPECT_EQ(LocationProvider::of(&page), root.locationProvider());
    EXPECT_EQ(&root.locationProvider()->supabaseService(), &jobs::SupabaseService::instance());
    EXPECT_EQ(&jobs->supabaseService(), &jobs::SupabaseService::instance());
    EXPECT_EQ(JobProvider::of(&page), jobs) << "one for the whole root view";

    // A widget outside any root view, or a null widget, gets nullptr rather than a provider.
    QWidget stray;
    EXPECT_EQ(JobProvider::of(&stray), nullptr);
    EXPECT_EQ(LocationProvider::of(nullptr), nullptr);
}

TEST(Startup, AFailingStepSkipsTheRestOfTheGuardedBlockOnly) {
    struct Case {
        QString failAt;
        QStringList calls;
        QStringList lines;
    };
    // Each case names the failing step and what remains: media before it and http after it always
    // run, the steps after the failing one and the listener are skipped, and the failing step's
    // success line becomes an error line. For database: media, backend, database, http; then the
    // Supabase line and the database error.
    const std::vector<Case> cases = {
        {"backend", {"media", "backend", "http"}, {"❌ Initialization error: Exception: backend failed"}},
        {"database",
         {"media", "backend", "database", "http"},
         {"✅ Supabase initialized", "❌ Initialization error: Exception: database failed"}},
        {"connectivity",
         {"media", "backend", "database", "connectivity", "http"},
         {"✅ Supabase initialized", "✅ LocalDB initialized", "❌ Initialization error: Exception: connectivity failed"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.failAt = c.failAt;
        base::ConsoleCapture console;
        runTask(runStartup(r.steps()));
        EXPECT_EQ(r.calls, c.calls) << c.failAt.toStdString();
        EXPECT_EQ(console.lines(), c.lines) << c.failAt.toStdString();
        // The listener is still empty because listenToConnectivity comes after every step that can
        // fail here.
        EXPECT_FALSE(r.listener) << "no listener after a failure";
    }
}

TEST(Startup, ALocalDatabaseItCannotWriteLeavesTheRestRunningAndTheWindowSaysSo) {
    using Reason = objectdb::StorageUnavailable::Reason;
    // Each storage reason maps to its own notice text, which runStartup returns.
    const std::pair<Reason, QString> cases[] = {
        {Reason::DiskFull, "Offline storage is unavailable: the disk is full"},
        {Reason::ReadOnly, "Offline storage is unavailable: the folder is read-only"},
    };
    for (const auto& [reason, text] : cases) {
        FlavorConfig::resetForTests();
        Recorder r;
        StartupSteps steps = r.steps();
        // The init-capture copies the structured binding; lambdas cannot capture structured
        // bindings directly before C++20.
        steps.initializeLocalDatabase = [&r, reason = reason]() -> QCoro::Task<void> {
            r.calls << "database";
            throw objectdb::StorageUnavailable(reason, "database cannot be written");
            // The unreachable co_return is what makes this lambda a coroutine returning
            // QCoro::Task.
            co_return;
        };
        base::ConsoleCapture console;
        const QString notice = runTask(runStartup(steps));
        // Unlike an AppException, the storage failure does not stop the guarded block:
        // connectivity and the listener still run, and a warning line replaces the LocalDB success
        // line.
        EXPECT_EQ(r.calls, (QStringList{"media", "backend", "database", "connectivity", "listen", "http"}));
        EXPECT_EQ(console.lines(), (QStringList{"✅ Supabase initialized",
                                                "⚠️ LocalDB unavailable: database cannot be written",
                                                "✅ Connectivity service initialized"}));
        EXPECT_EQ(notice, text);

        TallowynApp root;
        // The window is sized and shown first because only visible children are collected below.
        root.resize(1400, 900);
        root.show();
        showStartupNotice(&root, notice);
        QStringList shown;
        // The notice passes if any visible child has a text property equal to it; on failure,
        // every visible text is printed.
        for (const QWidget* widget : root.findChildren<QWidget*>())
            if (widget->isVisible()) shown << widget->property("text").toString();
        EXPECT_TRUE(shown.contains(text)) << shown.join(" | ").toStdString();
    }
}

TEST(Startup, AFailureOutsideTheGuardedBlockEndsStartUp) {
    Recorder r;
    auto steps = r.steps();
    // The media step throws before any Recorder step runs, so calls stays empty and the exception
    // reaches the caller of runStartup.
    steps.initializeMediaLayer = [] { throw base::AppException("libmpv missing"); };
    EXPECT_THROW(runTask(runStartup(steps)), base::AppException);
    EXPECT_TRUE(r.calls.isEmpty());
}

TEST(Startup, StatusListenerSyncsOnlyWhenOnlineWithASession) {
    Recorder r;
    runTask(runStartup(r.steps()));
    ASSERT_TRUE(r.listener);
    base::ConsoleCapture console;

    // Going offline prints the paused line and never asks for a sync.
    r.listener(false);
    EXPECT_EQ(console.lines(), QStringList{"📴 Offline - sync paused"});
    EXPECT_EQ(r.syncs, 0);

    console.clear();
    r.listener(true);  // signed out: the line, no sync
    EXPECT_EQ(console.lines(), QStringList{"📡 Back online - starting sync..."});
    EXPECT_EQ(r.syncs, 0);

    // With a session, each true call asks for one sync: two here. The back-online line is printed
    // on every true call, so three in all, including the signed-out one.
    r.session = true;  // flapping while signed in: each change to online asks for a sync
    r.listener(true);
    r.listener(false);
    r.listener(true);
    EXPECT_EQ(r.syncs, 2);
    EXPECT_EQ(console.count("📡 Back online - starting sync..."), 3);
}

TEST(Startup, DefaultStepsInstallTheVerifyingHttpFactory) {
    // Clearing the global first means a non-null value afterwards comes from installHttpOverrides;
    // clearing it again keeps it from reaching later tests.
    http::HttpOverrides::setGlobal(nullptr);
    defaultStartupSteps().installHttpOverrides();
    EXPECT_NE(http::HttpOverrides::global(), nullptr);
    http::HttpOverrides::setGlobal(nullptr);
}
