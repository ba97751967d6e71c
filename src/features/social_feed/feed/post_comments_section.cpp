/*
 * Keeps a card's copy of one post and its loaded comments, and draws them as a link plus a body
 * that slides open under the post. Each change to the open flag, the loading flag or the comment
 * list is followed by rebuildBody(), which discards the body's widgets and builds them again from
 * that state. The changed() signal then follows so the owner can lay out again. Comments come from
 * the API when the section is created or opened, and from the post's own list when setPost
 * delivers new ones; takePostComments merges both, newest first.
 */
#include "features/social_feed/feed/post_comments_section.h"

#include "features/social_feed/feed/social_style.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/relative_time.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tap_frame.h"
#include "platform/ui/text_runs_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Rows shown inline before the "View all" link; with 5 loaded comments the body shows 3 rows and
// "View all 5 comments".
constexpr int kInlineComments = 3;

// 1 gives "View 1 comment" and 12 gives "View all 12 comments"; a count of 0 would give "View all
// 0 comments", but updateLink hides the link then.
QString commentsLinkText(qint64 count) {
    return count == 1 ? QStringLiteral("View 1 comment") : QStringLiteral("View all %1 comments").arg(count);
}

// Empties a layout fully, recursing into nested layouts, and deletes each layout item; widgets are
// detached and deleted later rather than at once.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // It may be the widget whose click is being handled: gone from
            // view now, deleted when the event loop comes back.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

} // namespace

