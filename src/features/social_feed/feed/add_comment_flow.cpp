/*
 * Runs the add-comment interaction as coroutines. askForComment shows the dialog and yields its
 * trimmed text. _addComment sends that text through a copied API service and reports the outcome
 * on the host's screen. withNewComment returns an updated copy of a post list. The host may be
 * destroyed during any await, so results are applied only while a guarded pointer to it is still
 * set.
 */
#include "features/social_feed/feed/add_comment_flow.h"

#include "features/social_feed/feed/social_style.h"
#include "platform/base/app_exception.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

QCoro::Task<std::optional<QString>> AddCommentFlow::askForComment(QWidget* host) {
    // The text lives in a document owned by this run, not by the dialog.
    auto controller = std::make_unique<QTextDocument>();
    auto* dialog = new QDialog(host ? host->window() : nullptr);
    dialog->setObjectName(QStringLiteral("addCommentDialog"));
    dialog->setWindowTitle(QStringLiteral("Add Comment"));
    dialog->setStyleSheet(QStringLiteral("QDialog#addCommentDialog { background: white; }"));
    dialog->setMinimumWidth(360);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(16);
    auto* title = social::text(QStringLiteral("Add Comment"), 20, QFont::DemiBold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title);

    auto* field = new QPlainTextEdit(dialog);
    field->setObjectName(QStringLiteral("commentField"));
    social::bindDocument(field, controller.get());
    field->setPlaceholderText(QStringLiteral("Write a comment..."));
    field->setFont(social::inter(15));
    // The height is three text lines plus 22 pixels; a 20-pixel line spacing gives 82.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 22);
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #9E9E9E; border-radius: 4px; padding: 6px; }"
                                        "QPlainTextEdit:focus { border: 2px solid %1; }")
                             .arg(social::css(QColor(0x21, 0x96, 0xF3))));
    layout->addWidget(field);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* post = new QPushButton(QStringLiteral("Post"), dialog);
    for (QPushButton* b : {cancel, post}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(social::inter(14, QFont::DemiBold));
        b->setStyleSheet(QStringLiteral("QPushButton { color: #2196F3; border: none; padding: 8px 12px; }"));
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { ui::closeDialog(dialog); });
    QTextDocument* doc = controller.get();
    // A blank text leaves the dialog open. The document pointer stays valid because `controller`
    // lives in the coroutine frame until after the awaited result.
    QObject::connect(post, &QPushButton::clicked, dialog, [dialog, doc] {
        const QString text = doc->toPlainText().trimmed();
        if (!text.isEmpty()) ui::closeDialog(dialog, text);
    });
    // Focus is deferred to the next event-loop turn, by which time showDialog has shown the
    // dialog.
    QTimer::singleShot(0, field, [field] { field->setFocus(); });

    const QVariant result = co_await ui::showDialog(dialog);
    // An invalid value means the dialog closed without a result (Cancel or dismissal). Post only
    // closes with a non-empty string.
    if (!result.isValid()) co_return std::nullopt;
    std::optional<QString> text = result.toString();
    co_return text;
}

QCoro::Task<void> AddCommentFlow::_addComment(QWidget* host, const SocialFeedApiService& api, QString postId,
                                              std::function<void(const CommentModel&)> onAdded) {
    // The guarded pointer becomes null if the host widget is destroyed while awaiting, which gates
    // the callback and the bars below.
    QPointer<QWidget> screen(host);
    const SocialFeedApiService service = api;   // a copy: the caller may close meanwhile
    const std::optional<QString> text = co_await askForComment(host);
    if (!text) co_return;
    try {
        const CommentModel comment = co_await service.addComment(postId, *text);
        // If the screen is gone once the request finishes, the added comment is dropped: no
        // callback and no bar.
        if (!screen) co_return;
        if (onAdded) onAdded(comment);
        ui::showSuccessBar(screen, QStringLiteral("Comment added!"));
    } catch (const std::exception& e) {
        if (screen) ui::showErrorBar(screen, QStringLiteral("Failed to add comment: ") + base::errorText(e));
    }
}

QList<PostModel> AddCommentFlow::withNewComment(QList<PostModel> posts, const QString& postId, const CommentModel& comment) {
    for (PostModel& post : posts) {
        if (post.postId != postId) continue;
        // The new comment goes first, followed by any loaded comments. A post without a list gets
        // a one-item list.
        QList<CommentModel> comments{comment};
        if (post.comments) comments.append(*post.comments);
        post = post.copyWithCommentsUpdate(post.commentsCount + 1, comments);
        // Only the first matching post changes; for example, a count of 4 becomes 5. The list was
        // taken by value, so the caller's list is untouched.
        break;
    }
    return posts;
}
