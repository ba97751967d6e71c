#pragma once
// The authoring screens against the local backend: the catalogue fixture
// (frameworks, a window with a navigator, the bars it showed), the
// curriculum categories, a signed-in course creator, files handed over by
// the picker seam, and helpers to drive the topic editor sheet.

#include "catalogue_fixture.h"

#include "features/edtech_hub/authoring/add_course_screen.h"
#include "features/edtech_hub/authoring/authoring_kit.h"
#include "features/edtech_hub/authoring/edit_course_screen.h"
#include "features/edtech_hub/authoring/topic_edit_dialog.h"
#include "platform/richtext/rich_text_editor.h"
#include "platform/base/async.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/reorderable_list.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/tab_strip.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace authoring_testing {

using namespace catalogue_testing;
using namespace authoring;
using testing_support::click;
using testing_support::settle;
using testing_support::showsText;
using testing_support::waitUntil;

inline const QString kAge = QStringLiteral("55555555-0004-0000-0000-000000000001");
inline const QString kLevel = QStringLiteral("55555555-0005-0000-0000-000000000001");
inline const QString kWroAge = QStringLiteral("55555555-0002-0000-0000-000000000001");
inline const QString kWroCompetition = QStringLiteral("55555555-0003-0000-0000-000000000001");
inline const QString kDivision = QStringLiteral("55555555-0001-0000-0000-000000000001");

class AuthoringTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        backend().sql(QStringLiteral(
            "insert into custom_age_categories (id, name, age_min, age_max, display_order) values ('%1', 'Little Makers', 6, 9, 1);"
            "insert into custom_complexity_levels (id, level_number, name, duration_min_hours, duration_max_hours, display_order)"
            "  values ('%2', 1, 'Foundation', 2, 4, 1);"
            "insert into wro_age_categories (id, name, age_min, age_max, display_order) values ('%3', 'Elementary', 8, 12, 1);"
            "insert into wro_competition_categories (id, name, code, robot_type, display_order)"
            "  values ('%4', 'RoboMission', 'RM', 'Autonomous', 1);"
            "insert into fll_divisions (id, name, age_min, age_max, display_order) values ('%5', 'Explore', 6, 10, 1);")
                          .arg(kAge, kLevel, kWroAge, kWroCompetition, kDivision));
    }
    void TearDown() override {
        ui::setPickSource({});
        CatalogueTest::TearDown();
    }

    // A creator account (the role recorded at sign-up), signed in.
    QString signUpCreator(const QString& email = QStringLiteral("creator@example.org")) {
        return signUp(email, QStringLiteral("management"));
    }

    // A file of `size` bytes in the test's folder.
    QString sizedFile(const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 not really a document");
        EXPECT_TRUE(file.resize(size));
        return path;
    }
    // Every pick answers with `files` (none: the user cancelled).
    static void pickReturns(QStringList files) {
        ui::setPickSource([files](ui::PickKind, QWidget*) -> QCoro::Task<QStringList> { co_return files; });
    }

    // The topic editor shown in the window's sheet, waited for.
    TopicEditDialog* editor() {
        TopicEditDialog* dialog = nullptr;
        waitUntil([&] { return (dialog = window->currentPage()->findChild<TopicEditDialog*>()) != nullptr; });
        return dialog;
    }
    bool editorClosed() {
        return waitUntil([&] { return window->currentPage()->findChild<TopicEditDialog*>() == nullptr; });
    }
    // Fills the open editor and saves it.
    void writeTopic(const QString& title, const QString& lesson, const QString& duration = {},
                    const QString& video = {}) {
        TopicEditDialog* dialog = editor();
        ASSERT_NE(dialog, nullptr);
        dialog->titleField()->setText(title);
        dialog->editor()->textEdit()->setPlainText(lesson);
        dialog->durationField()->setText(duration);
        dialog->videoUrlField()->setText(video);
        click(dialog->saveButton());
        ASSERT_TRUE(editorClosed());
    }

    // The bar texts shown so far; the host is cleared so the next bar shows
    // at once.
    QStringList takeBars() {
        settle();
        QStringList shown = bars;
        bars.clear();
        ui::MessageBarHost::of(window.get())->clear();
        return shown;
    }
    bool waitForBar(const QString& text) {
        const bool seen = waitUntil([&] { return bars.contains(text); });
        ui::MessageBarHost::of(window.get())->clear();
        return seen;
    }

    // Presses a button of the window's open modal dialog by its text.
    static bool pressInDialog(const QString& text) {
        QDialog* dialog = nullptr;
        if (!waitUntil([&] { return (dialog = ui::activeModal()) != nullptr; })) return false;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == text) {
                click(button);
                settle();
                return true;
            }
        }
        return false;
    }

    // Pushes `screen` above a plain root page; `result` gets what it closes with.
    template <class Screen>
    Screen* push(Screen* screen, QVariant* result) {
        if (!window) open<QWidget>([] { return new QWidget; });
        base::startDetached([](ui::Navigator* nav, QWidget* page, QVariant* out) -> QCoro::Task<void> {
            *out = co_await nav->push(page);
        }(window.get(), screen, result));
        settle();
        return screen;
    }

    // Drags topic card `from` of `list` to the height `y` of the list and drops it.
    static void dragCard(ui::ReorderableList* list, int from, int y) {
        QWidget* grip = list->handle(from);
        auto send = [grip](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), QPointF(grip->mapToGlobal(at)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(grip, &event);
        };
        const QPoint start = grip->rect().center();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        const QPoint target = grip->mapFrom(list, QPoint(grip->mapTo(list, start).x(), y));
        send(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
        settle();
    }
    static QStringList titles(const TopicListEditor* list) {
        QStringList out;
        for (const TopicData& t : list->topics()) out << t.title;
        return out;
    }

    // One query's rows as JSON text, for before/after comparisons.
    static QString rowsJson(const QString& query) {
        return backend().sql(QStringLiteral("select coalesce(json_agg(r)::text, '[]') from (%1) r").arg(query));
    }
    static int count(const QString& table, const QString& where = QStringLiteral("true")) {
        return backend().sql(QStringLiteral("select count(*) from %1 where %2").arg(table, where)).toInt();
    }
};

} // namespace authoring_testing