PostCommentsSection::PostCommentsSection(const PostModel& post, std::function<void()> onComment, QWidget* parent)
    : QWidget(parent), m_post(post), m_onComment(std::move(onComment)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Created without a parent because the card, not this section, puts it in a layout.
    m_link = new ui::TapFrame;
    m_link->setObjectName(QStringLiteral("commentsLink"));
    auto* linkLayout = new QHBoxLayout(m_link);
    linkLayout->setContentsMargins(12, 2, 12, 2);
    // The label starts empty; updateLink finds it as the link's QLabel child and sets the text.
    linkLayout->addWidget(social::text(QString(), 14, QFont::Normal, social::grey(600)));
    linkLayout->addStretch(1);
    connect(m_link, &ui::TapFrame::tapped, this, [this] { _toggleComments(); });

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("commentsBody"));
    social::paintBackground(m_body, Qt::white);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    // A maximum height of 0 keeps the body collapsed until the first open animation raises it.
    m_body->setMaximumHeight(0);
    layout->addWidget(m_body);

    // Animating maximumHeight rather than height lets the layout grow or shrink the body as the
    // cap moves.
    m_expandAnimation = new QPropertyAnimation(m_body, "maximumHeight", this);
    m_expandAnimation->setDuration(300);
    m_expandAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // On a close the cap ends at 0 and stays there; only a finished open removes it.
    connect(m_expandAnimation, &QPropertyAnimation::finished, this, [this] {
        // Open: let the section follow its content from now on.
        if (m_showComments) m_body->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    updateLink();
    // A post counted as having no comments skips the fetch; opening later still fetches if the
    // count has risen by then.
    if (m_post.commentsCount > 0) base::startDetached(_loadComments());
}

PostCommentsSection::~PostCommentsSection() {
    // The link lives in the card's layout; it goes with the section.
    delete m_link;
}

QWidget* PostCommentsSection::commentLink() const { return m_link; }

// The link is updated on every call, since the count may change without new comment objects; the
// body is rebuilt and changed() emitted only when new comments arrived.
void PostCommentsSection::setPost(const PostModel& post) {
    m_post = post;
    if (takePostComments()) {
        rebuildBody();
        emit changed();
    }
    updateLink();
}

bool PostCommentsSection::takePostComments() {
    if (!m_post.comments) return false;
    // The post's list leads with what was added since (newest first).
    QList<CommentModel> added;
    // A comment is new when its id is empty or not in the list; an empty id never matches. With
    // the list c3, c2, c1 and post comments c4, c3, the result is c4, c3, c2, c1.
    for (const CommentModel& comment : *m_post.comments) {
        const bool known = std::any_of(m_comments.cbegin(), m_comments.cend(),
                                       [&](const CommentModel& c) { return !c.id.isEmpty() && c.id == comment.id; });
        if (!known) added.append(comment);
    }
    if (added.isEmpty()) return false;
    // New comments go in front, in the order the post lists them.
    m_comments = added + m_comments;
    return true;
}

void PostCommentsSection::updateLink() {
    // The link shows only while the section is closed and the post counts at least one comment;
    // the open body takes its place.
    const bool shown = m_post.commentsCount > 0 && !m_showComments;
    if (auto* label = m_link->findChild<QLabel*>()) label->setText(commentsLinkText(m_post.commentsCount));
    m_link->setVisible(shown);
}

void PostCommentsSection::_toggleComments() {
    m_showComments = !m_showComments;
    // Stopped first so a half-run open or close is abandoned before the new start and end values
    // are set.
    m_expandAnimation->stop();
    if (m_showComments) {
        // Rebuilt before measuring, so sizeHint gives the open content's height as the animation's
        // end; max(1, ...) keeps that end from being 0, the closed value.
        rebuildBody();
        m_expandAnimation->setStartValue(0);
        m_expandAnimation->setEndValue(std::max(1, m_body->sizeHint().height()));
        m_expandAnimation->start();
        // Fetches when opening finds nothing loaded though the post counts comments.
        if (m_comments.isEmpty() && m_post.commentsCount > 0) base::startDetached(_loadComments());
    } else {
        // Read before rebuildBody empties the body, so the close starts from the height on screen.
        const int from = m_body->height();
        rebuildBody();   // closed: empty at once
        m_expandAnimation->setStartValue(from);
        m_expandAnimation->setEndValue(0);
        m_expandAnimation->start();
    }
    updateLink();
    emit changed();
}

QCoro::Task<void> PostCommentsSection::_loadComments() {
    // Checked after the await; if the section was deleted meanwhile, the task returns without
    // touching members.
    QPointer<PostCommentsSection> self(this);
    // Set before the fetch so an open body shows the spinner; a closed body stays empty.
    m_isLoadingComments = true;
    rebuildBody();
    try {
        // Copied before the await, so the request uses the post id as it was when the load
        // started.
        const QString postId = m_post.postId;
        QList<CommentModel> comments = co_await m_api.fetchComments(postId);
        if (!self) co_return;
        m_comments = std::move(comments);
        // A comment added while the list was on its way may not be in it.
        takePostComments();
        // The fetched list has replaced whatever was loaded, and takePostComments has put in front
        // any comment the post carries that the fetch lacked.
        m_isLoadingComments = false;
    } catch (const std::exception& e) {
        if (!self) co_return;
        // A failed fetch keeps the earlier list and only logs the error, so an open body falls
        // back to that list or to the "No comments yet" view.
        m_isLoadingComments = false;
        base::consolePrint(QStringLiteral("Error loading comments: ") + base::errorText(e));
    }
    rebuildBody();
    emit changed();
}

void PostCommentsSection::rebuildBody() {
    // Every call starts from an empty body; a closed section returns here, leaving nothing inside
    // the collapsed body.
    clearLayout(m_bodyLayout);
    if (!m_showComments) return;
    auto* divider = new QFrame(m_body);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #EEEEEE;"));
    m_bodyLayout->addWidget(divider);

    // Loading wins over the list: while a fetch runs, the spinner shows even when earlier comments
    // are held.
    if (m_isLoadingComments) {
        auto* ring = new ui::CircularProgressIndicator(m_body, 20);
        ring->setStrokeWidth(2);
        m_bodyLayout->addSpacing(12);
        m_bodyLayout->addWidget(ring, 0, Qt::AlignHCenter);
        m_bodyLayout->addSpacing(12);
    } else if (m_comments.isEmpty()) {
        auto* empty = new QWidget(m_body);
        empty->setObjectName(QStringLiteral("noComments"));
        auto* emptyLayout = new QVBoxLayout(empty);
        emptyLayout->setContentsMargins(16, 16, 16, 16);
        emptyLayout->setSpacing(4);
        emptyLayout->addWidget(social::icon(QStringLiteral("chat_bubble_outline"), social::grey(400), 32), 0, Qt::AlignHCenter);
        emptyLayout->addWidget(social::text(QStringLiteral("No comments yet"), 14, QFont::DemiBold, social::grey(600)), 0,
                               Qt::AlignHCenter);
        emptyLayout->addWidget(social::text(QStringLiteral("Be the first to comment!"), 12, QFont::Normal, social::grey(500)),
                               0, Qt::AlignHCenter);
        m_bodyLayout->addWidget(empty);
    } else {
        for (int i = 0; i < m_comments.size() && i < kInlineComments; ++i)
            m_bodyLayout->addWidget(_buildCommentItem(m_comments.at(i), m_body));
        if (m_comments.size() > kInlineComments) {
            auto* more = new ui::TapFrame(m_body);
            more->setObjectName(QStringLiteral("allCommentsLink"));
            auto* moreLayout = new QHBoxLayout(more);
            moreLayout->setContentsMargins(12, 4, 12, 4);
            // This count is the number of loaded comments, which can differ from the post's
            // counter used by the link.
            moreLayout->addWidget(social::text(QStringLiteral("View all %1 comments").arg(m_comments.size()), 14,
                                               QFont::DemiBold, social::grey(600)));
            moreLayout->addStretch(1);
            // The sheet runs as a detached coroutine, so the tap handler returns at once.
            connect(more, &ui::TapFrame::tapped, this, [this] { base::startDetached(_showAllComments()); });
            m_bodyLayout->addWidget(more);
        }
    }
    // The add-comment row follows every content case, so an open section shows it while loading,
    // when empty and with comments.
    m_bodyLayout->addWidget(buildAddCommentInput());
    m_bodyLayout->addSpacing(8);
}

QWidget* PostCommentsSection::buildAddCommentInput() {
    auto* row = new QWidget(m_body);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 0);
    layout->setSpacing(8);
    auto* avatar = new ui::CircleAvatar(16, row);
    avatar->setBackground(social::grey(300));
    layout->addWidget(avatar);
    auto* box = new ui::TapFrame(row);
    box->setObjectName(QStringLiteral("addCommentBox"));
    box->setAccessibleName(QStringLiteral("Add a comment..."));
    box->setStyleSheet(QStringLiteral("QFrame#addCommentBox { background: #F5F5F5; border-radius: 18px; }"));
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(14, 8, 14, 8);
    boxLayout->addWidget(social::text(QStringLiteral("Add a comment..."), 14, QFont::Normal, social::grey(600)));
    // The tap goes to the card's comment callback; an empty callback makes it do nothing.
    connect(box, &ui::TapFrame::tapped, this, [this] {
        if (m_onComment) m_onComment();
    });
    layout->addWidget(box, 1);
    return row;
}

