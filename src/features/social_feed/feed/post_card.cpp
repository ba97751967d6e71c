/*
 * Builds one feed post card as a vertical stack of rows: author header, square media box, action
 * row, likes line, caption, the comment link and age, then the expanding comment section. The
 * constructor builds every row once, and refresh() rewrites only the parts that depend on the
 * post's like state, counts, caption and age. setPost() calls refresh() after handing the new post
 * to the comment section. Taps leave the card through the three callbacks passed in, except two:
 * the comment button opens the section, and the options sheet is built and shown by the card
 * itself.
 */
#include "features/social_feed/feed/post_card.h"

#include "features/social_feed/feed/post_comments_section.h"
#include "features/social_feed/feed/social_style.h"
#include "features/social_feed/feed/video_player_widget.h"
#include "platform/base/async.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/network_image.h"
#include "platform/ui/tap_frame.h"
#include "platform/ui/text_runs_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// A square box as wide as the card.
class SquareBox : public QWidget {
public:
    // Gives the media area a height equal to its width, so a 360-pixel-wide card gets a 360 by 360
    // picture or video area whatever the media's own size; the card's heightForWidth reaches this
    // through its layout.
    explicit SquareBox(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {400, 400}; }
};

// Liked gives the filled heart in red and not liked gives the black outline, both at the same
// pixel size, so the button keeps its footprint when the state flips.
QIcon heartIcon(bool liked, int size) {
    return liked ? ui::materialIcon(QStringLiteral("favorite"), QColor(0xF4, 0x43, 0x36), size)
                 : ui::materialIcon(QStringLiteral("favorite_border"), Qt::black, size);
}

} // namespace

// Zero or a negative count gives an empty string, which refresh pairs with hiding the line; 1
// gives "1 like" and 42 gives "42 likes".
QString likesText(qint64 likes) {
    if (likes <= 0) return {};
    return likes == 1 ? QStringLiteral("1 like") : QStringLiteral("%1 likes").arg(likes);
}

// Any of the three callbacks may be empty; each place that calls one checks it first.
PostCard::PostCard(const PostModel& post, std::function<void()> onLike, std::function<void()> onComment,
                   std::function<void()> onShare, QWidget* parent)
    : QWidget(parent), m_post(post), m_onLike(std::move(onLike)), m_onComment(std::move(onComment)),
      m_onShare(std::move(onShare)) {
    setObjectName(QStringLiteral("postCard"));
    // WA_StyledBackground makes the style sheet's white background paint behind the child rows of
    // this plain QWidget.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#postCard { background: white; }"));
    // Height-for-width on the policy lets a parent layout ask the card for its height at a given
    // width instead of using a fixed hint.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Rows are added top to bottom in display order; the action row must exist before refresh()
    // runs at the end, since refresh sets the like button's icon.
    layout->addWidget(_buildPostHeader());
    layout->addWidget(_buildMediaSection());
    layout->addWidget(_buildActionButtons());

    m_likesLine = social::text(QString(), 14, QFont::DemiBold);
    m_likesLine->setObjectName(QStringLiteral("likesLine"));
    m_likesLine->setContentsMargins(12, 0, 12, 4);
    layout->addWidget(m_likesLine);

    m_caption = new ui::TextRunsLabel(this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setFont(social::inter(14));
    m_caption->setContentsMargins(12, 0, 12, 4);
    auto* captionBox = new QWidget(this);
    auto* captionLayout = new QHBoxLayout(captionBox);
    captionLayout->setContentsMargins(12, 0, 12, 4);
    captionLayout->addWidget(m_caption);
    layout->addWidget(captionBox);

    m_comments = new PostCommentsSection(m_post, [this] {
        if (m_onComment) m_onComment();
    }, this);
    // The section's link widget is placed here, above the age line, while the section body goes
    // below the age, so one section object fills two separate spots in the card.
    layout->addWidget(m_comments->commentLink());
    m_age = social::text(QString(), 11, QFont::Normal, social::grey(500));
    m_age->setObjectName(QStringLiteral("postAge"));
    m_age->setContentsMargins(12, 4, 12, 8);
    layout->addWidget(m_age);
    layout->addWidget(m_comments);
    // Fills the post-dependent texts and the heart for the first time; later changes come through
    // setPost.
    refresh();
}

// Sums the rows' heights for this width; the square media box alone adds 400 pixels to a 400-wide
// card.
int PostCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void PostCard::setPost(const PostModel& post) {
    // Compared before m_post is overwritten, so the pop plays only when the liked state flips, not
    // on updates that change only counts.
    const bool likeChanged = post.isLikedByMe != m_post.isLikedByMe;
    m_post = post;
    m_comments->setPost(post);
    if (likeChanged && m_likePop) {
        // Stopping first restarts the pop from 18 pixels even when an earlier pop is still
        // running.
        m_likePop->stop();
        m_likePop->start();
    }
    refresh();
}

void PostCard::refresh() {
    // Runs on construction and after each setPost; it never rebuilds widgets, only rewrites texts,
    // icons and visibility.
    m_likeButton->setIcon(heartIcon(m_post.isLikedByMe, 28));
    m_likeButton->setAccessibleName(m_post.isLikedByMe ? QStringLiteral("Unlike") : QStringLiteral("Like"));
    m_likesLine->setText(likesText(m_post.likesCount));
    m_likesLine->setVisible(m_post.likesCount > 0);
    m_caption->setRuns({{m_post.displayName(), QFont::DemiBold, {}}, {QStringLiteral(" ") + m_post.caption, QFont::Normal, {}}});
    // The caption's parent is the padded caption box, so an empty caption hides the whole row
    // including its margins.
    m_caption->parentWidget()->setVisible(!m_post.caption.isEmpty());
    m_age->setText(m_post.timeAgo().toUpper());
}

QWidget* PostCard::_buildPostHeader() {
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 10, 4, 10);
    layout->setSpacing(10);
    auto* avatar = new ui::CircleAvatar(18, header);
    avatar->setObjectName(QStringLiteral("authorAvatar"));
    avatar->setBackground(social::grey(300));
    const auto& author = m_post.profiles;
    // A missing author profile gives the letter "U"; the avatar image is set only for a present,
    // non-empty URL, so the letters remain otherwise.
    avatar->setLetters(author ? author->initials() : QStringLiteral("U"));
    if (author && author->profileAvatarUrl && !author->profileAvatarUrl->isEmpty()) avatar->setImageUrl(*author->profileAvatarUrl);
    layout->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* name = social::text(m_post.displayName(), 14, QFont::DemiBold);
    name->setObjectName(QStringLiteral("authorName"));
    names->addWidget(name);
    auto* age = social::text(m_post.timeAgo(), 12, QFont::Normal, social::grey(600));
    age->setObjectName(QStringLiteral("headerAge"));
    names->addWidget(age);
    layout->addLayout(names, 1);
    auto* more = social::iconButton(QStringLiteral("more_horiz"), Qt::black, 24, QStringLiteral("More options"), header);
    // The options sheet is built fresh on each tap of the "more" button.
    connect(more, &QToolButton::clicked, this, [this] { _showPostOptions(); });
    layout->addWidget(more);
    return header;
}

