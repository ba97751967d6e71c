// The leaderboard page against the local backend: the ranking of 150 rows,
// the entries' texts, the own card in its variants, a row that cannot be
// read, the three tabs and pull-to-refresh.
#include "quiz_fixture.h"

#include "features/edtech_hub/leaderboard/leaderboard_screen.h"
#include "platform/base/console.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/tab_strip.h"

#include <QFrame>
#include <QLabel>


using namespace quiz_testing;

namespace {

// Each test starts signed in as a new account whose id is kept in `me`. The profile row is written
// directly through backend().sql, so the own entry has the username "ada".
class Leaderboard : public QuizTest {
protected:
    void SetUp() override {
        QuizTest::SetUp();
        me = signUp(QStringLiteral("ada@example.org"));
        backend().sql(QStringLiteral("insert into profiles (id, username) values ('%1', 'ada')").arg(me));
    }
    // `count` users "learner<k>" with 10*k points (and a profile each).
    void seedUsers(int count) {
        // All three inserts build the same id from k padded to twelve digits, so user k has
        // matching auth, profile and stats rows. The stored rank is null, courses are k % 7 and
        // the streak is k % 3. For example, k = 149 gives 1490 points, 2 courses and 2 days.
        backend().sql(QStringLiteral(
            "insert into auth.users (id, email, encrypted_password) select ('00000000-0000-4000-8000-' || lpad(k::text, 12, '0'))::uuid, "
            "'learner' || k || '@example.org', 'unusable' from generate_series(1, %1) k;"
            "insert into profiles (id, username) select ('00000000-0000-4000-8000-' || lpad(k::text, 12, '0'))::uuid, "
            "'learner' || k from generate_series(1, %1) k;"
            "insert into user_stats (user_id, rank, total_points, courses_completed, current_streak) "
            "select ('00000000-0000-4000-8000-' || lpad(k::text, 12, '0'))::uuid, null, 10 * k, k % 7, k % 3 "
            "from generate_series(1, %1) k")
                          .arg(count));
    }
    // Upserts this user's stats row. `rank` and `points` are pasted into the SQL unquoted, so
    // "null" stores a SQL null. On conflict only rank and total_points change, so courses and
    // streak keep 2 and 5 from the first insert.
    void setOwnRow(const QString& rank, const QString& points) {
        backend().sql(QStringLiteral("insert into user_stats (user_id, rank, total_points, courses_completed, current_streak) "
                                     "values ('%1', %2, %3, 2, 5) on conflict (user_id) do update set rank = excluded.rank, "
                                     "total_points = excluded.total_points")
                          .arg(me, rank, points));
    }
    // Pushes a fresh screen and returns it once isLoading() is false, so the first load has
    // finished.
    LeaderboardScreen* open() {
        auto* screen = new LeaderboardScreen;
        return push(screen, std::function<bool(LeaderboardScreen*)>([](LeaderboardScreen* s) { return !s->isLoading(); }));
    }
    // Reloads through the first tab's refresh area, runs that task to completion, then lets the
    // widgets update.
    void reload(LeaderboardScreen* screen) {
        runTask(screen->refreshArea(0)->refresh());
        settle();
    }
    static QString name(QWidget* card) { return card->findChild<QLabel*>("entryName")->text(); }
    // More than one widget may carry the name "ownStatsCard"; only the one visible within the
    // screen counts. Null means no own card is shown.
    static QWidget* ownCard(LeaderboardScreen* s) {
        for (QWidget* w : s->findChildren<QWidget*>("ownStatsCard"))
            if (w->isVisibleTo(s)) return w;
        return nullptr;
    }
    QString me;
};

} // namespace

TEST_F(Leaderboard, RanksTheHundredWithMostPointsNullsLast) {
    // Of 150 users only 100 cards appear. User 1 leads with 100000 points, user 150 has null
    // points, and the other 99 cards run from 149 down to 51 by points.
    seedUsers(150);
    backend().sql("update user_stats set total_points = null where user_id = '00000000-0000-4000-8000-000000000150'");
    backend().sql("update user_stats set total_points = 100000 where user_id = '00000000-0000-4000-8000-000000000001'");
    // A null username is shown as "User", and the avatar takes its letter "U" from that name.
    backend().sql("update profiles set username = null where id = '00000000-0000-4000-8000-000000000001'");
    LeaderboardScreen* screen = open();
    const QList<QWidget*> cards = screen->cards(0);
    ASSERT_EQ(cards.size(), 100);
    // Points first: the renamed user, then 149, 148, ... down to the 100th.
    EXPECT_EQ(name(cards[0]), "User");
    EXPECT_EQ(cards[0]->findChild<ui::CircleAvatar*>()->letters(), "U");
    EXPECT_EQ(name(cards[1]), "learner149");
    EXPECT_EQ(name(cards[99]), "learner51");
    // The rank property is the list position from 1 to 100, because seedUsers stores every rank as
    // null.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(cards[i]->property("rank").toInt(), i + 1);
    EXPECT_EQ(cards[3]->findChild<QLabel*>("rankNumber")->text(), "4");
    EXPECT_EQ(cards[0]->findChild<QLabel*>("rankNumber"), nullptr) << "the top three show their icon";
    EXPECT_TRUE(shows(cards[1], "1490"));
    EXPECT_TRUE(shows(cards[1], "2 courses"));   // 149 % 7
    EXPECT_TRUE(shows(cards[1], "2 days"));      // 149 % 3
    // Card index 3 is learner147 because card 1 is learner149, and 147 % 3 = 0 days leaves no
    // streak label.
    EXPECT_EQ(cards[3]->findChild<QLabel*>("entryStreak"), nullptr) << "no streak for 0 days";  // learner147
}

