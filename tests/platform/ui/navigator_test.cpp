/*
 * Tests the navigator's route stack. The root comes from a builder, and a push returns a task that
 * completes with the value given to pop. Replacing or removing routes completes the removed
 * routes' tasks. popUntil and resetToRoot trim the stack, Navigator::of finds the navigator
 * hosting a page, and deleting the navigator releases awaiters. processDeletes flushes deferred
 * deletes so the deletion of popped pages can be observed.
 */
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

namespace {
QLabel* page(const QString& text) { return new QLabel(text); }

void processDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
} // namespace

TEST(Navigator, RootRouteAndPushPopWithAnAwaitedResult) {
    ui::Navigator nav;
    nav.setRootBuilder([] { return page("home"); });
    ASSERT_EQ(nav.routeNames(), QStringList{"/"});

    QPointer<QWidget> detail = page("detail");
    QVariant result;
    bool finished = false;
    {
        // The coroutine captures locals by reference, and the inner scope ends it before they are
        // read. `finished` turns true right after pop(), so the awaited task resumes synchronously
        // inside pop.
        auto waiter = [&](QCoro::Task<QVariant> t) -> QCoro::Task<void> {
            result = co_await std::move(t);
            finished = true;
        };
        auto running = waiter(nav.push(detail, "/detail"));
        EXPECT_TRUE(nav.isCurrent(detail));
        EXPECT_FALSE(finished);
        nav.pop(QVariant(true));
        EXPECT_TRUE(finished);
    }
    EXPECT_EQ(result, QVariant(true));
    EXPECT_EQ(nav.currentRouteName(), QStringLiteral("/"));
    processDeletes();
    EXPECT_TRUE(detail.isNull()) << "popped pages are deleted";

    // With only the root left, pop leaves depth at 1.
    nav.pop();  // the last route stays
    EXPECT_EQ(nav.depth(), 1);
}

TEST(Navigator, ReplaceAndRemoveUntilCompleteTheRemovedRoutes) {
    ui::Navigator nav;
    nav.setRootBuilder([] { return page("gate"); });
    QVariant signInResult = QVariant("unset");
    // Stores the awaited result through the pointer; the task objects t1 and t2 are kept so the
    // coroutines stay alive.
    auto track = [](QCoro::Task<QVariant> t, QVariant* into) -> QCoro::Task<void> { *into = co_await std::move(t); };

    auto t1 = track(nav.push(page("sign-in"), "/sign-in"), &signInResult);
    // The replacement's result, 7, completes the replaced sign-in route.
    nav.pushReplacement(page("onboarding"), "/onboarding", QVariant(7));
    EXPECT_EQ(signInResult, QVariant(7));
    EXPECT_EQ(nav.routeNames(), (QStringList{"/", "/onboarding"}));

    QVariant removed = QVariant("unset");
    auto t2 = track(nav.push(page("a"), "/a"), &removed);
    // The predicate never matches, so every route below is removed, leaving only the new route
    // named "/". The removed route's task completes with an invalid QVariant.
    nav.pushAndRemoveUntil(page("home"), "/", [](const QString&) { return false; });
    EXPECT_EQ(nav.routeNames(), QStringList{"/"});
    EXPECT_FALSE(removed.isValid()) << "removed routes complete without a result";

    nav.push(page("b"), "/b");
    nav.push(page("c"), "/c");
    nav.popUntil("/");
    EXPECT_EQ(nav.depth(), 1);

    nav.push(page("x"), "/x");
    nav.resetToRoot();
    EXPECT_EQ(nav.routeNames(), QStringList{"/"});
    // resetToRoot rebuilds the root from the builder, so its label reads "gate" even though the
    // "/" pushed above showed "home".
    EXPECT_EQ(qobject_cast<QLabel*>(nav.currentPage())->text(), QStringLiteral("gate"));
}

TEST(Navigator, OfFindsTheHostingNavigatorAndClosingReleasesAwaiters) {
    // Allocated on the heap so it can be deleted while a push is still awaited.
    auto* nav = new ui::Navigator;
    nav->setRootBuilder([] { return page("root"); });
    auto* inner = page("inner");
    bool released = false;
    auto waiter = [&](QCoro::Task<QVariant> t) -> QCoro::Task<void> {
        co_await std::move(t);
        released = true;
    };
    auto running = waiter(nav->push(inner, "/inner"));
    EXPECT_EQ(ui::Navigator::of(inner), nav);
    // Popping the given page with a result reports true and releases its awaiter at once.
    EXPECT_TRUE(nav->popPage(inner, 1) == true);
    EXPECT_TRUE(released);

    released = false;
    auto running2 = waiter(nav->push(page("other"), "/other"));
    // Deleting the navigator with a route still open completes that route's task.
    delete nav;
    EXPECT_TRUE(released);
}
