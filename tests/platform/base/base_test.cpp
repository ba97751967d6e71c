#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> answerLater() {
    co_await base::delay(10ms);
    co_return 42;
}
QCoro::Task<int> failLater() {
    co_await base::delay(10ms);
    throw base::AppException(QStringLiteral("boom"));
}
QCoro::Task<void> never() {
    co_await base::delay(std::chrono::hours(1));
}
} // namespace

TEST(RunTask, ReturnsValueAndRethrowsErrorsAfterTheLoop) {
    EXPECT_EQ(testing_support::runTask(answerLater()), 42);
    try {
        testing_support::runTask(failLater());
        FAIL() << "expected an exception";
    } catch (const base::AppException& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Exception: boom"));
    }
    EXPECT_THROW(testing_support::runTask(never(), 20ms), testing_support::TaskTimeout);
}

TEST(Console, CaptureSeesLinesPrintedDuringItsLifetimeOnly) {
    base::consolePrint(QStringLiteral("before"));
    base::ConsoleCapture capture;
    base::consolePrint(QStringLiteral("✅ one"));
    {
        base::ConsoleCapture inner;
        base::consolePrint(QStringLiteral("two"));
        EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("two")});
    }
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("✅ one"), QStringLiteral("two")}));
    EXPECT_EQ(capture.count(QStringLiteral("two")), 1);
    EXPECT_FALSE(capture.contains(QStringLiteral("before")));
}

TEST(StartDetached, HandsTheErrorOfAnUnawaitedTaskToItsHandler) {
    base::ConsoleCapture capture;
    QString seen;
    base::startDetached([]() -> QCoro::Task<void> {
        co_await base::delay(5ms);
        throw base::AppException(QStringLiteral("lost?"));
    }(), [&](const QString& e) { seen = e; });
    base::startDetached([]() -> QCoro::Task<void> {
        throw std::runtime_error("plain");
        co_return;
    }());
    EXPECT_TRUE(testing_support::waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringLiteral("Exception: lost?"));
    EXPECT_EQ(capture.count(QStringLiteral("❌ plain")), 1);
}