QWidget* PostCard::_buildMediaSection() {
    auto* box = new SquareBox(this);
    box->setObjectName(QStringLiteral("postMedia"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#postMedia { background: black; }"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // Image wins over video, and a post with neither gets a grey placeholder; the dereferences
    // below rely on hasImage() and hasVideo() meaning the matching URL holds a value.
    if (m_post.hasImage()) {
        auto* image = new ui::NetworkImage(box);
        image->setObjectName(QStringLiteral("postImage"));
        image->setFit(ui::NetworkImage::Fit::cover);
        image->setPlaceholderColor(social::grey(800));
        auto* failed = new QWidget;
        failed->setObjectName(QStringLiteral("imageFailed"));
        failed->setAttribute(Qt::WA_StyledBackground, true);
        failed->setStyleSheet(QStringLiteral("#imageFailed { background: #EEEEEE; }"));
        auto* failedLayout = new QVBoxLayout(failed);
        failedLayout->addStretch(1);
        failedLayout->addWidget(social::icon(QStringLiteral("broken_image"), social::grey(500), 48, failed), 0, Qt::AlignHCenter);
        failedLayout->addWidget(social::text(QStringLiteral("Failed to load image"), 14, QFont::Normal, social::grey(700)), 0,
                                Qt::AlignHCenter);
        failedLayout->addStretch(1);
        image->setFallbackWidget(failed);
        image->setUrl(*m_post.imageUrl);
        layout->addWidget(image);
    } else if (m_post.hasVideo()) {
        auto* video = new VideoPlayerWidget(*m_post.videoUrl, box);
        layout->addWidget(video);
    } else {
        auto* placeholder = new QWidget(box);
        placeholder->setObjectName(QStringLiteral("mediaPlaceholder"));
        placeholder->setAttribute(Qt::WA_StyledBackground, true);
        placeholder->setStyleSheet(QStringLiteral("#mediaPlaceholder { background: #EEEEEE; }"));
        auto* placeholderLayout = new QVBoxLayout(placeholder);
        placeholderLayout->addWidget(social::icon(QStringLiteral("image"), social::grey(500), 64, placeholder), 0, Qt::AlignCenter);
        layout->addWidget(placeholder);
    }
    return box;
}

QWidget* PostCard::_buildActionButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 0);
    layout->setSpacing(0);
    m_likeButton = social::iconButton(QStringLiteral("favorite_border"), Qt::black, 28, QStringLiteral("Like"), row);
    m_likeButton->setObjectName(QStringLiteral("likeButton"));
    connect(m_likeButton, &QToolButton::clicked, this, [this] { _handleLike(); });
    // Switching the heart pops it: a 200 ms scale from small to full size.
    m_likePop = new QVariantAnimation(this);
    m_likePop->setDuration(200);
    m_likePop->setStartValue(18);
    m_likePop->setEndValue(28);
    // Each animation step sets the icon to the current value, about 23 pixels halfway through; the
    // last step leaves it at 28, the size the button was created with.
    connect(m_likePop, &QVariantAnimation::valueChanged, m_likeButton,
            [this](const QVariant& v) { m_likeButton->setIconSize(QSize(v.toInt(), v.toInt())); });
    layout->addWidget(m_likeButton);
    auto* comment = social::iconButton(QStringLiteral("chat_bubble_outline"), Qt::black, 26, QStringLiteral("Comments"), row);
    comment->setObjectName(QStringLiteral("commentButton"));
    // The comment button opens or closes the comment section rather than calling the card's
    // comment callback; that callback is reached from the section's add-comment row.
    connect(comment, &QToolButton::clicked, this, [this] { m_comments->_toggleComments(); });
    layout->addWidget(comment);
    auto* share = social::iconButton(QStringLiteral("send"), Qt::black, 26, QStringLiteral("Share"), row);
    share->setObjectName(QStringLiteral("shareButton"));
    connect(share, &QToolButton::clicked, this, [this] {
        if (m_onShare) m_onShare();
    });
    layout->addWidget(share);
    layout->addStretch(1);
    layout->addWidget(social::iconButton(QStringLiteral("bookmark_border"), Qt::black, 26, QStringLiteral("Save"), row));
    return row;
}

