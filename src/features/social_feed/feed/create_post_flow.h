#pragma once
// Creating a feed post: the caption dialog over the picked picture or video.

#include "features/social_feed/data/post_model.h"
#include "features/social_feed/data/social_feed_api_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QDialog;
class QTextDocument;
class QWidget;

class CreatePostFlow {
public:
    // The feed's post creation: signed out, "Please log in to create posts";
    // otherwise "Choose media type" (Photo or Video), the picker, the caption
    // dialog, then the upload (streamed from the picked file) and the new
    // post, handed to `onPostCreated`, with "Post created successfully!" or
    // "Failed to create post: ...". Never fails.
    static QCoro::Task<void> _createPost(QWidget* context, const SocialFeedApiService& api,
                                         std::function<void(const PostModel&)> onPostCreated);
    // "Choose media type": "image", "video", or none when dismissed.
    static QCoro::Task<std::optional<QString>> chooseMediaType(QWidget* context);

    // The caption dialog "Create a New Post": 500 wide on a window wider than
    // 500, else 90 % of its width; a 250-high preview (the picture for
    // "image", a video placeholder otherwise), the "Caption" field bound to
    // `captionController` (owned by the caller), "Cancel" (closes with
    // false) and "Post" (closes with true when the trimmed caption is not
    // empty, else does nothing). Show it with ui::showDialog.
    static QDialog* _buildCreatePostDialog(QWidget* context, const QString& pickedFile, QTextDocument* captionController,
                                           const QString& mediaType);

    // The dialog's width on a window `windowWidth` wide.
    static int dialogWidth(int windowWidth);
};
