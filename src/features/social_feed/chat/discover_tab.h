/*
 * Declares the Discover tab's per-person card and the tab content widget. The content owns its API
 * service by value and keeps the fetched members as raw JSON objects. Read-only accessors expose
 * those members, the loading flag and the search field, and `usersChanged` is declared for
 * announcing changes to the list.
 */
#pragma once
// The Discover tab: other members, newest accounts first, with their bios,
// a search by name, and on each person "Chat" and "Follow".

#include "features/social_feed/data/social_feed_api_service.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

class DiscoverUserCard : public QWidget {
    Q_OBJECT
public:
    // Avatar URL and bio may be absent. Follow and chat arrive as argument-less callbacks, so the
    // caller must capture the person each one acts on.
    DiscoverUserCard(const QString& fullName, const std::optional<QString>& profileAvatarUrl,
                     const std::optional<QString>& bio, std::function<void()> onFollow, std::function<void()> onChat,
                     QWidget* parent = nullptr);
};

class DiscoverTabContent : public QWidget {
    Q_OBJECT
public:
    explicit DiscoverTabContent(QWidget* parent = nullptr);

    // The coroutines take their texts and avatar by value, so the arguments live in the coroutine
    // frame across suspensions; references could dangle once the caller's strings are gone.
    QCoro::Task<void> _loadUsers();
    QCoro::Task<void> _searchUsers(QString text);
    QCoro::Task<void> _startChat(QString userId, QString name, std::optional<QString> avatarUrl);
    void _followUser(const QString& name);

    const QList<QJsonObject>& users() const { return m_users; }
    bool isLoading() const { return m_isLoading; }
    QLineEdit* searchField() const { return m_field; }

signals:
    void usersChanged();

private:
    void _buildAppBar(QScrollArea* scroll, QVBoxLayout* page);
    void refresh();

    SocialFeedApiService m_api;
    QList<QJsonObject> m_users;
    // Starts true, so the tab reports loading from construction until a load ends.
    bool m_isLoading = true;
    quint64 m_sequence = 0;   // only the newest query's answer is shown
    QLineEdit* m_field = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};
