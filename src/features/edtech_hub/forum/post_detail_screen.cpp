/*
 * Shows one forum post in full, with its comments and a bar to write one, reading and writing the
 * forum_comments and forum_likes tables through the Supabase client. The constructor builds the
 * whole view once, then starts two detached coroutines: one loads the comments, the other checks
 * whether the signed-in member has liked the post. State lives in members such as m_comments,
 * m_isLoadingComments, m_isLiked and m_likesCount, and _showComments and _showLike rebuild or
 * restyle widgets from it. Each coroutine that awaits a request keeps a QPointer to the screen and
 * returns without touching members if the screen is gone. Posting a comment reloads the list,
 * while a like changes the local count by what the request did.
 */
#include "features/edtech_hub/forum/post_detail_screen.h"

#include "features/edtech_hub/forum/forum_widgets.h"
#include "platform/ui/circle_avatar.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/ordered_json.h"
#include "platform/base/relative_time.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tap_frame.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using base::consolePrint;

namespace {

// Returns null until the shared client has been initialized; m_service is built from this pointer.
supa::SupabaseClient* sharedClient() {
    return supa::SupabaseClient::isInitialized() ? &supa::SupabaseClient::instance() : nullptr;
}

// The signed-in member's id, or none (also without a backend client).
std::optional<QString> signedInUser(const edtech::SupabaseService& service) {
    // Without a client or a signed-in user the result is none, which makes liking and commenting
    // return early.
    if (!service.client) return std::nullopt;
    const auto user = service.client->auth().currentUser();
    if (!user) return std::nullopt;
    return user->id;
}

// Paragraphs kept: the label breaks lines at line separators.
QString withLineBreaks(QString text) {
    // "\r\n" is replaced first. Converting lone "\n" first would leave a stray "\r" before every
    // separator.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

ui::ElidedLabel* fullText(const QString& text, int px, QFont::Weight weight, const QColor& color, QWidget* parent) {
    auto* label = new ui::ElidedLabel(withLineBreaks(text), 100000, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    label->setFont(font);
    // The text colour is set through the palette's WindowText role rather than a style sheet.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

PostDetailScreen::PostDetailScreen(ForumPost post_, QWidget* parent)
    : QWidget(parent), post(std::move(post_)), m_service(sharedClient()) {
    setObjectName(QStringLiteral("postDetailScreen"));
    // A plain QWidget paints a style sheet background only with WA_StyledBackground set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#postDetailScreen { background: #FAFAFA; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new ui::PageAppBar(QStringLiteral("Post"), this);
    bar->showBackButton();
    QToolButton* share = bar->addIconButton(QStringLiteral("share"), QStringLiteral("Share"), QStringLiteral("shareButton"));
    connect(share, &QToolButton::clicked, this, [this] { _sharePost(); });
    QToolButton* more = bar->addIconButton(QStringLiteral("more_vert"), QStringLiteral("Options"), QStringLiteral("optionsButton"));
    // The options sheet is a coroutine, started detached so the click handler returns at once.
    connect(more, &QToolButton::clicked, this, [this] { base::startDetached(_showOptions()); });
    layout->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("postScroll"));
    // widgetResizable sizes the page to the viewport; with the horizontal bar off, content scrolls
    // only vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("postPage"));
    page->setStyleSheet(QStringLiteral("QWidget#postPage { background: #FAFAFA; }"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(_buildPostContent());
    column->addWidget(_buildCommentsSection());
    // The trailing stretch keeps the post and comments at the top when they are shorter than the
    // view.
    column->addStretch(1);
    m_scroll->setWidget(page);
    layout->addWidget(m_scroll, 1);
    // The comment bar sits outside the scroll area, so it stays at the bottom while the page
    // scrolls.
    layout->addWidget(_buildCommentInput());

    // Opening: the count from the post, then the comments and the like state, side by side.
    m_likesCount = post.likes;
    // The like button shows the post's stored count right away, before any like check.
    _showLike();
    // m_isLoadingComments starts true, so this first call puts up the spinner.
    _showComments();
    // The two tasks run side by side and may finish in either order, since each touches separate
    // state.
    base::startDetached(_loadComments());
    base::startDetached(_checkIfLiked());
}

// ---------------------------------------------------------------- view

QWidget* PostDetailScreen::_buildPostContent() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("postContent"));
    card->setStyleSheet(QStringLiteral("QFrame#postContent { background: white; border: 1px solid #EEEEEE; border-radius: 12px; }"
                                       "QFrame#postContent QLabel { background: transparent; border: none; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    // large = true picks the bigger avatar, name and badge, all parented to the card.
    column->addLayout(forum::authorRow(post.username, post.avatarUrl, post.createdAt, post.category, true, card));

    ui::ElidedLabel* title = fullText(post.title, 22, QFont::Bold, QColor(0x21, 0x21, 0x21), card);
    title->setObjectName(QStringLiteral("postTitle"));
    column->addWidget(title);
    ui::ElidedLabel* content = fullText(post.content, 15, QFont::Normal, QColor(0x42, 0x42, 0x42), card);
    content->setObjectName(QStringLiteral("postBody"));
    column->addWidget(content);

    // The course box is added only when the post has a related course.
    if (post.courseTitle) {
        auto* box = new ui::TapFrame(card);  // reacts to a tap, opens nothing
        box->setObjectName(QStringLiteral("courseBox"));
        box->setStyleSheet(QStringLiteral("QFrame#courseBox { background: #E3F2FD; border-radius: 10px; }"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(forum::iconLabel(QStringLiteral("school"), ui::Colors::blue(), 22, box));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::plainLabel(QStringLiteral("Related Course"), 11, QFont::Normal, QColor(0x19, 0x76, 0xD2), box));
        auto* courseTitle = new ui::ElidedLabel(*post.courseTitle, 2, box);
        courseTitle->setObjectName(QStringLiteral("courseTitle"));
        QFont courseFont = courseTitle->font();
        courseFont.setBold(true);
        courseTitle->setFont(courseFont);
        texts->addWidget(courseTitle);
        row->addLayout(texts, 1);
        row->addWidget(forum::iconLabel(QStringLiteral("arrow_forward"), ui::Colors::blue(), 18, box));
        column->addWidget(box);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_likeButton = new QPushButton(card);
    m_likeButton->setObjectName(QStringLiteral("likeButton"));
    m_likeButton->setCursor(Qt::PointingHandCursor);
    // The button's icon and count are set later by _showLike, which runs at the end of the
    // constructor and after each toggle.
    connect(m_likeButton, &QPushButton::clicked, this, [this] { base::startDetached(_toggleLike()); });
    buttons->addWidget(m_likeButton, 1);
    m_commentsButton = new QPushButton(card);
    m_commentsButton->setObjectName(QStringLiteral("commentsButton"));
    m_commentsButton->setCursor(Qt::PointingHandCursor);
    m_commentsButton->setIcon(ui::materialIcon(QStringLiteral("chat_bubble_outline"), QColor(0x61, 0x61, 0x61), 20));
    m_commentsButton->setStyleSheet(QStringLiteral("QPushButton { background: #F5F5F5; color: #616161; border: none;"
                                                   " border-radius: 8px; padding: 10px; font-weight: 600; }"));
    // The comments button only scrolls the page down to the comment list; it loads nothing.
    connect(m_commentsButton, &QPushButton::clicked, this, [this] { _scrollToEnd(); });
    buttons->addWidget(m_commentsButton, 1);
    column->addLayout(buttons);
    return card;
}

QWidget* PostDetailScreen::_buildCommentsSection() {
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("commentsSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(forum::iconLabel(QStringLiteral("comment"), forum::purple700(), 20, section));
    m_commentsHeading = ui::plainLabel(QString(), 17, QFont::Bold, QColor(0x21, 0x21, 0x21), section);
    m_commentsHeading->setObjectName(QStringLiteral("commentsHeading"));
    heading->addWidget(m_commentsHeading, 1);
    column->addLayout(heading);
    // m_commentList is a layout inside the section, and _showComments empties and refills it on
    // each redraw.
    m_commentList = new QVBoxLayout;
    m_commentList->setSpacing(10);
    column->addLayout(m_commentList);
    return section;
}

QWidget* PostDetailScreen::_buildCommentCard(const ForumComment& comment) {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("commentCard"));
    card->setStyleSheet(QStringLiteral("QFrame#commentCard { background: white; border: 1px solid #EEEEEE; border-radius: 10px; }"
                                       "QFrame#commentCard QLabel { background: transparent; border: none; }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // An empty username falls back to "U" for the avatar initial only; the name label still shows
    // the empty name.
    row->addWidget(forum::avatar(comment.username.isEmpty() ? QStringLiteral("U") : comment.username, comment.avatarUrl, 16, card),
                   0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* name = new ui::ElidedLabel(comment.username, 1, card);
    name->setObjectName(QStringLiteral("commentAuthor"));
    QFont bold = name->font();
    bold.setPixelSize(13);
    bold.setBold(true);
    name->setFont(bold);
    top->addWidget(name, 1);
    // The age text is computed when the card is built. It refreshes only when _showComments
    // rebuilds the cards.
    QLabel* age = ui::plainLabel(base::formatTimeAgo(comment.createdAt), 11, QFont::Normal, QColor(0x75, 0x75, 0x75), card);
    age->setObjectName(QStringLiteral("commentAge"));
    top->addWidget(age);
    column->addLayout(top);
    ui::ElidedLabel* text = fullText(comment.content, 14, QFont::Normal, QColor(0x42, 0x42, 0x42), card);
    text->setObjectName(QStringLiteral("commentText"));
    column->addWidget(text);
    row->addLayout(column, 1);
    return card;
}

QWidget* PostDetailScreen::_buildCommentInput() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("commentBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#commentBar { background: white; border-top: 1px solid #E0E0E0; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    m_commentField = new QLineEdit(bar);
    m_commentField->setObjectName(QStringLiteral("commentField"));
    m_commentField->setPlaceholderText(QStringLiteral("Write a comment..."));
    m_commentField->setFixedHeight(44);
    m_commentField->setStyleSheet(QStringLiteral("QLineEdit { background: #F5F5F5; border: none; border-radius: 22px;"
                                                 " padding: 0 18px; font-size: 14px; }"));
    // Both Return and the send button start _postComment. Its m_sending check drops a second start
    // while one is running.
    connect(m_commentField, &QLineEdit::returnPressed, this, [this] { base::startDetached(_postComment()); });
    row->addWidget(m_commentField, 1);
    m_sendButton = new QToolButton(bar);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setToolTip(QStringLiteral("Send"));
    m_sendButton->setAccessibleName(QStringLiteral("Send"));
    m_sendButton->setIcon(ui::materialIcon(QStringLiteral("send"), Qt::white, 20));
    m_sendButton->setIconSize(QSize(20, 20));
    m_sendButton->setFixedSize(44, 44);
    m_sendButton->setCursor(Qt::PointingHandCursor);
    // The lighter disabled colour shows while a comment is being sent, since _postComment disables
    // the button until the request ends.
    m_sendButton->setStyleSheet(QStringLiteral("QToolButton { background: #7B1FA2; border: none; border-radius: 22px; }"
                                               "QToolButton:disabled { background: #CE93D8; }"));
    connect(m_sendButton, &QToolButton::clicked, this, [this] { base::startDetached(_postComment()); });
    row->addWidget(m_sendButton);
    return bar;
}

void PostDetailScreen::_showComments() {
    // The counts show the current list even while loading, e.g. "Comments (0)" and "0" before the
    // first load ends.
    m_commentsHeading->setText(QStringLiteral("Comments (%1)").arg(m_comments.size()));
    m_commentsButton->setText(QString::number(m_comments.size()));
    // Every item is taken out. Widgets are hidden at once so they vanish from view, and freed
    // through deleteLater, while the layout item itself is deleted here.
    while (QLayoutItem* item = m_commentList->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // While loading, only the spinner is shown and no cards are built.
    if (m_isLoadingComments) {
        auto* spinner = new ui::CircularProgressIndicator(this, 32);
        spinner->setObjectName(QStringLiteral("commentsLoading"));
        spinner->setColor(forum::purple700());
        m_commentList->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (m_comments.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("noComments"));
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 24, 0, 24);
        column->setSpacing(6);
        column->addWidget(forum::iconLabel(QStringLiteral("chat_bubble_outline"), QColor(0xBD, 0xBD, 0xBD), 48, empty), 0,
                          Qt::AlignHCenter);
        column->addWidget(ui::plainLabel(QStringLiteral("No comments yet"), 15, QFont::DemiBold, QColor(0x75, 0x75, 0x75), empty),
                          0, Qt::AlignHCenter);
        column->addWidget(ui::plainLabel(QStringLiteral("Be the first to comment!"), 13, QFont::Normal,
                                            QColor(0x9E, 0x9E, 0x9E), empty),
                          0, Qt::AlignHCenter);
        m_commentList->addWidget(empty);
        return;
    }
    // Cards follow m_comments order, which the load query sorts oldest first.
    for (const ForumComment& comment : m_comments) m_commentList->addWidget(_buildCommentCard(comment));
}

void PostDetailScreen::_showLike() {
    // Liked shows a filled blue thumb; not liked shows an outlined grey one.
    const QColor fg = m_isLiked ? ui::Colors::blue() : QColor(0x75, 0x75, 0x75);
    m_likeButton->setIcon(ui::materialIcon(m_isLiked ? QStringLiteral("thumb_up") : QStringLiteral("thumb_up_off_alt"), fg, 20));
    // The "liked" dynamic property exposes the state on the button itself.
    m_likeButton->setProperty("liked", m_isLiked);
    m_likeButton->setText(QString::number(m_likesCount));
    m_likeButton->setStyleSheet(m_isLiked ? QStringLiteral("QPushButton { background: #E3F2FD; color: #2196F3; border: none;"
                                                           " border-radius: 8px; padding: 10px; font-weight: 600; }")
                                          : QStringLiteral("QPushButton { background: #F5F5F5; color: #757575; border: none;"
                                                           " border-radius: 8px; padding: 10px; font-weight: 600; }"));
}

void PostDetailScreen::_scrollToEnd() {
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Nothing happens when the page is already at the bottom.
    if (bar->maximum() == bar->value()) return;
    // The animation is parented to the screen and deletes itself when it stops. Its end is the
    // maximum at the moment of the click, so content that grows during the 300 ms is not followed.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------- data

QCoro::Task<void> PostDetailScreen::_loadComments() {
    QPointer<PostDetailScreen> self(this);
    // The service and post id are copied before the first await, and the spinner is shown before
    // the request starts.
    const edtech::SupabaseService service = m_service;
    const QString postId = post.id;
    m_isLoadingComments = true;
    _showComments();
    try {
        // Uses the service's client when there is one, otherwise the shared instance.
        supa::SupabaseClient& client = service.client ? *service.client : supa::SupabaseClient::instance();
        // All comment columns are selected, plus the author's username and avatar_url from
        // profiles, joined through user_id. Rows are limited to this post and sorted by created_at
        // ascending.
        const supa::Query query = client.from(QStringLiteral("forum_comments"))
                                      .select(QStringLiteral("*, profiles:user_id (username, avatar_url)"))
                                      .eq(QStringLiteral("post_id"), postId)
                                      .order(QStringLiteral("created_at"), supa::Asc);
        const supa::PostgrestResponse response = co_await query.execute();
        QList<ForumComment> loaded;
        for (const QJsonValue& row : response.rows()) loaded << ForumComment::fromJson(row.toObject());
        if (!self) co_return;
        // The list is replaced only when the request succeeds. On failure the previous comments
        // stay, and the error is only printed.
        m_comments = loaded;
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error loading comments: ") + base::errorText(e));
        if (!self) co_return;
    }
    // Loading ends after both success and failure, so commentsLoaded fires for every load that
    // finds the screen still open.
    m_isLoadingComments = false;
    _showComments();
    emit commentsLoaded();
}

QCoro::Task<void> PostDetailScreen::_checkIfLiked() {
    QPointer<PostDetailScreen> self(this);
    const edtech::SupabaseService service = m_service;
    const std::optional<QString> userId = signedInUser(service);
    // When signed out, m_isLiked stays false and likeChecked fires without a request.
    if (!userId) {
        emit likeChecked();
        co_return;
    }
    try {
        const supa::Query query = service.client->from(QStringLiteral("forum_likes"))
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("post_id"), post.id)
                                      .eq(QStringLiteral("user_id"), *userId);
        // maybeSingle yields a row or none, and a row for this post and member means the post is
        // liked. On an error m_isLiked keeps its value.
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (!self) co_return;
        m_isLiked = row.has_value();
        _showLike();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error checking like status: ") + base::errorText(e));
        if (!self) co_return;
    }
    emit likeChecked();
}

QCoro::Task<void> PostDetailScreen::_postComment() {
    QPointer<PostDetailScreen> self(this);
    const QString text = m_commentField->text().trimmed();
    // Whitespace-only text counts as empty, and a send already in flight ends this call.
    if (text.isEmpty() || m_sending) co_return;
    const edtech::SupabaseService service = m_service;
    const std::optional<QString> userId = signedInUser(service);
    // When signed out the call returns silently, leaving the text in the field.
    if (!userId) co_return;
    // The flag and the disabled button are set before the await, so a second press or Return
    // during the request sends nothing.
    m_sending = true;
    m_sendButton->setEnabled(false);
    base::OrderedJsonObject row;
    row.insert(QStringLiteral("post_id"), post.id);
    row.insert(QStringLiteral("user_id"), *userId);
    row.insert(QStringLiteral("content"), text);
    // created_at is written by the client from the local current time.
    row.insert(QStringLiteral("created_at"), base::json::localNowIso());
    QString error;
    try {
        const supa::Query insert = service.client->from(QStringLiteral("forum_comments")).insertOrdered(row);
        co_await insert.execute();
    } catch (const std::exception& e) {
        // The failure is kept as text so the widgets can be reset in one place after the self
        // check.
        error = base::errorText(e);
    }
    if (!self) co_return;
    m_sending = false;
    m_sendButton->setEnabled(true);
    // On failure the text stays in the field, so the member can send it again.
    if (!error.isEmpty()) {
        ui::showErrorBar(this, QStringLiteral("Failed to post comment: ") + error);
        co_return;
    }
    // On success the field is cleared and the comments reload. The spinner replaces the list until
    // the reload ends, and the new comment appears with it.
    m_commentField->clear();
    base::startDetached(_loadComments());
    ui::showSuccessBar(this, QStringLiteral("Comment posted!"), 2000);
}

QCoro::Task<void> PostDetailScreen::_toggleLike() {
    QPointer<PostDetailScreen> self(this);
    // A toggle already running makes this call return at once; the disabled button covers clicks
    // as well.
    if (m_likeRunning) co_return;
    const edtech::SupabaseService service = m_service;
    const std::optional<QString> userId = signedInUser(service);
    if (!userId) co_return;
    m_likeRunning = true;
    m_likeButton->setEnabled(false);
    // The outcome is held in `liked` and `change` and applied only after the request, once the
    // screen is known to be alive.
    const bool wasLiked = m_isLiked;
    bool liked = wasLiked;
    qint64 change = 0;
    try {
        // Unliking deletes the row that matches this post and member, and the count drops by one.
        if (wasLiked) {
            const supa::Query remove = service.client->from(QStringLiteral("forum_likes"))
                                           .del()
                                           .eq(QStringLiteral("post_id"), post.id)
                                           .eq(QStringLiteral("user_id"), *userId);
            co_await remove.execute();
            liked = false;
            change = -1;
        } else {
            base::OrderedJsonObject row;
            row.insert(QStringLiteral("post_id"), post.id);
            row.insert(QStringLiteral("user_id"), *userId);
            const supa::Query insert = service.client->from(QStringLiteral("forum_likes")).insertOrdered(row);
            // Code 23505 is PostgreSQL's unique violation, meaning the like row already exists.
            // The post ends up liked with no change to the count; any other failure passes to the
            // outer handler.
            try {
                co_await insert.execute();
                change = 1;
            } catch (const supa::PostgrestException& e) {
                // The member's like is already there (another window): the post is liked.
                if (e.code() != QLatin1String("23505")) throw;
            }
            liked = true;
        }
    } catch (const std::exception& e) {
        // Any failure restores the previous state and leaves the count alone.
        consolePrint(QStringLiteral("Error toggling like: ") + base::errorText(e));
        liked = wasLiked;
        change = 0;
    }
    if (!self) co_return;
    m_likeRunning = false;
    m_likeButton->setEnabled(true);
    m_isLiked = liked;
    // Worked example: a count of 5 on an unliked post. A successful insert gives liked and 6, a
    // 23505 gives liked and 5, and a network error gives unliked and 5.
    m_likesCount += change;
    _showLike();
}

void PostDetailScreen::_sharePost() {
    // Only a message bar is shown; nothing is sent.
    ui::showMessageBar(this, QStringLiteral("Share functionality coming soon!"), QColor(), 4000);
}

QCoro::Task<void> PostDetailScreen::_showOptions() {
    // The sheet is created without a parent and handed to showModalBottomSheet below.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("postOptions"));
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("QWidget#postOptions { background: white; border-top-left-radius: 16px;"
                                        " border-top-right-radius: 16px; }"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(8, 16, 8, 16);
    column->setSpacing(0);
    // Two entries are built, "Save post" and "Report post".
    for (const auto& [icon, label] : {std::pair{QStringLiteral("bookmark_border"), QStringLiteral("Save post")},
                                      std::pair{QStringLiteral("outlined_flag"), QStringLiteral("Report post")}}) {
        auto* entry = new QPushButton(ui::materialIcon(icon, QColor(0x42, 0x42, 0x42), 22), label, sheet);
        entry->setObjectName(QStringLiteral("optionEntry"));
        entry->setCursor(Qt::PointingHandCursor);
        entry->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 14px 16px;"
                                            " font-size: 15px; background: transparent; }"
                                            "QPushButton:hover { background: #F5F5F5; }"));
        // Each entry only closes the sheet. Using the sheet as the context object ends the
        // connection with the sheet.
        connect(entry, &QPushButton::clicked, sheet, [entry] { ui::closeDialog(entry); });
        column->addWidget(entry);
    }
    // Awaiting keeps the coroutine alive until the sheet is closed.
    co_await ui::showModalBottomSheet(this, sheet);
}
