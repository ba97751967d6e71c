#pragma once
// The social page: four tabs (Feed, Discover, Chat, Profile) in a bottom bar,
// all made when the page opens and kept alive. The Feed tab shows the stories
// strip and the posts, first from the local cache, then page by page from the
// backend, with likes, comments, sharing, post and story creation.

#include "features/social_feed/data/post_model.h"
#include "features/social_feed/data/social_feed_api_service.h"
#include "features/social_feed/data/story_model.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

class FeedList;
class QStackedLayout;
class QStackedWidget;
class QToolButton;

namespace ui {
class PullToRefresh;
}
namespace storage {
struct LocalPost;
}

class SocialFeedScreen : public QWidget {
    Q_OBJECT
public:
    // Builders of the Discover, Chat and Profile tabs (titled placeholders
    // until their modules are installed).
    struct Tabs {
        std::function<QWidget*()> discover;
        std::function<QWidget*()> chat;
        std::function<QWidget*()> profile;
    };
    static Tabs& tabs();

    explicit SocialFeedScreen(QWidget* parent = nullptr);
    ~SocialFeedScreen() override;

    QCoro::Task<void> _fetchPosts(bool isPaginated = false);
    void _onScroll();
    QCoro::Task<void> _cacheFetchedPosts(QList<PostModel> posts);
    static storage::LocalPost _convertPostModelToLocalPost(const PostModel& post);
    static PostModel _convertLocalPostToPostModel(const storage::LocalPost& post);
    QCoro::Task<void> _likePost(QString postId);
    void _sharePost(const QString& postId);
    QCoro::Task<void> _addComment(QString postId);
    QCoro::Task<void> _fetchStories();
    QCoro::Task<void> _addStory();
    QCoro::Task<void> _createPost();
    // Pull to refresh: the first load and the stories together.
    QCoro::Task<void> refresh();

    void selectTab(int index);
    int selectedTab() const { return m_selectedTab; }
    const QList<PostModel>& posts() const { return m_posts; }
    const QList<StoryModel>& stories() const { return m_stories; }
    bool isLoading() const { return m_isLoading; }
    bool hasMore() const { return m_hasMore; }
    int currentPage() const { return m_currentPage; }
    FeedList* feedList() const { return m_list; }
    ui::PullToRefresh* scrollArea() const { return m_scroll; }
    QWidget* tab(int index) const;
    QToolButton* addButton() const { return m_fab; }

signals:
    // The feed tab changed what it shows (posts, stories, flags).
    void feedChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _buildFeedTab();
    QWidget* _buildEmptyFeedState();
    QWidget* buildBottomBar();
    void showFeed();
    void replacePost(const PostModel& post);
    QWidget* newStoriesStrip();

    SocialFeedApiService m_api;
    QList<PostModel> m_posts;
    QList<StoryModel> m_stories;
    bool m_isLoading = true;
    int m_currentPage = 1;
    static constexpr int m_pageSize = SocialFeedApiService::kPageSize;
    bool m_hasMore = true;
    bool m_pageInFlight = false;
    // Counts first-page loads; an answer is applied only while its load is
    // the latest.
    quint64 m_loadGeneration = 0;
    int m_selectedTab = 0;

    QStackedWidget* m_tabs = nullptr;
    QList<QToolButton*> m_tabButtons;
    QStackedLayout* m_feedPages = nullptr;
    QWidget* m_spinnerPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_emptyStrip = nullptr;
    ui::PullToRefresh* m_scroll = nullptr;
    FeedList* m_list = nullptr;
    QToolButton* m_fab = nullptr;
};