TEST_F(Leaderboard, NullPointsReadAsZeroAndComeLast) {
    // The users have 10 and 20 points, so user 3, whose points are nulled, sorts last; both its
    // label and allTime() read the null as 0.
    seedUsers(3);
    backend().sql("update user_stats set total_points = null where user_id = '00000000-0000-4000-8000-000000000003'");
    LeaderboardScreen* screen = open();
    const QList<QWidget*> cards = screen->cards(0);
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(name(cards[2]), "learner3");
    EXPECT_EQ(cards[2]->findChild<QLabel*>("entryPoints")->text(), "0");
    EXPECT_EQ(screen->allTime()[2].totalPoints, 0);
}

TEST_F(Leaderboard, OwnCardAndEntry) {
    seedUsers(2);
    LeaderboardScreen* screen = open();
    // The account has no stats row yet, so the own card shows the prompt and no list entry is
    // marked as the current user.
    EXPECT_TRUE(shows(screen, "Start completing courses to see your stats!")) << "no own row";
    for (QWidget* card : screen->cards(0)) EXPECT_FALSE(card->property("currentUser").toBool());
    EXPECT_FALSE(shows(screen, "YOU"));

    struct Case { QString rank; QString points; QString shown; QString icon; QColor color; };
    // Ranks 0 and null both show "#0" with the star. The last case leaves rank 2 with 5000 points,
    // which beats the seeded 20 and 10, and the checks after the loop rely on that.
    const Case cases[] = {
        {"0", "5", "#0", "star", QColor(0xFF616161)},
        {"null", "5", "#0", "star", QColor(0xFF616161)},
        {"1", "7", "#1", "workspace_premium", QColor(0xFFFFA000)},
        {"3", "7", "#3", "military_tech", QColor(0xFF8D6E63)},
        {"2", "5000", "#2", "emoji_events", QColor(0xFF757575)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank.toStdString());
        // The same screen is reused: each case upserts the row and then reloads in place.
        setOwnRow(c.rank, c.points);
        reload(screen);
        QWidget* own = ownCard(screen);
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(shows(own, "Your Ranking"));
        EXPECT_EQ(own->findChild<QLabel*>("ownRank")->text(), c.shown);
        auto* icon = own->findChild<QLabel*>("ownRankIcon");
        EXPECT_EQ(icon->property("icon").toString(), c.icon);
        EXPECT_EQ(icon->property("iconColor").value<QColor>(), c.color);
        // The badge is a white circle around the icon and the rank.
        auto* badge = own->findChild<QFrame*>("ownRankBadge");
        ASSERT_NE(badge, nullptr);
        // Equal sides with a border radius of half the width make the badge a circle, and the next
        // two checks keep the icon and the rank text inside it.
        EXPECT_EQ(badge->width(), badge->height());
        EXPECT_TRUE(badge->styleSheet().contains(QStringLiteral("border-radius: %1px").arg(badge->width() / 2)));
        EXPECT_TRUE(badge->rect().contains(icon->geometry()));
        EXPECT_TRUE(badge->rect().contains(own->findChild<QLabel*>("ownRank")->geometry()));
        EXPECT_TRUE(shows(own, c.points));
        EXPECT_TRUE(shows(own, "Points"));
        EXPECT_TRUE(shows(own, "Day Streak"));
    }
    // Rank 2 stored while first in the list: the card says #2, the list 1.
    QWidget* mine = screen->cards(0)[0];
    EXPECT_TRUE(mine->property("currentUser").toBool());
    EXPECT_EQ(mine->property("rank").toInt(), 1);
    EXPECT_TRUE(shows(mine, "YOU"));
    // The own entry is raised to elevation 8 with a purple border, while the other entries stay at
    // 2.
    EXPECT_EQ(mine->property("elevation").toInt(), 8);
    EXPECT_TRUE(mine->styleSheet().contains("border: 2px solid #9c27b0")) << mine->styleSheet().toStdString();
    EXPECT_EQ(screen->cards(0)[1]->property("elevation").toInt(), 2);
    EXPECT_FALSE(shows(screen->cards(0)[1], "YOU"));
}

