#pragma once
// One forum post in full, pushed from the forum list: the post card with its
// like and comments buttons, the comments oldest first, and a bar to write a
// comment. Likes and comments are written as the signed-in member; signed
// out, liking and commenting do nothing. The like and send buttons are
// disabled while their request runs, so two quick presses send one request.

#include "features/edtech_hub/forum/forum_post.h"
#include "features/edtech_hub/services/supabase_service.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class PostDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit PostDetailScreen(ForumPost post, QWidget* parent = nullptr);

    const ForumPost post;

    // State, for tests.
    const QList<ForumComment>& comments() const { return m_comments; }
    bool isLoadingComments() const { return m_isLoadingComments; }
    bool isLiked() const { return m_isLiked; }
    qint64 likesCount() const { return m_likesCount; }
    QLineEdit* commentField() const { return m_commentField; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* likeButton() const { return m_likeButton; }
    QPushButton* commentsButton() const { return m_commentsButton; }
    QToolButton* sendButton() const { return m_sendButton; }

    QCoro::Task<void> _loadComments();
    QCoro::Task<void> _checkIfLiked();
    QCoro::Task<void> _postComment();
    QCoro::Task<void> _toggleLike();
    void _sharePost();
    QCoro::Task<void> _showOptions();

signals:
    // A comment load ended (whatever its outcome).
    void commentsLoaded();
    // The like check ended.
    void likeChecked();

private:
    QWidget* _buildPostContent();
    QWidget* _buildCommentsSection();
    QWidget* _buildCommentCard(const ForumComment& comment);
    QWidget* _buildCommentInput();
    void _showComments();
    void _showLike();
    void _scrollToEnd();

    edtech::SupabaseService m_service;
    QList<ForumComment> m_comments;
    bool m_isLoadingComments = true;
    bool m_isLiked = false;
    qint64 m_likesCount = 0;
    bool m_likeRunning = false;
    bool m_sending = false;

    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_commentField = nullptr;
    QPushButton* m_likeButton = nullptr;
    QPushButton* m_commentsButton = nullptr;
    QToolButton* m_sendButton = nullptr;
    QLabel* m_commentsHeading = nullptr;
    QVBoxLayout* m_commentList = nullptr;
};
