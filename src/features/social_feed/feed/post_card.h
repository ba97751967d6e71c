#pragma once
// One feed post: the author header with an options sheet, the picture or
// inline video, the action row with a debounced like, the likes line, the
// caption, the comment link, the age, and the comment section.

#include "features/social_feed/data/post_model.h"
#include "features/social_feed/data/social_feed_api_service.h"

#include <QWidget>

#include <functional>

class PostCommentsSection;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace ui {
class TextRunsLabel;
}

class PostCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 600;

    PostCard(const PostModel& post, std::function<void()> onLike, std::function<void()> onComment,
             std::function<void()> onShare, QWidget* parent = nullptr);

    // The post as the feed holds it now (like state and counters).
    void setPost(const PostModel& post);
    const PostModel& post() const { return m_post; }

    // The like button: runs the like action at most once per 300 ms.
    void _handleLike();
    void _showPostOptions();
    PostCommentsSection* commentsSection() const { return m_comments; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QWidget* _buildPostHeader();
    QWidget* _buildMediaSection();
    QWidget* _buildActionButtons();
    void refresh();

    PostModel m_post;
    std::function<void()> m_onLike;
    std::function<void()> m_onComment;
    std::function<void()> m_onShare;
    bool m_likePending = false;
    SocialFeedApiService m_api;

    QToolButton* m_likeButton = nullptr;
    QVariantAnimation* m_likePop = nullptr;
    QLabel* m_likesLine = nullptr;
    ui::TextRunsLabel* m_caption = nullptr;
    QLabel* m_age = nullptr;
    PostCommentsSection* m_comments = nullptr;
};

// "1 like", "<n> likes"; "" for none.
QString likesText(qint64 likes);
