/*
 * Builds the leaderboard page from top to bottom: a gradient header, a slot holding the user's own
 * stats card, a three-tab strip, and a body stack. The body stack shows a progress indicator while
 * isLoadingFlag is set and the tab pages otherwise. The constructor starts _loadLeaderboard
 * detached. That coroutine reads the signed-in user's `user_stats` row and the 100 rows with the
 * most points, then, if the widget still exists, rebuilds the stats card and all three tab lists
 * from its fields. Each tab page is itself a stack: index 0 holds the empty message and index 1 a
 * pull-to-refresh list whose refresh reruns the same load. Cards are rebuilt, never updated in
 * place.
 */
#include "features/edtech_hub/leaderboard/leaderboard_screen.h"

#include "features/edtech_hub/courses/catalogue_kit.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/cached_shadow.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/colors.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/ui/tab_strip.h"
#include "platform/supabase/supabase_client.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Colours shared by the stats card, the tab strip and the highlighted entry of the signed-in user.
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kLightPurple(0xF3, 0xE5, 0xF5);   // purple 50
const QColor kPurple100(0xE1, 0xBE, 0xE7);
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kDeepOrange(0xFF, 0x57, 0x22);

// A Material icon as a label; the ligature and colour stay readable.
QLabel* icon(const QString& ligature, const QColor& color, int size, QWidget* parent) {
    QLabel* label = catalogue::iconLabel(ligature, color, size, parent);
    label->setProperty("icon", ligature);
    label->setProperty("iconColor", color);
    return label;
}

// Takes every item out, stretch items too, so callers must add their stretch again afterwards.
// Each widget is hidden so it vanishes at once, then deleted through deleteLater, so the current
// event can finish with it still alive.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Ranks 1 to 3 each get their own colour. Any other rank, including 0 or a negative one, gets the
// default.
QColor LeaderboardScreen::_getRankColor(int rank) {
    switch (rank) {
    case 1: return QColor(0xFF, 0xA0, 0x00);
    case 2: return QColor(0x75, 0x75, 0x75);
    case 3: return QColor(0x8D, 0x6E, 0x63);
    default: return QColor(0x61, 0x61, 0x61);
    }
}

// Same split as _getRankColor: only ranks 1 to 3 get their own badge background.
QColor LeaderboardScreen::_getRankBackgroundColor(int rank) {
    switch (rank) {
    case 1: return QColor(0xFF, 0xEC, 0xB3);
    case 2: return QColor(0xEE, 0xEE, 0xEE);
    case 3: return QColor(0xD7, 0xCC, 0xC8);
    default: return QColor(0xF5, 0xF5, 0xF5);
    }
}

// Same split: ranks 1 to 3 get a trophy-style icon, any other rank gets "star".
QString LeaderboardScreen::_getRankIcon(int rank) {
    switch (rank) {
    case 1: return QStringLiteral("workspace_premium");
    case 2: return QStringLiteral("emoji_events");
    case 3: return QStringLiteral("military_tech");
    default: return QStringLiteral("star");
    }
}

