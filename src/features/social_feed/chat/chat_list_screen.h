#pragma once
// The Chat tab: the signed-in member's conversations, most recent first,
// and the user search that starts a new one.

#include "features/social_feed/data/conversation_model.h"
#include "features/social_feed/data/social_feed_api_service.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace ui {
class PullToRefresh;
}

class ChatListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatListScreen(QWidget* parent = nullptr);

    QCoro::Task<void> _loadConversations();
    QCoro::Task<void> _showUserSearchDialog();
    QCoro::Task<void> _startNewChat(QString userId, QString name, std::optional<QString> avatarUrl);
    QCoro::Task<void> openConversation(ConversationModel conversation);

    const QList<ConversationModel>& conversations() const { return m_conversations; }
    bool isLoading() const { return m_isLoading; }
    QToolButton* addButton() const { return m_fab; }

signals:
    void conversationsChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTile(const ConversationModel& conversation);
    void refresh();

    SocialFeedApiService m_api;
    QList<ConversationModel> m_conversations;
    bool m_isLoading = true;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    ui::PullToRefresh* m_scroll = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QToolButton* m_fab = nullptr;
};

// "Search Users": a name search over `profiles` (never the signed-in
// member); picking a person hands over their id, name and avatar.
class UserSearchDialog : public QWidget {
    Q_OBJECT
public:
    using OnUserSelected = std::function<void(const QString& id, const QString& name, const std::optional<QString>& avatarUrl)>;

    explicit UserSearchDialog(OnUserSelected onUserSelected, QWidget* parent = nullptr);

    // One search for `text`; only the answer to the newest text is shown.
    QCoro::Task<void> _searchUsers(QString text);

    const QList<QJsonObject>& results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    QLineEdit* field() const { return m_field; }

signals:
    void resultsChanged();

private:
    void refresh();

    OnUserSelected m_onUserSelected;
    QList<QJsonObject> m_results;
    bool m_isSearching = false;
    quint64 m_sequence = 0;
    QLineEdit* m_field = nullptr;
    QStackedLayout* m_area = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_message = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

// The pattern that matches `text` anywhere in a name, literally: LIKE
// wildcards and backslashes in it are escaped.
QString nameSearchPattern(const QString& text);
