/*
 * Tests the base helpers the suite relies on. runTask drives a coroutine on the event loop,
 * returning its value, rethrowing its error, or throwing TaskTimeout when a limit passes.
 * ConsoleCapture records only lines printed while it lives, and captures can nest. startDetached
 * hands the error of a task nobody awaits to a handler, or else prints it. failure and errorText
 * build error messages, and the json helpers give text forms of values and typed optional reads
 * that throw on a wrong type.
 */
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace {
// Finishes only after a real timer fires, so runTask has to spin the loop rather than read a ready
// result.
QCoro::Task<int> answerLater() {
    co_await base::delay(10ms);
    co_return 42;
}
QCoro::Task<int> failLater() {
    co_await base::delay(10ms);
    throw base::AppException(QStringLiteral("boom"));
}
// Waits an hour, far beyond the 20 ms limit given to runTask below, so only the timeout can end
// it.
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
        // While the inner capture is alive the outer one keeps recording: both of them see "two".
        base::ConsoleCapture inner;
        base::consolePrint(QStringLiteral("two"));
        EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("two")});
    }
    // "before" was printed before capture existed, so it is absent.
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("✅ one"), QStringLiteral("two")}));
    EXPECT_EQ(capture.count(QStringLiteral("two")), 1);
    EXPECT_FALSE(capture.contains(QStringLiteral("before")));
}

TEST(StartDetached, HandsTheErrorOfAnUnawaitedTaskToItsHandler) {
    base::ConsoleCapture capture;
    QString seen;
    // This task fails only after a delay, so its error reaches the handler once the loop runs. The
    // second task has no handler and throws as soon as its body starts.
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
    // With no handler the error goes to the console with the cross mark. A std::runtime_error
    // appears bare, while an AppException's handler text carries the "Exception: " prefix.
    EXPECT_EQ(capture.count(QStringLiteral("❌ plain")), 1);
}

TEST(ErrorText, AppErrorsReadExceptionAndWritersWrapOnce) {
    const base::AppException own(QStringLiteral("User not logged in."));
    // errorText of an AppException includes the "Exception: " prefix, the same text toString
    // gives.
    EXPECT_EQ(base::errorText(own), "Exception: User not logged in.");
    // failure builds "Failed to <action>: <error text>". The inner prefix is kept, the outer
    // message gets none, and only toString adds one more.
    const base::AppException wrapped = base::failure(QStringLiteral("mark topic as complete"), own);
    EXPECT_EQ(wrapped.message(), "Failed to mark topic as complete: Exception: User not logged in.");
    EXPECT_EQ(wrapped.toString(), "Exception: Failed to mark topic as complete: Exception: User not logged in.");
    EXPECT_EQ(base::failure(QStringLiteral("upload video"), std::runtime_error("Connection refused")).message(),
              "Failed to upload video: Connection refused");
}

TEST(JsonText, TextFormOfAnyValue) {
    struct Case { QJsonValue value; std::optional<QString> text; };
    // Null and undefined have no text form and give nullopt. A whole double such as -7.0 loses its
    // fraction, and arrays are written as compact JSON.
    const Case cases[] = {
        {QJsonValue("abc"), QStringLiteral("abc")}, {QJsonValue(42), QStringLiteral("42")},
        {QJsonValue(-7.0), QStringLiteral("-7")},   {QJsonValue(2.5), QStringLiteral("2.5")},
        {QJsonValue(true), QStringLiteral("true")}, {QJsonValue(), std::nullopt},
        {QJsonValue(QJsonValue::Undefined), std::nullopt},
        {QJsonArray{1, "a"}, QStringLiteral("[1,\"a\"]")},
    };
    for (const Case& c : cases) EXPECT_EQ(base::json::textForm(c.value), c.text);
    const QJsonObject row{{"id", 9}, {"n", 2.5}, {"t", "x"}};
    EXPECT_EQ(base::json::textFormOf(row, "id"), "9");
    // textFormOf falls back to the string "null" for a missing key, whereas optionalTextForm gives
    // nullopt.
    EXPECT_EQ(base::json::textFormOf(row, "missing"), "null");
    EXPECT_EQ(base::json::optionalTextForm(row, "missing"), std::nullopt);
    EXPECT_EQ(base::json::optionalNumber(row, "n"), 2.5);
    // Typed reads throw on a wrong type instead of defaulting, and optionalInteger rejects 2.5
    // because it is not whole.
    EXPECT_THROW(base::json::optionalNumber(row, "t"), base::AppException);
    EXPECT_THROW(base::json::optionalInteger(row, "n"), base::AppException) << "whole numbers only";
}