void PostCard::_handleLike() {
    // A tap while the flag is set is dropped; with taps at 0, 100 and 350 ms the like action runs
    // at 0 and 350 only.
    if (m_likePending) return;
    m_likePending = true;
    if (m_onLike) m_onLike();
    QPointer<PostCard> self(this);
    // The timer is tied to the card and also checks the QPointer, so a card deleted within the 300
    // ms is never touched.
    QTimer::singleShot(300, this, [self] {
        if (self) self->m_likePending = false;
    });
}

void PostCard::_showPostOptions() {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("postOptions"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 4, 0, 12);
    layout->setSpacing(0);
    auto* handle = new QFrame(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    // Each option row shows its icon and text in red for a destructive action and in black
    // otherwise; tapping any row closes the sheet.
    const auto option = [sheet, layout](const QString& iconName, const QString& text, bool destructive) {
        auto* row = new ui::TapFrame(sheet);
        row->setObjectName(QStringLiteral("option"));
        row->setAccessibleName(text);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(20, 12, 20, 12);
        rowLayout->setSpacing(16);
        const QColor color = destructive ? QColor(0xF4, 0x43, 0x36) : QColor(Qt::black);
        rowLayout->addWidget(social::icon(iconName, color, 24, row));
        rowLayout->addWidget(social::text(text, 15, QFont::Normal, color), 1);
        connect(row, &ui::TapFrame::tapped, sheet, [sheet] { ui::closeDialog(sheet); });
        layout->addWidget(row);
    };
    option(QStringLiteral("link"), QStringLiteral("Copy Link"), false);
    option(QStringLiteral("person_add"), QStringLiteral("Follow ") + m_post.displayName(), false);
    option(QStringLiteral("report"), QStringLiteral("Report"), false);
    const auto me = m_api.currentUserId();
    // The delete option, set off by a divider, appears only when a current user id exists and
    // equals the post's author id.
    if (me && *me == m_post.userId) {
        auto* divider = new QFrame(sheet);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: #EEEEEE;"));
        layout->addWidget(divider);
        option(QStringLiteral("delete"), QStringLiteral("Delete Post"), true);
    }
    // The coroutine lambda has no captures and takes the card and sheet as parameters, so the
    // pointers are copied into the coroutine frame instead of referring to locals of this
    // function, which may return before the sheet closes.
    base::startDetached([](QWidget* parent, QWidget* content) -> QCoro::Task<void> {
        co_await ui::showModalBottomSheet(parent, content);
    }(this, sheet));
}
