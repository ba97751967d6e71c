/*
 * Tests the message bar host found for a window. A bar shown from a navigator page is expected to
 * outlive that page's replacement. Bars queue one after another, hide after their duration, and
 * clear() drops both the shown and the queued bars. The action button runs its callback and closes
 * the bar, and text stays plain. Colours are checked through substrings of the bar's style sheet.
 */
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using testing_support::waitUntil;

TEST(MessageBar, StaysVisibleWhenTheRouteBelowIsReplaced) {
    QWidget window;
    window.resize(800, 600);
    auto* nav = new ui::Navigator(&window);
    nav->resize(800, 600);
    nav->setRootBuilder([] { return new QLabel("root"); });
    auto* signIn = new QLabel("sign-in");
    nav->push(signIn, "/sign-in");
    window.show();

    // The bar is shown from the sign-in page, but the host is looked up from the window, so it
    // sits above the navigator's pages.
    ui::showSuccessBar(signIn, "Welcome!", 5000);
    auto* host = ui::MessageBarHost::of(&window);
    EXPECT_EQ(host->currentText(), QStringLiteral("Welcome!"));
    nav->pushReplacement(new QLabel("onboarding"), "/onboarding");
    // Runs the pending deleteLater calls so the replaced sign-in page is really gone before the
    // bar is checked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->currentText(), QStringLiteral("Welcome!"));
    ASSERT_TRUE(host->currentBar());
    EXPECT_TRUE(host->currentBar()->isVisible());
    EXPECT_TRUE(host->currentBar()->styleSheet().contains("#ff4caf50"));
}

TEST(MessageBar, BarsQueueAndHideAfterTheirDuration) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto* host = ui::MessageBarHost::of(&window);
    // 30 ms durations: "second" waits in the queue until "first" hides, and waitUntil polls until
    // each change is seen.
    ui::showErrorBar(&window, "first", 30);
    ui::showWarningBar(&window, "second", 30);
    EXPECT_EQ(host->currentText(), QStringLiteral("first"));
    EXPECT_TRUE(host->currentBar()->styleSheet().contains("#fff44336"));
    EXPECT_TRUE(waitUntil([&] { return host->currentText() == "second"; }));
    EXPECT_TRUE(host->currentBar()->styleSheet().contains("#ffff9800"));
    EXPECT_TRUE(waitUntil([&] { return host->currentText().isEmpty(); }));

    // Ten-second durations, so only clear() can remove these bars; the 20 ms wait gives a queued
    // bar the chance to appear if clear() had kept it.
    ui::showMessageBar(&window, "a", {}, 10000);
    ui::showMessageBar(&window, "b", {}, 10000);
    host->clear();
    QTest::qWait(20);
    EXPECT_TRUE(host->currentText().isEmpty()) << "clear drops queued bars too";
}

TEST(MessageBar, ActionClosesTheBarAndRunsItsCallback) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    bool pressed = false;
    auto* host = ui::MessageBarHost::of(&window);
    // The aggregate's fields are given in order; the action carries its label, callback and text
    // colour.
    host->show({"Added to cart", ui::Colors::green(), 2000, {}, true,
                ui::MessageBarAction{"VIEW CART", [&] { pressed = true; }, Qt::white}});
    // The button and the label are found by object name, so renaming them in the bar breaks these
    // tests.
    auto* button = host->currentBar()->findChild<QPushButton*>("messageBarAction");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("VIEW CART"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(host->currentText().isEmpty());
}

TEST(MessageBar, TextIsNeverReadAsMarkup) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    // The text holds tags that rich-text rendering would turn into bold type and an image request.
    const QString text = QStringLiteral("Failed to save: <b>bold</b> <img src=\"x.png\">");
    ui::showErrorBar(&window, text, 2000);
    auto* label = ui::MessageBarHost::of(&window)->currentBar()->findChild<QLabel*>("messageBarText");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), text);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}
