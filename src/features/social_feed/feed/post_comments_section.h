#pragma once
// The comment side of a feed post card: the "View ... comments" link and
// the section that expands under the post with the card's own copy of the
// post's comments, an all-comments sheet and the "Add a comment..." row.
//
// The card owns one section per post. The section loads the post's comments
// when it is created (for a post with comments) and keeps them; a comment
// added through the feed's dialog reaches it with the post (setPost) and is
// shown at once, so the count and the list agree.

#include "features/social_feed/data/post_model.h"
#include "features/social_feed/data/social_feed_api_service.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QVBoxLayout;

namespace ui {
class TapFrame;
}

class PostCommentsSection : public QWidget {
    Q_OBJECT
public:
    // `onComment` is the feed's add-comment action for this post.
    PostCommentsSection(const PostModel& post, std::function<void()> onComment, QWidget* parent = nullptr);
    ~PostCommentsSection() override;

    // The post as the feed holds it now (its counters drive the link).
    void setPost(const PostModel& post);
    const PostModel& post() const { return m_post; }

    // The "View 1 comment" / "View all N comments" link; the card places it.
    QWidget* commentLink() const;

    // Opens or closes the section (300 ms, ease-in-out); opening loads the
    // comments when the card has none and the post counts some.
    void _toggleComments();
    // Fetches the post's comments into the card's list.
    QCoro::Task<void> _loadComments();
    // The sheet listing every loaded comment.
    QCoro::Task<void> _showAllComments();

    bool showComments() const { return m_showComments; }
    bool isLoadingComments() const { return m_isLoadingComments; }
    const QList<CommentModel>& comments() const { return m_comments; }

    // One comment row: avatar, the author's name and the text, the age, "Like" and "Reply".
    static QWidget* _buildCommentItem(const CommentModel& comment, QWidget* parent = nullptr);

signals:
    // The section's content changed (loaded, opened, closed).
    void changed();

private:
    void rebuildBody();
    // Puts the post's comments that the list lacks at its top; true when
    // there were any.
    bool takePostComments();
    void updateLink();
    QWidget* buildAddCommentInput();

    PostModel m_post;
    std::function<void()> m_onComment;
    SocialFeedApiService m_api;
    bool m_showComments = false;
    bool m_isLoadingComments = false;
    QList<CommentModel> m_comments;

    ui::TapFrame* m_link = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QPropertyAnimation* m_expandAnimation = nullptr;
};