LeaderboardScreen::LeaderboardScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("leaderboardScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#leaderboardScreen { background: #FAFAFA; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildHeader());

    // The slot must exist before _buildUserStatsCard runs, since that adds its card here. On this
    // first call userStats is still empty, so the info card is shown.
    m_cardSlot = new QVBoxLayout;
    m_cardSlot->setContentsMargins(16, 16, 16, 8);
    layout->addLayout(m_cardSlot);
    _buildUserStatsCard();

    _buildTabBar();
    layout->addWidget(m_tabs);

    m_body = new QStackedWidget(this);
    // Index 0 is the progress indicator and index 1 the tab pages; showState relies on this order.
    m_body->addWidget(ui::centeredProgress(m_body));
    // m_pages must be set before makeTabPage runs, because each tab's stack is created as its
    // child.
    m_pages = new QStackedWidget(m_body);
    for (int i = 0; i < 3; ++i) {
        m_tabPages[std::size_t(i)] = makeTabPage(i);
        m_pages->addWidget(m_tabPages[std::size_t(i)].stack);
    }
    m_body->addWidget(m_pages);
    layout->addWidget(m_body, 1);
    // The strip's index is used as the page index directly, so the strip's titles must be in the
    // same order as m_tabPages.
    connect(m_tabs, &ui::TabStrip::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // isLoadingFlag starts true, so the progress indicator shows until the first load finishes.
    showState();
    // The constructor does not wait. The coroutine switches the body back to the pages itself when
    // it is done.
    base::startDetached(_loadLeaderboard());
}

QWidget* LeaderboardScreen::_buildHeader() {
    auto* header = new catalogue::PictureBox(this);
    header->setObjectName(QStringLiteral("leaderboardHeader"));
    header->setBaseColor(QColor(0xFF, 0xB3, 0x00));
    header->setGradient(QColor(0xFF, 0xCA, 0x28), QColor(0xFF, 0x8F, 0x00), true);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(icon(QStringLiteral("emoji_events"), Qt::white, 32, header));
    row->addWidget(catalogue::textLabel(QStringLiteral("Leaderboard"), QStringLiteral("color: white; font-size: 24px; font-weight: 700;"), header));
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(catalogue::textLabel(QStringLiteral("Compete with learners worldwide"),
                           QStringLiteral("color: rgba(255,255,255,0.9); font-size: 14px;"), header));
    return header;
}

QWidget* LeaderboardScreen::_buildStatColumn(const QString& iconName, const QString& value, const QString& label,
                                             QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(2);
    column->addWidget(icon(iconName, Qt::white, 24, box), 0, Qt::AlignHCenter);
    QLabel* figure = catalogue::textLabel(value, QStringLiteral("color: white; font-size: 20px; font-weight: 700;"), box);
    figure->setObjectName(QStringLiteral("statValue"));
    column->addWidget(figure, 0, Qt::AlignHCenter);
    column->addWidget(catalogue::textLabel(label, QStringLiteral("color: rgba(255,255,255,0.85); font-size: 12px;"), box), 0, Qt::AlignHCenter);
    return box;
}

void LeaderboardScreen::_buildUserStatsCard() {
    // The old card is hidden at once and deleted later. Deleting it takes it out of m_cardSlot, so
    // once it is gone the slot holds only the card appended below.
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    // With no stats yet, which covers a signed-out user and a user without a stats row, a plain
    // blue card invites the user to start.
    if (!userStats) {
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("ownStatsCard"));
        card->setStyleSheet(QStringLiteral("#ownStatsCard { background: #2196F3; border-radius: 16px; }"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(12);
        row->addWidget(icon(QStringLiteral("info"), Qt::white, 28, card));
        QLabel* message = catalogue::textLabel(QStringLiteral("Start completing courses to see your stats!"),
                               QStringLiteral("color: white; font-size: 16px; font-weight: 600;"), card);
        message->setWordWrap(true);
        row->addWidget(message, 1);
        m_card = card;
    } else {
        const UserStats stats = *userStats;
        auto* card = new catalogue::PictureBox(this);
        card->setObjectName(QStringLiteral("ownStatsCard"));
        card->setBaseColor(kPurple);
        card->setPicture(catalogue::assetPicture(QStringLiteral("assets/custom 1.jpg")));
        card->setDarken(0.3);
        card->setCornerRadius(16);
        // Records whether the asset picture could be loaded.
        card->setProperty("hasPicture", card->hasPicture());
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(10);

        auto* top = new QHBoxLayout;
        top->setSpacing(12);
        // A white circle with the rank's icon over "#" and the rank.
        auto* badge = new QFrame(card);
        badge->setObjectName(QStringLiteral("ownRankBadge"));
        auto* badgeColumn = new QVBoxLayout(badge);
        badgeColumn->setContentsMargins(6, 6, 6, 6);
        badgeColumn->setSpacing(0);
        const QColor rankColor = _getRankColor(stats.rank);
        QLabel* rankIcon = icon(_getRankIcon(stats.rank), rankColor, 24, badge);
        rankIcon->setObjectName(QStringLiteral("ownRankIcon"));
        rankIcon->setAlignment(Qt::AlignCenter);
        badgeColumn->addStretch(1);
        badgeColumn->addWidget(rankIcon, 0, Qt::AlignHCenter);
        QLabel* rank = catalogue::textLabel(QStringLiteral("#") + QString::number(stats.rank),
                            QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(rankColor.name()), badge);
        rank->setObjectName(QStringLiteral("ownRank"));
        rank->setAlignment(Qt::AlignCenter);
        badgeColumn->addWidget(rank, 0, Qt::AlignHCenter);
        badgeColumn->addStretch(1);
        // Wide enough for a long rank, never smaller than the icon over one line.
        const int diameter = std::max(72, rank->sizeHint().width() + 20);
        badge->setFixedSize(diameter, diameter);
        badge->setStyleSheet(QStringLiteral("#ownRankBadge { background: white; border-radius: %1px; }").arg(diameter / 2));
        top->addWidget(badge);
        top->addWidget(catalogue::textLabel(QStringLiteral("Your Ranking"), QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), card));
        top->addStretch(1);
        column->addLayout(top);

        auto* figures = new QHBoxLayout;
        figures->setSpacing(0);
        // Makes a new line on each call, because one widget can sit in only one place in a layout.
        const auto divider = [card] {
            auto* line = new QFrame(card);
            line->setFixedWidth(1);
            line->setMinimumHeight(48);
            line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.35);"));
            return line;
        };
        // Each column has stretch 1, so the three columns share the width equally while the
        // dividers stay 1 px wide.
        figures->addWidget(_buildStatColumn(QStringLiteral("emoji_events"), QString::number(stats.totalPoints),
                                            QStringLiteral("Points"), card), 1);
        figures->addWidget(divider());
        figures->addWidget(_buildStatColumn(QStringLiteral("school"), QString::number(stats.coursesCompleted),
                                            QStringLiteral("Completed"), card), 1);
        figures->addWidget(divider());
        figures->addWidget(_buildStatColumn(QStringLiteral("local_fire_department"), QString::number(stats.currentStreak),
                                            QStringLiteral("Day Streak"), card), 1);
        column->addLayout(figures);
        m_card = card;
    }
    m_cardSlot->addWidget(m_card);
}

