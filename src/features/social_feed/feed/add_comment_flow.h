#pragma once
// The feed's "Add Comment" dialog: asks for the text, adds the comment and
// hands it back so the feed can update the post in its list.

#include "features/social_feed/data/post_model.h"
#include "features/social_feed/data/social_feed_api_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

class AddCommentFlow {
public:
    // Shows "Add Comment" over `host`'s window. With a non-blank text it calls
    // addComment; on success `onAdded` receives the comment and the green
    // "Comment added!" shows, on failure the red "Failed to add comment: ...".
    static QCoro::Task<void> _addComment(QWidget* host, const SocialFeedApiService& api, QString postId,
                                         std::function<void(const CommentModel&)> onAdded);

    // The dialog alone: the trimmed text on "Post", none on "Cancel" or dismissal.
    static QCoro::Task<std::optional<QString>> askForComment(QWidget* host);

    // `posts` with the first post of id `postId` counting one more comment
    // and holding `comment` first in its comment list.
    static QList<PostModel> withNewComment(QList<PostModel> posts, const QString& postId, const CommentModel& comment);
};
