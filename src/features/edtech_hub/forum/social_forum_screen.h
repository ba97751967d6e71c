#pragma once
// The community forum, the hub's second tab: members' posts newest first
// under a purple header with the post count, a row of category filters, a
// pull-to-refresh list of post cards and a floating "New Post" button. A card
// opens the post's page; the button opens the post sheet, after which the
// list reloads. Reads forum_posts with authors and courses joined, falling
// back to a plain read and a separate author lookup.

#include "features/edtech_hub/forum/forum_post.h"
#include "features/edtech_hub/services/supabase_service.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ui {
class LazyColumn;
class PullToRefresh;
}

class SocialForumScreen : public QWidget {
    Q_OBJECT
public:
    explicit SocialForumScreen(QWidget* parent = nullptr);

    // The filters in order: id and label.
    static const QList<QPair<QString, QString>>& filters();

    // State, for tests.
    const QString& selectedCategory() const { return m_selectedCategory; }
    bool isLoading() const { return m_isLoading; }
    const QList<ForumPost>& posts() const { return m_posts; }
    // The posts the selected filter shows, in order.
    QList<ForumPost> filteredPosts() const;
    ui::PullToRefresh* refreshArea() const { return m_list; }
    QPushButton* newPostButton() const { return m_newPost; }

    void selectCategory(const QString& id);
    // (Re)loads every post; on the way the list shows the progress indicator.
    QCoro::Task<void> _loadPosts();
    void _openPostDetail(const ForumPost& post);
    QCoro::Task<void> _createNewPost();

signals:
    // A load (or its fallback) ended and its result is shown.
    void postsShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _buildHeader();
    QWidget* _buildStatBadge(QLabel** valueLabel, const QString& value, const QString& label, const QString& icon,
                             const QColor& iconColor = Qt::white);
    QWidget* _buildCategoryFilter();
    QWidget* _buildPostCard(const ForumPost& post);
    QWidget* _buildInteractionButton(const QString& icon, const QString& text, const QColor& color);
    void _buildPostsList();
    void _showBody();
    void _placeNewPostButton();

    edtech::SupabaseService m_service;
    QString m_selectedCategory = QStringLiteral("all");
    bool m_isLoading = true;
    QList<ForumPost> m_posts;
    QList<ForumPost> m_shown;  // the filtered posts the list holds

    QLabel* m_postCount = nullptr;
    QList<QPushButton*> m_chips;
    QStackedWidget* m_body = nullptr;
    ui::PullToRefresh* m_list = nullptr;
    ui::LazyColumn* m_cards = nullptr;
    QLabel* m_emptyHint = nullptr;
    QPushButton* m_newPost = nullptr;
};