void LeaderboardScreen::_buildTabBar() {
    // Tab 0 is "All Time", 1 "This Week" and 2 "This Month"; m_tabPages and the loaded lists use
    // the same indices.
    m_tabs = new ui::TabStrip({QStringLiteral("All Time"), QStringLiteral("This Week"), QStringLiteral("This Month")}, this);
    m_tabs->setObjectName(QStringLiteral("leaderboardTabs"));
    m_tabs->setColors(kPurple, QColor(0x75, 0x75, 0x75));
}

LeaderboardScreen::TabPage LeaderboardScreen::makeTabPage(int index) {
    TabPage page;
    page.stack = new QStackedWidget(m_pages);
    page.stack->setObjectName(QStringLiteral("leaderboardTab%1").arg(index));

    // The empty message is added first, so each new tab stack starts on it (index 0) until a list
    // with entries is built.
    auto* empty = new QWidget(page.stack);
    empty->setObjectName(QStringLiteral("emptyRankings"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(icon(QStringLiteral("leaderboard"), QColor(0xBD, 0xBD, 0xBD), 64, empty), 0, Qt::AlignHCenter);
    column->addWidget(catalogue::textLabel(QStringLiteral("No rankings yet"), QStringLiteral("color: #616161; font-size: 18px; font-weight: 600;"), empty),
                      0, Qt::AlignHCenter);
    QLabel* hint = catalogue::textLabel(QStringLiteral("Complete courses to appear on the leaderboard!"),
                        QStringLiteral("color: #9E9E9E; font-size: 14px;"), empty);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch(1);
    page.stack->addWidget(empty);

    page.area = new ui::PullToRefresh(page.stack);
    page.area->setFrameShape(QFrame::NoFrame);
    page.area->setWidgetResizable(true);
    page.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below places it inside the scroll area.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("leaderboardList"));
    page.list = new QVBoxLayout(content);
    page.list->setContentsMargins(16, 8, 16, 16);
    page.list->setSpacing(10);
    // The stretch keeps the cards at the top. It is removed with the cards by clearLayout and
    // added back after each rebuild.
    page.list->addStretch(1);
    page.area->setWidget(content);
    // The refresh lambda holds a QPointer, not this, and starts a load only while the screen still
    // exists.
    QPointer<LeaderboardScreen> self(this);
    page.area->setOnRefresh([self]() -> QCoro::Task<void> {
        if (self) co_await self->_loadLeaderboard();
    });
    page.stack->addWidget(page.area);
    return page;
}

QWidget* LeaderboardScreen::_buildLeaderboardCard(const LeaderboardUser& user, int rank, bool isCurrentUser, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("leaderboardCard"));
    // These properties let the card's user, rank and highlight be read back from the widget.
    card->setProperty("userId", user.userId);
    card->setProperty("rank", rank);
    card->setProperty("currentUser", isCurrentUser);
    card->setProperty("elevation", isCurrentUser ? 8 : 2);
    card->setStyleSheet(isCurrentUser ? QStringLiteral("#leaderboardCard { background: %1; border: 2px solid %2; border-radius: 12px; }")
                                            .arg(kLightPurple.name(), kPurple.name())
                                      : QStringLiteral("#leaderboardCard { background: white; border-radius: 12px; }"));
    // The signed-in user's card gets a larger, darker shadow to match its higher elevation.
    new ui::CachedShadow(card, 12, isCurrentUser ? 16 : 4, isCurrentUser ? 4 : 1, QColor(0, 0, 0, isCurrentUser ? 70 : 40));

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 16, 12);
    row->setSpacing(12);

    auto* badge = new QFrame(card);
    badge->setObjectName(QStringLiteral("rankBadge"));
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("#rankBadge { background: %1; border-radius: 20px; border: none; }")
                             .arg(_getRankBackgroundColor(rank).name()));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    // Ranks 1 to 3 show an icon in the badge; any other rank, including 0 or a negative one, shows
    // its number.
    if (rank >= 1 && rank <= 3) {
        badgeLayout->addWidget(icon(_getRankIcon(rank), _getRankColor(rank), 24, badge), 0, Qt::AlignCenter);
    } else {
        QLabel* number = catalogue::textLabel(QString::number(rank), QStringLiteral("color: #757575; font-size: 15px; font-weight: 700; border: none;"), badge);
        number->setObjectName(QStringLiteral("rankNumber"));
        badgeLayout->addWidget(number, 0, Qt::AlignCenter);
    }
    row->addWidget(badge);

    auto* avatar = new ui::CircleAvatar(22, card);
    avatar->setObjectName(QStringLiteral("entryAvatar"));
    avatar->setBackground(kPurple100);
    // The avatar falls back to the first letter, upper-cased; an empty username gives no letters.
    // The image URL is used only when it is present and not empty.
    avatar->setLetters(user.username.isEmpty() ? QString() : user.username.left(1).toUpper(), kPurple);
    if (user.avatarUrl && !user.avatarUrl->isEmpty()) avatar->setImageUrl(*user.avatarUrl);
    row->addWidget(avatar);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto* name = new ui::ElidedLabel(user.username, 1, card);
    name->setObjectName(QStringLiteral("entryName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700; border: none;")
                            .arg(isCurrentUser ? kPurple.name() : QStringLiteral("#212121")));
    // The name takes the row, or with the badge what it needs (cut when the
    // row is short), the badge right after it.
    name->setMinimumWidth(0);
    nameRow->addWidget(name, isCurrentUser ? 0 : 1);
    if (isCurrentUser) {
        QLabel* you = catalogue::textLabel(QStringLiteral("YOU"), QStringLiteral("background: %1; color: white; font-size: 10px; font-weight: 700;"
                                                                 " border-radius: 8px; padding: 2px 8px; border: none;")
                                                      .arg(kPurple.name()), card);
        you->setObjectName(QStringLiteral("youBadge"));
        nameRow->addWidget(you);
        nameRow->addStretch(1);
    }
    middle->addLayout(nameRow);
    auto* details = new QHBoxLayout;
    details->setSpacing(4);
    details->addWidget(icon(QStringLiteral("school"), QColor(0x75, 0x75, 0x75), 16, card));
    details->addWidget(catalogue::textLabel(QString::number(user.coursesCompleted) + QStringLiteral(" courses"),
                            QStringLiteral("color: #757575; font-size: 13px; border: none;"), card));
    // The streak appears only when it is above zero.
    if (user.currentStreak > 0) {
        details->addSpacing(10);
        details->addWidget(icon(QStringLiteral("local_fire_department"), ui::Colors::orange(), 16, card));
        QLabel* streak = catalogue::textLabel(QString::number(user.currentStreak) + QStringLiteral(" days"),
                              QStringLiteral("color: %1; font-size: 13px; border: none;").arg(ui::Colors::orange().name()), card);
        streak->setObjectName(QStringLiteral("entryStreak"));
        details->addWidget(streak);
    }
    details->addStretch(1);
    middle->addLayout(details);
    row->addLayout(middle, 1);

    auto* points = new QVBoxLayout;
    points->setSpacing(0);
    auto* pointsRow = new QHBoxLayout;
    pointsRow->setSpacing(4);
    pointsRow->addWidget(icon(QStringLiteral("star"), kAmber, 20, card));
    QLabel* value = catalogue::textLabel(QString::number(user.totalPoints),
                         QStringLiteral("color: #FFA000; font-size: 18px; font-weight: 700; border: none;"), card);
    value->setObjectName(QStringLiteral("entryPoints"));
    pointsRow->addWidget(value);
    points->addLayout(pointsRow);
    points->addWidget(catalogue::textLabel(QStringLiteral("points"), QStringLiteral("color: #9E9E9E; font-size: 12px; border: none;"), card), 0,
                      Qt::AlignRight);
    row->addLayout(points);
    return card;
}