// Static, so the inline body and the all-comments sheet build rows the same way without needing
// the section's state.
QWidget* PostCommentsSection::_buildCommentItem(const CommentModel& comment, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("commentItem"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(10);

    const std::optional<UserProfileInfo>& author = comment.authorProfile;
    // An empty or missing name shows as "Unknown" in the text and "U" on the avatar; a present,
    // non-empty avatar URL is used instead of letters.
    const QString fullName = author ? author->fullName.value_or(QString()) : QString();
    auto* avatar = new ui::CircleAvatar(16, row);
    avatar->setBackground(social::grey(300));
    if (author && author->profileAvatarUrl && !author->profileAvatarUrl->isEmpty()) {
        avatar->setImageUrl(*author->profileAvatarUrl);
    } else {
        avatar->setLetters(fullName.isEmpty() ? QStringLiteral("U") : firstCharacter(fullName).toUpper(), social::grey(700));
    }
    layout->addWidget(avatar, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* paragraph = new ui::TextRunsLabel(row);
    paragraph->setObjectName(QStringLiteral("commentText"));
    paragraph->setFont(social::inter(14));
    paragraph->setRuns({{fullName.isEmpty() ? QStringLiteral("Unknown") : fullName, QFont::DemiBold, {}},
                        {QStringLiteral(" ") + comment.comment, QFont::Normal, {}}});
    column->addWidget(paragraph);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(16);
    meta->addWidget(social::text(base::relativeTimeWords(comment.createdAt), 12, QFont::Normal, social::grey(600)));
    meta->addWidget(social::text(QStringLiteral("Like"), 12, QFont::DemiBold, social::grey(600)));
    meta->addWidget(social::text(QStringLiteral("Reply"), 12, QFont::DemiBold, social::grey(600)));
    meta->addStretch(1);
    column->addLayout(meta);
    layout->addLayout(column, 1);
    layout->addWidget(social::icon(QStringLiteral("favorite_border"), social::grey(600), 14), 0, Qt::AlignTop);
    return row;
}

// Built from the comments loaded when the sheet opens; later loads and setPost calls do not change
// an open sheet.
QCoro::Task<void> PostCommentsSection::_showAllComments() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("allCommentsSheet"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The sheet draws its own drag handle above the content.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 8, 8);
    header->addWidget(social::text(QStringLiteral("Comments"), 16, QFont::DemiBold));
    header->addStretch(1);
    auto* close = social::iconButton(QStringLiteral("close"), social::grey(800), 22, QStringLiteral("Close"), content);
    connect(close, &QToolButton::clicked, content, [content] { ui::closeDialog(content); });
    header->addWidget(close);
    layout->addLayout(header);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #EEEEEE;"));
    layout->addWidget(divider);
    auto* scroll = new QScrollArea(content);
    // widgetResizable keeps the list as wide as the scroll view, so comment rows take the sheet's
    // width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 4, 0, 8);
    for (const CommentModel& comment : m_comments) listLayout->addWidget(_buildCommentItem(comment, list));
    listLayout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    co_await ui::showModalBottomSheet(this, content, ui::SheetHeight::draggable);
}
