#include "features/social_feed/feed/create_post_flow.h"

#include "features/social_feed/feed/social_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/tap_frame.h"

#include <QPointer>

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

constexpr int kPreviewHeight = 250;

QWidget* imagePreview(const QString& path, int width, QWidget* parent) {
    auto* box = new QLabel(parent);
    box->setObjectName(QStringLiteral("imagePreview"));
    box->setAlignment(Qt::AlignCenter);
    box->setFixedHeight(kPreviewHeight);
    box->setStyleSheet(QStringLiteral("QLabel#imagePreview { background: #EEEEEE; border-radius: 12px; }"));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    const QSize box_(width, kPreviewHeight);
    if (size.isValid()) reader.setScaledSize(size.scaled(box_, Qt::KeepAspectRatio));
    const QImage image = reader.read();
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

int CreatePostFlow::dialogWidth(int windowWidth) { return windowWidth > 500 ? 500 : int(windowWidth * 0.9); }

QDialog* CreatePostFlow::_buildCreatePostDialog(QWidget* context, const QString& pickedFile,
                                                QTextDocument* captionController, const QString& mediaType) {
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("createPostDialog"));
    dialog->setWindowTitle(QStringLiteral("Create a New Post"));
    dialog->setStyleSheet(QStringLiteral("QDialog#createPostDialog { background: white; }"));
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

    const int inner = width - 40;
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
    const int wanted = content->sizeHint().height();
    const int available = window ? window->height() : wanted;
    dialog->resize(width, std::min(wanted, std::max(200, available)));
    return dialog;
}

QCoro::Task<std::optional<QString>> CreatePostFlow::chooseMediaType(QWidget* context) {
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("mediaTypeDialog"));
    dialog->setWindowTitle(QStringLiteral("Choose media type"));
    dialog->setStyleSheet(QStringLiteral("QDialog#mediaTypeDialog { background: white; }"));
    dialog->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(8, 20, 8, 12);
    layout->setSpacing(4);
    auto* title = social::text(QStringLiteral("Choose media type"), 20, QFont::DemiBold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setContentsMargins(16, 0, 16, 8);
    layout->addWidget(title);
    const auto row = [dialog, layout](const QString& icon, const QString& text, const QString& value) {
        auto* item = new ui::TapFrame(dialog);
        item->setObjectName(QStringLiteral("mediaTypeRow"));
        item->setAccessibleName(text);
        auto* rowLayout = new QHBoxLayout(item);
        rowLayout->setContentsMargins(16, 12, 16, 12);
        rowLayout->setSpacing(20);
        rowLayout->addWidget(social::icon(icon, social::grey(700), 24, item));
        rowLayout->addWidget(social::text(text, 16), 1);
        QObject::connect(item, &ui::TapFrame::tapped, dialog, [dialog, value] { ui::closeDialog(dialog, value); });
        layout->addWidget(item);
    };
    row(QStringLiteral("photo"), QStringLiteral("Photo"), QStringLiteral("image"));
    row(QStringLiteral("video_collection"), QStringLiteral("Video"), QStringLiteral("video"));
    const QVariant result = co_await ui::showDialog(dialog);
    if (!result.isValid()) co_return std::nullopt;
    std::optional<QString> type = result.toString();
    co_return type;
}

QCoro::Task<void> CreatePostFlow::_createPost(QWidget* context, const SocialFeedApiService& api,
                                              std::function<void(const PostModel&)> onPostCreated) {
    QPointer<QWidget> screen(context);
    const SocialFeedApiService service = api;   // a copy: the caller may close meanwhile
    try {
        if (!service.isAuthenticated()) {
            ui::showErrorBar(context, QStringLiteral("Please log in to create posts"));
            co_return;
        }
        const std::optional<QString> mediaType = co_await chooseMediaType(context);
        if (!mediaType || !screen) co_return;
        const bool image = *mediaType == QLatin1String("image");
        std::optional<QString> picked;
        if (image) picked = co_await ui::pickImage(screen);
        else picked = co_await ui::pickVideo(screen);
        if (!picked) co_return;

        auto caption = std::make_unique<QTextDocument>();   // released on every path
        if (!screen) co_return;
        QDialog* dialog = _buildCreatePostDialog(screen, *picked, caption.get(), *mediaType);
        const QVariant confirmed = co_await ui::showDialog(dialog);
        if (confirmed != QVariant(true) || !screen) co_return;
        const QString text = caption->toPlainText().trimmed();

        auto progress = std::make_unique<social::ProgressDialog>(screen);
        try {
            std::optional<QString> imageUrl, videoUrl;
            if (image) imageUrl = co_await service.uploadImage(*picked);
            else videoUrl = co_await service.uploadVideo(*picked);
            const PostModel post = co_await service.createPost(text, imageUrl, videoUrl);
            progress->close();
            if (onPostCreated) onPostCreated(post);
            if (screen) ui::showSuccessBar(screen, QStringLiteral("Post created successfully!"));
        } catch (const std::exception& e) {
            progress->close();
            if (screen) ui::showErrorBar(screen, QStringLiteral("Failed to create post: ") + base::errorText(e));
        }
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error in _createPost: ") + base::errorText(e));
    }
}
