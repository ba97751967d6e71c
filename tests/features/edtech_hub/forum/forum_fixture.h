#pragma once
// The forum pages against the local backend: the ed-tech fixture (an emptied
// backend, the process-wide backend client, a local store, a connectivity
// source the test drives), members with base profiles, posts written as the
// backend holds them, and a window with a navigator that collects the
// message bars it shows.

#include "edtech_fixture.h"

#include "core/widgets/widget_test_helpers.h"
#include "features/edtech_hub/forum/post_detail_screen.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "platform/base/console.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"

#include <QApplication>
#include <QDialog>
#include <QUuid>

#include <memory>
#include <optional>

namespace forum_testing {

using namespace edtech_testing;
using namespace testing_support;

// A text as an SQL literal.
inline QString lit(const QString& text) { return QStringLiteral("$t$") + text + QStringLiteral("$t$"); }

struct PostRow {
    QString userId;
    QString title;
    QString content = QStringLiteral("Some words about it.");
    std::optional<QString> category = std::nullopt;  // none: the column's default
    QString age = QStringLiteral("1 hour");
    std::optional<QString> courseId = std::nullopt;
    bool pinned = false;
};

class ForumTest : public EdtechBackendTest {
protected:
    void SetUp() override {
        EdtechBackendTest::SetUp();
        ui::NetworkImage::clearCache();
    }
    void TearDown() override {
        while (QDialog* d = ui::activeModal()) d->reject();
        if (window) ui::MessageBarHost::of(window.get())->clear();
        window.reset();
        settle();
        EdtechBackendTest::TearDown();
    }

    // A new account, signed in, with a profile under `username`.
    QString member(const QString& username) {
        const QString id = signUp(QStringLiteral("%1-%2@example.org")
                                      .arg(username, QUuid::createUuid().toString(QUuid::Id128).left(8)));
        backend().sql(QStringLiteral("insert into public.profiles (id, full_name, username) values ('%1', %2, %3)")
                          .arg(id, lit(username + QStringLiteral(" Full")), lit(username)));
        return id;
    }
    // `count` accounts with profiles that like the post.
    static void addLikes(const QString& postId, int count) {
        backend().sql(QStringLiteral(
            "with made as (insert into auth.users (email, encrypted_password)"
            "  select 'fan-' || gen_random_uuid() || '@example.org', 'x' from generate_series(1, %1) returning id),"
            " profiled as (insert into public.profiles (id, username) select id, 'fan-' || left(id::text, 8) from made returning id)"
            " insert into public.forum_likes (post_id, user_id) select '%2', id from profiled")
                          .arg(count)
                          .arg(postId));
    }
    static QString addPost(const PostRow& row) {
        return backend().sql(
            QStringLiteral("insert into public.forum_posts (user_id, title, content, category, course_id, is_pinned, created_at)"
                           " values ('%1', %2, %3, %4, %5, %6, localtimestamp - interval '%7') returning id")
                .arg(row.userId, lit(row.title), lit(row.content),
                     row.category ? lit(*row.category) : QStringLiteral("default"),
                     row.courseId ? lit(*row.courseId) : QStringLiteral("null"), row.pinned ? "true" : "false", row.age));
    }
    static QString addCourse(const QString& title) {
        return backend().sql(
            QStringLiteral("with f as (insert into public.competition_frameworks (name, code, description, is_active)"
                           " values ('Custom', 'C-' || gen_random_uuid(), '', true) returning id)"
                           " insert into public.courses (title, framework_id, created_at) select %1, id, now() from f returning id")
                .arg(lit(title)));
    }

    // A window whose navigator starts at `build`'s page; collects the bars.
    template <class Screen>
    Screen* open(std::function<QWidget*()> build, QSize size = QSize(1000, 800)) {
        window = std::make_unique<ui::Navigator>();
        window->setRootBuilder(std::move(build));
        window->resize(size);
        window->show();
        QObject::connect(ui::MessageBarHost::of(window.get()), &ui::MessageBarHost::barShown, window.get(),
                         [this](const QString& text) { bars << text; });
        settle();
        return qobject_cast<Screen*>(window->currentPage());
    }

    // The forum opened at `size`, then the post titled `title` tapped: its
    // page once its comments are in.
    PostDetailScreen* openPost(const QString& title, QSize size = QSize(1000, 800)) {
        forum = open<SocialForumScreen>([] { return new SocialForumScreen; }, size);
        EXPECT_TRUE(waitUntil([&] { return !forum->isLoading(); }));
        settle();
        for (QWidget* card : forum->findChildren<QWidget*>(QStringLiteral("postCard")))
            if (card->findChild<QLabel*>(QStringLiteral("postTitle"))->text() == title) click(card);
        settle();
        auto* screen = qobject_cast<PostDetailScreen*>(window->currentPage());
        EXPECT_NE(screen, nullptr);
        if (screen) {
            EXPECT_TRUE(waitUntil([&] { return !screen->isLoadingComments(); }));
            settle();
        }
        return screen;
    }

    std::unique_ptr<ui::Navigator> window;
    SocialForumScreen* forum = nullptr;
    QStringList bars;
};

} // namespace forum_testing
