#include "platform/ui/dialogs.h"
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