// Ranks come from list position, not from the points. For users [A, B, C] the cards read 1, 2, 3
// even when two of them have equal points, so the list must already be in ranking order.
void LeaderboardScreen::_buildLeaderboardList(TabPage& page, const QList<LeaderboardUser>& users) {
    clearLayout(page.list);
    // The current user is asked for only when the client is initialized. Otherwise signedIn stays
    // empty and no card is marked as the user's own.
    const auto signedIn =
        supa::SupabaseClient::isInitialized() ? supa::SupabaseClient::instance().auth().currentUser() : std::nullopt;
    QWidget* content = page.area->widget();
    for (qsizetype i = 0; i < users.size(); ++i) {
        const LeaderboardUser& user = users[i];
        // The user's own entry is found by comparing ids; a signed-out state marks none.
        const bool mine = signedIn && user.userId == signedIn->id;
        page.list->addWidget(_buildLeaderboardCard(user, int(i) + 1, mine, content));
    }
    // clearLayout also removed the old stretch, so it is added again after the new cards.
    page.list->addStretch(1);
    // An empty list shows the "No rankings yet" page; any entry shows the list.
    page.stack->setCurrentIndex(users.isEmpty() ? 0 : 1);
}

// tab must be 0 to 2; it is not checked. Layout items without a widget, such as the trailing
// stretch, are skipped.
QList<QWidget*> LeaderboardScreen::cards(int tab) const {
    QList<QWidget*> out;
    QLayout* list = m_tabPages[std::size_t(tab)].list;
    for (int i = 0; i < list->count(); ++i)
        if (QWidget* w = list->itemAt(i)->widget()) out << w;
    return out;
}

