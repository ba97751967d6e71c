#pragma once
// The hub's leaderboard page: the signed-in user's own standing and the 100
// users with the most points, both read from `user_stats` (never written
// here). Three tabs ("All Time", "This Week", "This Month") show the same
// ranking; a list pulled down (or F5) loads everything again.

#include "features/edtech_hub/models/leaderboard_model.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <array>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace ui {
class PullToRefresh;
class TabStrip;
}

class LeaderboardScreen : public QWidget {
    Q_OBJECT
public:
    explicit LeaderboardScreen(QWidget* parent = nullptr);

    // (Re)loads the own statistics and the ranking; what failed is printed
    // and the page keeps what it showed.
    QCoro::Task<void> _loadLeaderboard();

    bool isLoading() const { return isLoadingFlag; }
    const QList<LeaderboardUser>& allTime() const { return allTimeLeaders; }
    const std::optional<UserStats>& stats() const { return userStats; }
    ui::TabStrip* tabBar() const { return m_tabs; }
    // The list area of a tab (0 to 2); its refresh runs _loadLeaderboard.
    ui::PullToRefresh* refreshArea(int tab) const { return m_tabPages[std::size_t(tab)].area; }
    // The entry cards of a tab, top to bottom.
    QList<QWidget*> cards(int tab) const;

    static QColor _getRankColor(int rank);
    static QColor _getRankBackgroundColor(int rank);
    static QString _getRankIcon(int rank);

private:
    struct TabPage {
        QStackedWidget* stack = nullptr;   // 0: "No rankings yet", 1: the list
        ui::PullToRefresh* area = nullptr;
        QVBoxLayout* list = nullptr;
    };

    QWidget* _buildHeader();
    void _buildUserStatsCard();
    QWidget* _buildStatColumn(const QString& icon, const QString& value, const QString& label, QWidget* parent);
    void _buildTabBar();
    void _buildLeaderboardList(TabPage& page, const QList<LeaderboardUser>& users);
    QWidget* _buildLeaderboardCard(const LeaderboardUser& user, int rank, bool isCurrentUser, QWidget* parent);
    TabPage makeTabPage(int index);
    void showState();

    bool isLoadingFlag = true;
    QList<LeaderboardUser> allTimeLeaders;
    QList<LeaderboardUser> weeklyLeaders;
    QList<LeaderboardUser> monthlyLeaders;
    std::optional<UserStats> userStats;

    QVBoxLayout* m_cardSlot = nullptr;
    QWidget* m_card = nullptr;
    ui::TabStrip* m_tabs = nullptr;
    QStackedWidget* m_body = nullptr;    // 0: progress, 1: the tab pages
    QStackedWidget* m_pages = nullptr;
    std::array<TabPage, 3> m_tabPages;
};
