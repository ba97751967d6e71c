/*
 * A gtest fixture that runs the social profile screens against the local backend. Once per suite
 * it installs the social feed, labs and personal profile features, resets backend data and the
 * client, points the client at the backend, and signs up two users; the member is signed up last,
 * so that session stays active. Before each test it empties the profile, post and course tables,
 * writes both base profiles back with fixed names, and shows a fresh 900x1000 navigator. After
 * each test it closes open dialogs, clears the message bar and destroys the navigator. The helpers
 * write rows through SQL.
 */
#pragma once
// The social profile screens against the local backend: the process-wide
// backend client signed in as a member with a base profile, a navigator to
// host the pages, and SQL helpers that write what other people or the
// backend would have written.

#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <QDialog>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace profile_testing {

using testing_support::LocalBackend;
using testing_support::runTask;

// Runs the statement on the local backend and returns its text result. The "returning id" inserts
// below pass that text back as the new row's id.
inline QString sql(const QString& statement) { return LocalBackend::instance().sql(statement); }
// Wraps text in $v$ dollar quotes, so single quotes inside test text need no escaping.
inline QString q(const QString& text) { return QStringLiteral("$v$") + text + QStringLiteral("$v$"); }

class ProfileScreens : public ::testing::Test {
protected:
    // Order matters: data and the client are reset before the client is initialized. "other" signs
    // up first so that the member's session is the one left active.
    static void SetUpTestSuite() {
        testing_support::installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        auto& backend = LocalBackend::instance();
        backend.resetData();
        SupabaseManager::resetForTests();
        runTask(SupabaseManager::instance().initializeForTests(backend.url(), backend.anonKey()));
        otherId = signUp(QStringLiteral("other"));
        memberId = signUp(QStringLiteral("member"));  // stays signed in
    }
    static void TearDownTestSuite() {
        runTask(SupabaseManager::instance().client().auth().signOut());
        SupabaseManager::resetForTests();
    }
    void SetUp() override {
        // Dependent tables are emptied before the tables they point at. Both base profiles are
        // then written again, so every test starts with the same two names.
        sql("delete from public.course_analytics");
        sql("delete from public.courses");
        sql("delete from public.posts");
        sql("delete from public.user_profiles");
        sql("delete from public.profiles");
        for (const auto& [id, name] : {std::pair{memberId, QStringLiteral("Amani Njeri")}, std::pair{otherId, QStringLiteral("Baraka Otieno")}})
            sql(QStringLiteral("insert into public.profiles (id, full_name) values ('%1', %2)").arg(id, q(name)));
        // Each test gets its own navigator, with a plain root page under whatever it pushes.
        nav = std::make_unique<ui::Navigator>();
        nav->resize(900, 1000);
        nav->setRootBuilder([] { return new QWidget; });
        nav->show();
    }
    void TearDown() override {
        while (QDialog* d = ui::activeModal()) d->reject();
        ui::MessageBarHost::of(nav.get())->clear();
        // The navigator and its pages are destroyed before settle runs the events they leave
        // behind.
        nav.reset();
        testing_support::settle();
    }

    // The address gets ten characters of a fresh UUID, so every run signs up a new user. The
    // password is fixed so a test can sign back in. If no session comes back, it records a failure
    // and returns an empty id.
    static QString signUp(const QString& name) {
        const QString email =
            QStringLiteral("%1-%2@example.org").arg(name, QUuid::createUuid().toString(QUuid::Id128).left(10));
        const auto answer = runTask(SupabaseManager::instance().client().auth().signUp(email, QStringLiteral("Profile-pass 1!")));
        EXPECT_TRUE(answer.session.has_value());
        return answer.session ? answer.session->user.id : QString();
    }

    // The member's social profile row; `columns`/`values` add to it.
    static QString addSocialProfile(const QString& owner, const QString& columns = {}, const QString& values = {}) {
        return sql(QStringLiteral("insert into public.user_profiles (user_id%1) values ('%2'%3) returning id")
                       .arg(columns.isEmpty() ? QString() : ", " + columns, owner, values.isEmpty() ? QString() : ", " + values));
    }

    // `age` is a PostgreSQL interval text subtracted from now(), so "40 days" dates the course 40
    // days back. An empty framework leaves the column out.
    static QString addCourse(const QString& owner, const QString& title, int topics, const QString& age = "1 hour",
                             const QString& framework = {}) {
        const QString id = sql(QStringLiteral("insert into public.courses (title, created_by, created_at%1) values (%2, '%3', "
                                              "now() - interval '%4'%5) returning id")
                                   .arg(framework.isEmpty() ? QString() : ", framework_id", q(title), owner, age,
                                        framework.isEmpty() ? QString() : ", '" + framework + "'"));
        // Each lesson's title number and order_index use the same i, so topics = 3 adds Lesson 0,
        // 1 and 2.
        for (int i = 0; i < topics; ++i)
            sql(QStringLiteral("insert into public.topics (course_id, title, order_index) values ('%1', 'Lesson %2', %2)")
                    .arg(id)
                    .arg(i));
        return id;
    }

    // The text currently shown in the navigator's message bar.
    QString bar() const { return ui::MessageBarHost::of(nav.get())->currentText(); }

    std::unique_ptr<ui::Navigator> nav;
    // Static, so the ids made once in suite setup reach every test.
    static inline QString memberId;
    static inline QString otherId;
};

} // namespace profile_testing
