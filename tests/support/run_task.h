#pragma once
// Runs a coroutine to completion from a test, spinning the Qt event loop.
//
// QCoro 0.8's waitFor() never returns when the awaited task throws, so the task
// is awaited inside a wrapper coroutine that records the result or the
// exception; the exception is rethrown here once the loop has stopped. A task
// that does not finish within the timeout fails the test with an exception
// instead of hanging the run.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace testing_support {

struct TaskTimeout : std::runtime_error {
    TaskTimeout() : std::runtime_error("task did not finish before the timeout") {}
};

namespace detail {
template <typename T>
struct TaskState {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template <typename T>
QCoro::Task<void> drive(std::shared_ptr<TaskState<T>> state, QCoro::Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}
} // namespace detail

template <typename T>
T runTask(QCoro::Task<T>&& task, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    auto state = std::make_shared<detail::TaskState<T>>();
    auto driver = detail::drive<T>(state, std::move(task));
    if (!state->done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &state->loop, &QEventLoop::quit);
        timer.start(timeout);
        state->loop.exec();
        if (!state->done) throw TaskTimeout();
    }
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// Spins the event loop until `condition` holds or the timeout passes; true
// once it was seen to hold, even if events handled on the way out of the
// loop changed it again (a carousel turning on, say).
template <typename Pred>
bool waitUntil(Pred condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QEventLoop loop;
    QTimer poll;
    bool held = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!held && condition()) {
            held = true;
            loop.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (condition()) return true;
    poll.start(5);
    deadline.start(timeout);
    loop.exec();
    return held || condition();
}

} // namespace testing_support
