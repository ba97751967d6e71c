#include "platform/ui/dialogs.h"
#include "platform/base/async.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using testing_support::runTask;

TEST(Dialogs, AwaitedDialogCompletesWithTheValueItWasClosedWith) {
    QWidget window;
    window.show();
    auto* dialog = new QDialog(&window);
    auto* button = new QPushButton("Pick", dialog);
    QObject::connect(button, &QPushButton::clicked, [button] { ui::closeDialog(button, QStringLiteral("picked")); });
    QTimer::singleShot(10, [&] {
        ASSERT_EQ(ui::activeModal(), dialog);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_EQ(runTask(ui::showDialog(dialog), std::chrono::seconds(5)).toString(), QStringLiteral("picked"));

    auto* dismissed = new QDialog(&window);
    QTimer::singleShot(10, [dismissed] { dismissed->reject(); });
    EXPECT_FALSE(runTask(ui::showDialog(dismissed), std::chrono::seconds(5)).isValid());
}

TEST(Dialogs, AlertReturnsThePressedButtonAndSheetsAwaitTheirContent) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    QTimer::singleShot(10, [] {
        auto buttons = ui::activeModal()->findChildren<QPushButton*>();
        for (auto* b : buttons)
            if (b->text() == "Delete") QTest::mouseClick(b, Qt::LeftButton);
    });
    EXPECT_EQ(runTask(ui::showAlert(&window, "Delete course?", "This cannot be undone.", {"Cancel", "Delete"}),
                      std::chrono::seconds(5)),
              1);

    auto* content = new QPushButton("Camera");
    QObject::connect(content, &QPushButton::clicked, [content] { ui::closeDialog(content, 3); });
    QTimer::singleShot(10, [content] { QTest::mouseClick(content, Qt::LeftButton); });
    EXPECT_EQ(runTask(ui::showModalBottomSheet(&window, content), std::chrono::seconds(5)).toInt(), 3);
}

TEST(Dialogs, FullHeightSheetIsARouteThatPagesOpenAbove) {
    ui::Navigator nav;
    nav.resize(600, 700);
    nav.setRootBuilder([] { return new QWidget; });
    nav.show();
    auto* content = new QWidget;
    auto* close = new QPushButton("Close with 7", content);
    QObject::connect(close, &QPushButton::clicked, [close] { ui::closeDialog(close, 7); });
    QVariant result;
    bool done = false;
    base::startDetached([](ui::Navigator* n, QWidget* c, QVariant* r, bool* d) -> QCoro::Task<void> {
        *r = co_await ui::showModalBottomSheet(n->currentPage(), c, ui::SheetHeight::fullHeight);
        *d = true;
    }(&nav, content, &result, &done));
    ASSERT_EQ(nav.depth(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.currentPage()->objectName(), "fullHeightSheet");
    EXPECT_GT(content->height(), 600) << "the content may take the window's height";
    // A page the content opens goes above the sheet, and back to it.
    base::startDetached([](ui::Navigator* n) -> QCoro::Task<void> { co_await n->push(new QWidget); }(&nav));
    EXPECT_EQ(nav.depth(), 3);
    nav.pop();
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_EQ(result.toInt(), 7);
    EXPECT_EQ(nav.depth(), 1);

    // Escape dismisses without a value.
    done = false;
    auto* other = new QPushButton("Other");
    base::startDetached([](ui::Navigator* n, QWidget* c, QVariant* r, bool* d) -> QCoro::Task<void> {
        *r = co_await ui::showModalBottomSheet(n->currentPage(), c, ui::SheetHeight::fullHeight);
        *d = true;
    }(&nav, other, &result, &done));
    QTest::keyClick(other, Qt::Key_Escape);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_FALSE(result.isValid());
}
