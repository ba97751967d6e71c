#pragma once
// Creating a feed post: the caption dialog over the picked picture or video.

#include <QString>

class QDialog;
class QTextDocument;
class QWidget;

class CreatePostFlow {
public:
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
