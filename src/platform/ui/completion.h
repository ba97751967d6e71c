#pragma once
// A one-shot result that a coroutine can await: completed once with a value,
// awaited by at most one coroutine. Used by the navigator and the dialogs.

#include <QCoroTask>
#include <QVariant>

#include <coroutine>
#include <functional>
#include <memory>

namespace ui::detail {

struct Completion {
    bool done = false;
    QVariant result;
    std::function<void()> resume;

    void complete(const QVariant& value) {
        if (done) return;
        done = true;
        result = value;
        if (auto r = std::move(resume)) r();
    }
};

inline QCoro::Task<QVariant> awaitCompletion(std::shared_ptr<Completion> completion) {
    struct Awaiter {
        std::shared_ptr<Completion> c;
        bool await_ready() const noexcept { return c->done; }
        void await_suspend(std::coroutine_handle<> h) { c->resume = [h] { h.resume(); }; }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{completion};
    co_return completion->result;
}

} // namespace ui::detail
