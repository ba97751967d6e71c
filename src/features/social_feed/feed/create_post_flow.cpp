/*
 * Builds the caption dialog for a new post. It is a scrollable column with a title, a preview of
 * the picked file, a caption field bound to a caller-owned document, and Cancel and Post buttons
 * that close the dialog with false or true. The dialog is only built here; showing it and reading
 * the caption belong to the caller. The caller must keep the document alive while the dialog can
 * still be used.
 */
#include "features/social_feed/feed/create_post_flow.h"

#include "features/social_feed/feed/social_style.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Both previews use this height, so a picture and the video placeholder take the same vertical
// space.
constexpr int kPreviewHeight = 250;

// The picture is decoded already scaled to fit within `width` by 250 rather than loaded at full
// size. Its aspect ratio is kept.
QWidget* imagePreview(const QString& path, int width, QWidget* parent) {
    auto* box = new QLabel(parent);
    box->setObjectName(QStringLiteral("imagePreview"));
    box->setAlignment(Qt::AlignCenter);
    box->setFixedHeight(kPreviewHeight);
    box->setStyleSheet(QStringLiteral("QLabel#imagePreview { background: #EEEEEE; border-radius: 12px; }"));
    QImageReader reader(path);
    // Applies the orientation stored in the file's metadata, so the preview is not shown sideways.
    reader.setAutoTransform(true);
    QSize size = reader.size();
    const QSize box_(width, kPreviewHeight);
    // For example, a 4000×3000 photo in a 420×250 box is decoded at 333×250. When the size cannot
    // be read up front, the image is read at its own size.
    if (size.isValid()) reader.setScaledSize(size.scaled(box_, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    // An unreadable file leaves the grey empty box in place rather than failing.
    if (!image.isNull()) box->setPixmap(QPixmap::fromImage(image));
    return box;
}

QWidget* videoPlaceholder(QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("videoPlaceholder"));
    box->setFixedHeight(kPreviewHeight);
    box->setStyleSheet(QStringLiteral("QFrame#videoPlaceholder { background: black; border-radius: 12px; }"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(social::icon(QStringLiteral("video_collection"), Qt::white, 40, box), 0, Qt::AlignHCenter);
    layout->addWidget(social::icon(QStringLiteral("play_circle_outline"), Qt::white, 64, box), 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

// For example, a 400-wide window gives 360 and an 800-wide window gives 500. Exactly 500 gives
// 450, since only wider windows get the cap.
int CreatePostFlow::dialogWidth(int windowWidth) { return windowWidth > 500 ? 500 : int(windowWidth * 0.9); }

QDialog* CreatePostFlow::_buildCreatePostDialog(QWidget* context, const QString& pickedFile,
                                                QTextDocument* captionController, const QString& mediaType) {
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("createPostDialog"));
    dialog->setWindowTitle(QStringLiteral("Create a New Post"));
    dialog->setStyleSheet(QStringLiteral("QDialog#createPostDialog { background: white; }"));
    // Without a context window the width is computed as if the window were 500 wide, which gives
    // 450.
    const int width = dialogWidth(window ? window->width() : 500);
    dialog->setFixedWidth(width);

    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("createPostContent"));
    content->setStyleSheet(QStringLiteral("QWidget#createPostContent { background: white; }"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);

    auto* title = social::text(QStringLiteral("Create a New Post"), 20, QFont::Bold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    // The preview width is the dialog width minus the 20-pixel left and right content margins.
    const int inner = width - 40;
    // Any mediaType other than "image" gets the video placeholder, and the picked file is not
    // read.
    layout->addWidget(mediaType == QLatin1String("image") ? imagePreview(pickedFile, inner, content) : videoPlaceholder(content));

    layout->addWidget(social::text(QStringLiteral("Caption"), 13, QFont::Medium, social::grey(700)));
    auto* caption = new QPlainTextEdit(content);
    caption->setObjectName(QStringLiteral("captionField"));
    caption->setAccessibleName(QStringLiteral("Caption"));
    social::bindDocument(caption, captionController);
    caption->setFont(social::inter(15));
    caption->setFixedHeight(caption->fontMetrics().lineSpacing() * 3 + 22);
    caption->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #9E9E9E; border-radius: 12px; padding: 6px 8px; }"
                                          "QPlainTextEdit:focus { border: 2px solid #2196F3; }"));
    layout->addWidget(caption);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), content);
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFont(social::inter(14, QFont::DemiBold));
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: #2196F3; border: none; padding: 8px 14px; }"));
    auto* post = new QPushButton(QStringLiteral("Post"), content);
    post->setCursor(Qt::PointingHandCursor);
    post->setFont(social::inter(14, QFont::DemiBold));
    post->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; color: white; border: none; border-radius: 18px;"
                                       " padding: 8px 22px; } QPushButton:pressed { background: #1976D2; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(post);
    layout->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { ui::closeDialog(dialog, false); });
    QObject::connect(post, &QPushButton::clicked, dialog, [dialog, captionController] {
        if (!captionController->toPlainText().trimmed().isEmpty()) ui::closeDialog(dialog, true);
    });

    scroll->setWidget(content);
    outer->addWidget(scroll);
    // The height follows the content, capped at the window height but never capped below 200. For
    // example, 700 of content in a 150-high window gives 200, and in a 900-high window gives 700.
    // Without a window the full content height is used.
    const int wanted = content->sizeHint().height();
    const int available = window ? window->height() : wanted;
    dialog->resize(width, std::min(wanted, std::max(200, available)));
    return dialog;
}
