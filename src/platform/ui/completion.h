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
    // The awaiter holds a plain pointer: g++ 12 may destroy a temporary in a
    // co_await expression twice, which must never touch a reference count.
    // The parameter keeps the completion alive for the whole coroutine.
    struct Awaiter {
        Completion* c;
        bool await_ready() const noexcept { return c->done; }
        void await_suspend(std::coroutine_handle<> h) { c->resume = [h] { h.resume(); }; }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{completion.get()};
    co_return completion->result;
}

} // namespace ui::detail
