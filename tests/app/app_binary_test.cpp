// The real application binary against the local backend: it starts, shows
// its window and, asked to quit, ends cleanly (exit code 0, no sanitizer or
// allocator report), also after it found its local database damaged.
#include "backend/fixture/local_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

namespace {

struct AppRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

class AppBinaryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    QString dataDir() const { return home.filePath(QStringLiteral("data/tallowyn/tallowyn")); }

    // Starts the application, waits until start-up has shown the root view,
    // then asks it to quit as the desktop session does (SIGTERM).
    // `wrapper`: a program that starts the application (its path is the
    // last argument) and passes SIGTERM on.
    // `whileRunning`: called with the process id once the root view is up.
    AppRun startAndQuit(const QStringList& wrapper = {}, const QString& dataHome = {},
                        const std::function<void(qint64)>& whileRunning = {}) {
        auto& backend = testing_support::LocalBackend::instance();
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SUPABASE_URL"), backend.url());
        env.insert(QStringLiteral("SUPABASE_ANON_KEY"), backend.anonKey());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.isEmpty() ? home.filePath(QStringLiteral("data")) : dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        app.setProcessEnvironment(env);
        const QString binary = qEnvironmentVariable("TALLOWYN_BINARY_DIR") + QStringLiteral("/src/app/tallowyn");
        if (wrapper.isEmpty()) app.start(binary, {});
        else app.start(wrapper.first(), wrapper.mid(1) << binary);
        EXPECT_TRUE(app.waitForStarted(10000));
        AppRun run;
        QByteArray out;
        for (int waited = 0; waited < 30000 && app.state() == QProcess::Running; waited += 100) {
            app.waitForReadyRead(100);
            out += app.readAllStandardOutput();
            if (out.contains("✅ Connectivity service initialized")) break;
        }
        EXPECT_EQ(app.state(), QProcess::Running) << out.toStdString();
        // Let the root view come up and the session gate settle.
        app.waitForFinished(1000);
        if (whileRunning && app.state() == QProcess::Running) whileRunning(app.processId());
        // Not running any more, the process id is 0, and a signal to 0 would
        // go to this test's whole process group.
        if (const qint64 pid = app.processId(); pid > 0) ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(app.waitForFinished(20000));
        run.exitCode = app.exitCode();
        run.status = app.exitStatus();
        run.out = QString::fromUtf8(out + app.readAllStandardOutput());
        run.err = QString::fromUtf8(app.readAllStandardError());
        return run;
    }

    static void expectCleanExit(const AppRun& run) {
        EXPECT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        for (const char* report : {"Sanitizer", "runtime error", "double free", "corrupted", "free(): "})
            EXPECT_FALSE(run.err.contains(QLatin1String(report))) << run.err.toStdString();
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(AppBinaryTest, QuitsCleanlyAfterOpeningTheLocalDatabase) {
    const AppRun run = startAndQuit();
    expectCleanExit(run);
    EXPECT_TRUE(run.out.contains("✅ LocalDB initialized")) << run.out.toStdString();
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/default.mdb")));
}

// The video library and the couple of hundred libraries under it are loaded
// by the first player, not on the way to the first window.
TEST_F(AppBinaryTest, TheVideoLibraryIsNotLoadedUntilAPlayerNeedsIt) {
    QByteArray maps;
    expectCleanExit(startAndQuit({}, {}, [&](qint64 pid) {
        QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
        if (file.open(QIODevice::ReadOnly)) maps = file.readAll();
    }));
    ASSERT_TRUE(maps.contains("libQt6Widgets")) << "the process's mapped files were read";
    EXPECT_FALSE(maps.contains("libmpv"));
}

TEST_F(AppBinaryTest, StartsWithAFreshDatabaseWhenItsFileIsDamaged) {
    expectCleanExit(startAndQuit());
    const QString file = dataDir() + QStringLiteral("/default.mdb");
    ASSERT_TRUE(QFile::resize(file, 8192));  // the meta pages only

    const AppRun run = startAndQuit();
    expectCleanExit(run);
    EXPECT_TRUE(run.out.contains("⚠️ LocalDB was damaged (")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("✅ LocalDB initialized")) << run.out.toStdString();
    const QStringList kept = QDir(dataDir()).entryList({QStringLiteral("default.damaged-*.mdb")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(QFileInfo(dataDir() + QLatin1Char('/') + kept.first()).size(), 8192);
}

// A disk that is really full and a folder that is really read-only: a small
// file system in a private mount namespace (no root needed where the system
// allows user namespaces; skipped elsewhere). The last run left a sound
// database without its lock file, so the start has to create one.
TEST_F(AppBinaryTest, AFullDiskOrReadOnlyFolderKeepsTheFileAndTheApplicationRuns) {
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no private mount namespaces here";
    expectCleanExit(startAndQuit());
    const QString file = dataDir() + QStringLiteral("/default.mdb");
    ASSERT_TRUE(QFile::exists(file));

    // $1 mount point, $2 the database to copy in, $3 how to spoil the disk, $4 the application.
    const QString script = QStringLiteral(R"(
        set -e
        mount -t tmpfs -o size=1m tmpfs "$1"
        mkdir -p "$1/tallowyn/tallowyn"
        cp "$2" "$1/tallowyn/tallowyn/default.mdb"
        case "$3" in
          full) cat /dev/zero > "$1/filler" 2>/dev/null || true ;;
          read-only) mount -o remount,ro "$1" ;;
        esac
        set +e
        report() {
          ls "$1/tallowyn/tallowyn"
          cmp -s "$2" "$1/tallowyn/tallowyn/default.mdb" && echo "the file is unchanged"
        }
        "$4" & app=$!
        trap 'kill -TERM $app; wait $app; s=$?; report "$@"; exit $s' TERM
        wait $app; s=$?; report "$@"; exit $s
    )");
    for (const char* spoil : {"full", "read-only"}) {
        SCOPED_TRACE(spoil);
        const QString mountPoint = home.filePath(QStringLiteral("small-") + QLatin1String(spoil));
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        const AppRun run = startAndQuit({QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"),
                                         QStringLiteral("-c"), script, QStringLiteral("sh"), mountPoint, file,
                                         QLatin1String(spoil)},
                                        mountPoint);
        expectCleanExit(run);
        EXPECT_TRUE(run.out.contains(QStringLiteral("⚠️ LocalDB unavailable: "))) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("the file is unchanged"))) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("damaged"))) << run.out.toStdString();
    }
}
