#pragma once
// Data access of the social feed and chat: posts and their pages, media
// uploads, likes, comments, conversations and messages, over the backend
// client. Keeps no state; every screen or post card makes its own instance.

#include "features/social_feed/data/chat_message_model.h"
#include "features/social_feed/data/comment_model.h"
#include "features/social_feed/data/conversation_model.h"
#include "features/social_feed/data/post_model.h"
#include "features/social_feed/data/social_data_access.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace supa {
class RealtimeChannel;
}

class SocialFeedApiService : public SocialDataAccess {
public:
    static constexpr int kPageSize = 10;
    // Larger files are refused before anything is sent (the hosted
    // project's default object size limit).
    static constexpr qint64 kMaxUploadBytes = 50LL * 1024 * 1024;

    enum class MediaKind { image, video };

    SocialFeedApiService() = default;
    explicit SocialFeedApiService(supa::SupabaseClient& client) : SocialDataAccess(client) {}

    // ---- posts ----
    // One page (from 1) of 10 posts, newest first, with the signed-in user's
    // like marks; hasMore when the page is full. Failures are printed and
    // rethrown.
    QCoro::Task<PaginatedResponse<PostModel>> fetchPosts(int page) const;
    QCoro::Task<PostModel> createPost(QString caption, std::optional<QString> imageUrl,
                                      std::optional<QString> videoUrl) const;
    // Stores the picked file (streamed from disk) under
    // "<user id>/posts/<ms>.<ext>" in `images`, or "<user id>/videos/<ms>.<ext>"
    // in `videos`, and returns its public address. The extension must be
    // a picture (video) type; unsupported, unreadable or too large files are
    // refused before sending.
    QCoro::Task<QString> uploadImage(QString filePath) const;
    QCoro::Task<QString> uploadVideo(QString filePath) const;
    QCoro::Task<LikeResult> toggleLike(QString postId) const;

    // ---- comments ----
    // Newest first; every failure gives an empty list.
    QCoro::Task<QList<CommentModel>> fetchComments(QString postId) const;
    QCoro::Task<CommentModel> addComment(QString postId, QString comment) const;

    // ---- chat ----
    QCoro::Task<QString> getOrCreateConversation(QString otherUserId) const;
    // Most recent activity first; every failure gives an empty list.
    QCoro::Task<QList<ChatMessageModel>> fetchMessages(QString conversationId) const;
    QCoro::Task<QList<ConversationModel>> fetchConversations() const;
    QCoro::Task<ChatMessageModel> sendMessage(QString conversationId, QString message) const;
    QCoro::Task<void> markMessagesAsRead(QString conversationId) const;
    // A channel of its own for the conversation's new messages; each is read
    // back with its sender and handed to `onMessage`. The caller owns the
    // channel and leaves it (unsubscribe or drop it); after that `onMessage`
    // is never called again.
    std::shared_ptr<supa::RealtimeChannel> subscribeToMessages(
        QString conversationId, std::function<void(const ChatMessageModel&)> onMessage) const;

    // The extension of an upload: the text after the last "." of the file's
    // name (not of its folders), case kept; base::AppException when there is
    // none or it is not a picture (video) type.
    static QString uploadExtension(const QString& filePath, MediaKind kind);
    // The content type sent for an allowed extension (any case).
    static QString contentTypeFor(const QString& extension);

    // Select texts shared by the reads.
    static QString postSelect();
    static QString commentSelect();
    static QString messageSelect();

private:
    QCoro::Task<QString> upload(QString filePath, MediaKind kind) const;
};
