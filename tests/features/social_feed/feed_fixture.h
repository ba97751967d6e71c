/*
 * Sets up each feed test: the flavour with the social feed, emptied backend data, and a fresh
 * process-wide client signed up as Blue River, whose id is kept in me. Helpers add posts and
 * comments through direct SQL, sign out, and find dialog buttons. Teardown deletes any open
 * dialogs before signing out and resetting the client.
 */
#pragma once
// Feed screens against the local backend: the process-wide backend client
// signed in as a member with a base profile, the others as separate clients.

#include "core/api/supabase_manager.h"
#include "core/widgets/widget_test_helpers.h"
#include "features/social_feed/social_backend.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace social_testing {

// Signs the process-wide client up as a new member with a base profile.
inline QString signUpShared(const QString& fullName, const QString& username = {}) {
    // The email is the lowercased name without spaces plus ten characters of a fresh UUID, so
    // repeated sign-ups with one name do not collide.
    supa::SupabaseClient& client = SupabaseManager::instance().client();
    const QString email = fullName.toLower().remove(QLatin1Char(' ')) + QLatin1Char('.') +
                          QUuid::createUuid().toString(QUuid::Id128).left(10) + QStringLiteral("@example.org");
    const supa::AuthResponse r = testing_support::runTask(client.auth().signUp(email, QStringLiteral("Feed-pass 42!")));
    // Without a session there is no user id for the profile row, so setup stops here with an
    // exception.
    if (!r.session) throw std::runtime_error("sign-up returned no session");
    QJsonObject row{{QStringLiteral("id"), r.session->user.id}, {QStringLiteral("full_name"), fullName}};
    if (!username.isEmpty()) row.insert(QStringLiteral("username"), username);
    testing_support::runTask(client.from(QStringLiteral("profiles")).insert(row).execute());
    return r.session->user.id;
}

class FeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flavour is installed and the data reset before the client is rebuilt, so each test
        // starts against empty tables with a new client.
        testing_support::installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        backend().resetData();
        SupabaseManager::resetForTests();
        testing_support::runTask(SupabaseManager::instance().initializeForTests(backend().url(), backend().anonKey()));
        me = signUpShared(QStringLiteral("Blue River"), QStringLiteral("blue"));
    }
    void TearDown() override {
        while (QDialog* d = ui::activeModal()) delete d;
        if (SupabaseManager::instance().hasClient())
            testing_support::runTask(SupabaseManager::instance().client().auth().signOut());
        SupabaseManager::resetForTests();
    }

    static void signOut() { testing_support::runTask(SupabaseManager::instance().client().auth().signOut()); }

    // A post by `author` with `comments` comments by Blue River, one minute apart.
    QString addPost(const QString& author, int comments = 0, const QString& caption = QStringLiteral("A post")) {
        const QString id = backend().sql(QStringLiteral("insert into public.posts (user_id, caption, image_url) values "
                                                        "('%1', '%2', 'https://example.org/p.jpg') returning post_id")
                                             .arg(author, caption));
        // Comment n is n minutes old, so "comment 1" is the newest.
        if (comments > 0)
            backend().sql(QStringLiteral("insert into public.post_comments (post_id, user_id, comment, created_at) "
                                         "select '%1', '%2', 'comment ' || n, localtimestamp - n * interval '1 minute' "
                                         "from generate_series(1, %3) n")
                              .arg(id, me)
                              .arg(comments));
        return id;
    }

    // Returns the first visible button with that text, or null when there is none.
    static QPushButton* button(QWidget* root, const QString& text) {
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible()) return b;
        return nullptr;
    }

    QString me;
};

} // namespace social_testing
