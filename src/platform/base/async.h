#pragma once
// Small coroutine helpers over QCoro.

#include "platform/base/app_exception.h"
#include "platform/base/console.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>

namespace base {

// Suspends the calling coroutine for `delay` without blocking the event loop.
inline QCoro::Task<void> delay(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

// Starts `task` without waiting for it ("fire and forget"). A task nobody
// awaits must not lose its error: whatever it throws is handed to `onError`
// (by default printed as "❌ " + error text). Never lets an exception reach
// the event loop.
inline void startDetached(QCoro::Task<void>&& task,
                          std::function<void(const QString&)> onError = {}) {
    [](QCoro::Task<void> t, std::function<void(const QString&)> handler) -> QCoro::Task<void> {
        QString error;
        try {
            co_await std::move(t);
            co_return;
        } catch (const std::exception& e) {
            error = errorText(e);
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        if (handler) handler(error);
        else consolePrint(QStringLiteral("❌ ") + error);
    }(std::move(task), std::move(onError));
}

} // namespace base
