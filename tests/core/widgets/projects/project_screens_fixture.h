#pragma once
// The project form and page against the local backend: a fresh data set, the
// shared backend client signed in as a new member, and a window with a route
// stack in which the screens are pushed as the dashboard pushes them.

#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/widgets/screen_directory.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/base/async.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace project_testing {

using testing_support::runTask;
using testing_support::waitUntil;

// What a pushed route was popped with, once it was.
struct PopResult {
    bool done = false;
    QVariant value;
};

class ProjectScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        ScreenDirectory::resetForTests();
        backend().resetData();
        SupabaseManager::resetForTests();
        runTask(SupabaseManager::instance().initializeForTests(backend().url(), backend().anonKey()));
        auto result = runTask(SupabaseManager::instance().client().auth().signUp(QStringLiteral("maker@example.org"),
                                                                                 QStringLiteral("maker-pass-1")));
        ASSERT_TRUE(result.session.has_value());
        userId = result.session->user.id;
    }
    void TearDown() override {
        window.reset();
        if (SupabaseManager::instance().hasClient()) runTask(SupabaseManager::instance().client().auth().signOut());
        SupabaseManager::resetForTests();
        ScreenDirectory::resetForTests();
    }

    static testing_support::LocalBackend& backend() { return testing_support::LocalBackend::instance(); }
    static void signOut() { runTask(SupabaseManager::instance().client().auth().signOut()); }

    // A window of the given size whose route stack shows `root` (a blank page
    // when none).
    ui::Navigator* openWindow(int width, int height, std::function<QWidget*()> root = {}) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new ui::Navigator(window.get());
        nav->setRootBuilder(root ? std::move(root) : [] { return new QWidget; });
        layout->addWidget(nav);
        window->resize(width, height);
        window->show();
        testing_support::settle();
        return nav;
    }

    // Pushes `page` and records its pop result.
    std::shared_ptr<PopResult> push(QWidget* page) {
        auto result = std::make_shared<PopResult>();
        base::startDetached([](ui::Navigator* n, QWidget* p, std::shared_ptr<PopResult> r) -> QCoro::Task<void> {
            r->value = co_await n->push(p);
            r->done = true;
        }(nav, page, result));
        testing_support::settle();
        return result;
    }

    ui::MessageBarHost* bars() const { return ui::MessageBarHost::of(window.get()); }
    // The bar on screen now, which is then hidden along with any queued one.
    QString takeBar() {
        const QString text = bars()->currentText();
        bars()->clear();
        return text;
    }
    bool barIs(const QColor& colour) const {
        QWidget* bar = bars()->currentBar();
        return bar && bar->styleSheet().contains(colour.name(QColor::HexArgb), Qt::CaseInsensitive);
    }

    // The visible button inside `root` with this text or accessible name.
    static QPushButton* button(const QWidget* root, const QString& text) {
        for (QPushButton* b : root->findChildren<QPushButton*>()) {
            if ((b->text() == text || b->accessibleName() == text) && b->isVisibleTo(root)) return b;
        }
        ADD_FAILURE() << "no visible button " << text.toStdString();
        return nullptr;
    }
    static void press(const QWidget* root, const QString& text) {
        if (QPushButton* b = button(root, text)) testing_support::click(b);
        testing_support::settle();
    }
    // Replaces the text of the field labelled `label` inside `root`, as typed.
    static void type(const QWidget* root, const QString& label, const QString& text) {
        QWidget* field = testing_support::byAccessibleName<QWidget>(root, label);
        ASSERT_NE(field, nullptr) << label.toStdString();
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            line->clear();
            QTest::keyClicks(line, text);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(field)) {
            edit->clear();
            QTest::keyClicks(edit, text);
        } else {
            FAIL() << "not a text field: " << label.toStdString();
        }
    }

    // The first row of `query` (a select of one row_to_json(...) value).
    static QJsonObject row(const QString& query) {
        return QJsonDocument::fromJson(backend().sql(query).toUtf8()).object();
    }
    static int count(const QString& table) { return backend().sql("select count(*) from public." + table).toInt(); }

    std::unique_ptr<QWidget> window;
    ui::Navigator* nav = nullptr;
    QString userId;
};

} // namespace project_testing