// Switches the body between index 0 (progress) and index 1 (tab pages).
void LeaderboardScreen::showState() { m_body->setCurrentIndex(isLoadingFlag ? 0 : 1); }

QCoro::Task<void> LeaderboardScreen::_loadLeaderboard() {
    // The screen can be destroyed while a query is awaited. After the awaits, every access goes
    // through self, which is then checked.
    QPointer<LeaderboardScreen> self(this);
    // A refresh also switches the body back to the progress indicator until the load ends.
    isLoadingFlag = true;
    showState();
    // Starts from the current stats. If no user is signed in, or maybeSingle finds no row, the
    // stats shown before are kept.
    std::optional<UserStats> stats = userStats;
    QList<LeaderboardUser> leaders;
    QString error;
    try {
        // The ed-tech data access's backend client: the queries and the user come from it.
        supa::SupabaseClient* c = edtech::SupabaseService().client;
        if (const auto user = c->auth().currentUser()) {
            const supa::Query own = c->from(QStringLiteral("user_stats")).select().eq(QStringLiteral("user_id"), user->id);
            // maybeSingle gives no value when the user has no stats row; that is not treated as an
            // error.
            const std::optional<QJsonObject> row = co_await own.maybeSingle();
            if (row) stats = UserStats::fromJson(*row);
        }
        // Embeds each row's username and avatar_url from profiles through user_id, sorted by
        // total_points from highest to lowest with nulls last, and keeps the first 100 rows.
        const supa::Query ranking = c->from(QStringLiteral("user_stats"))
                                        .select(QStringLiteral("*, profiles:user_id (username, avatar_url)"))
                                        .order(QStringLiteral("total_points"), supa::Desc, supa::NullsLast)
                                        .limit(100);
        const supa::PostgrestResponse response = co_await ranking.execute();
        for (const QJsonValue& row : response.rows()) {
            // A single row that is not an object fails the whole load. The exception skips to the
            // catch, and nothing read so far is kept.
            if (!row.isObject()) throw base::AppException(QStringLiteral("A row is not a JSON object"));
            leaders.append(LeaderboardUser::fromJson(row.toObject()));
        }
    } catch (const std::exception& e) {
        // Errors from either query or from a bad row end up here as text; the leaders list and the
        // stats are then dropped.
        error = base::errorText(e);
    }
    // If the screen is gone, the results are dropped and nothing is touched.
    if (!self) co_return;
    if (error.isEmpty()) {
        // Both reads succeeded: only now does the page change.
        self->userStats = stats;
        self->allTimeLeaders = leaders;
        self->weeklyLeaders = leaders;
        self->monthlyLeaders = leaders;
    } else {
        // On failure the fields keep their old values and the error is only printed.
        base::consolePrint(QStringLiteral("Error loading leaderboard: ") + error);
    }
    // The card and lists are rebuilt even after a failure, from the kept fields, so the page shows
    // what it showed before and the progress indicator is cleared.
    self->_buildUserStatsCard();
    self->_buildLeaderboardList(self->m_tabPages[0], self->allTimeLeaders);
    self->_buildLeaderboardList(self->m_tabPages[1], self->weeklyLeaders);
    self->_buildLeaderboardList(self->m_tabPages[2], self->monthlyLeaders);
    // Cleared only after all three lists are rebuilt, so the tab pages never appear half built.
    self->isLoadingFlag = false;
    self->showState();
}