TEST_F(Leaderboard, AnUnreadableRowKeepsTheEarlierListsAndPrintsTheError) {
    // The first load succeeds with three seeded rows plus the own row, so four cards exist before
    // the failure is set up.
    seedUsers(3);
    setOwnRow("2", "15");
    LeaderboardScreen* screen = open();
    ASSERT_EQ(screen->cards(0).size(), 4);
    // A fraction of a point cannot be read as a whole number.
    backend().sql("alter table user_stats alter column total_points type numeric");
    // Restore's destructor runs when the test leaves this scope, even after a failed ASSERT. It
    // deletes fractional rows and returns the column to integer for later tests. A local class
    // cannot call the fixture's backend(), so it goes through LocalBackend::instance().
    struct Restore {
        ~Restore() {
            testing_support::LocalBackend::instance().sql(
                "delete from user_stats where total_points <> trunc(total_points);"
                "alter table user_stats alter column total_points type integer using total_points::integer");
        }
    } restore;
    backend().sql("update user_stats set total_points = 12.5 where user_id = '00000000-0000-4000-8000-000000000001'");
    base::ConsoleCapture console;
    // The reload now meets 12.5, which cannot be read as a whole number, so the load fails.
    reload(screen);
    EXPECT_TRUE(console.contains("Error loading leaderboard: ")) << console.text().toStdString();
    EXPECT_FALSE(screen->isLoading());
    // The failed load keeps the lists and the own stats from the earlier load and does not leave
    // the screen loading.
    EXPECT_EQ(screen->cards(0).size(), 4) << "the earlier list stays";
    EXPECT_EQ(screen->allTime().size(), 4);
    ASSERT_TRUE(screen->stats().has_value());
    EXPECT_EQ(screen->stats()->rank, 2);
}

TEST_F(Leaderboard, TabsShowTheSameEntriesAndPullingReloads) {
    // No user has a stats row yet, so every tab shows the empty message. The page is then popped,
    // so the second open() starts a fresh screen.
    LeaderboardScreen* empty = open();
    for (int tab = 0; tab < 3; ++tab) {
        empty->tabBar()->setCurrentIndex(tab);
        settle();
        EXPECT_TRUE(shows(empty, "No rankings yet")) << tab;
        EXPECT_TRUE(shows(empty, "Complete courses to appear on the leaderboard!")) << tab;
    }
    nav->pop();

    seedUsers(4);
    LeaderboardScreen* screen = open();
    QStringList first;
    for (QWidget* card : screen->cards(0)) first << name(card);
    for (int tab = 0; tab < 3; ++tab) {
        // Tabs are switched here by clicking, while the empty case above set the index; each tab
        // must list the same names as tab 0 and show its own refresh area.
        screen->tabBar()->tab(tab)->click();
        settle();
        QStringList names;
        for (QWidget* card : screen->cards(tab)) names << name(card);
        EXPECT_EQ(names, first) << tab;
        EXPECT_TRUE(screen->refreshArea(tab)->isVisibleTo(screen)) << tab;
    }

    // A new row appears after F5 on the shown list.
    backend().sql("update user_stats set total_points = 9999 where user_id = '00000000-0000-4000-8000-000000000002'");
    // F5 on the third tab's refresh area reloads. learner2 then leads with 9999, and tab 0 shows
    // the same new order.
    QTest::keyClick(screen->refreshArea(2), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && name(screen->cards(2)[0]) == "learner2"; }));
    EXPECT_EQ(name(screen->cards(0)[0]), "learner2");
}

// The upsert must be refused with an error. The plain update may or may not throw, so its
// exception is ignored and only the values read back through SQL decide: they must still be 10 and
// 7.
TEST_F(Leaderboard, ClientsCannotWriteTheirPoints) {
    setOwnRow("7", "10");
    const QJsonObject raise{{"user_id", me}, {"rank", 1}, {"total_points", 999999}};
    const supa::Query insert = client().from("user_stats").upsert(raise, "user_id");
    EXPECT_ANY_THROW(runTask(insert.execute()));
    const supa::Query update = client().from("user_stats").update({{"total_points", 999999}}).eq("user_id", me);
    try {
        runTask(update.execute());
    } catch (const std::exception&) {
    }
    EXPECT_EQ(backend().sql(QStringLiteral("select total_points from user_stats where user_id = '%1'").arg(me)), "10");
    EXPECT_EQ(backend().sql(QStringLiteral("select rank from user_stats where user_id = '%1'").arg(me)), "7");
}
