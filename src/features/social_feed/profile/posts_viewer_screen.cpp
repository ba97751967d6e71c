/*
 * Builds the full-screen post viewer. The constructor makes one empty PostPage per post inside a
 * vertical PageView and lays the position badge over the pager. Pages are filled lazily: at start
 * and on each pageChanged, _fillPagesNear builds the current post and its neighbours with
 * _buildPostView, moves the picture and caption band into the page, and records the page in
 * m_built so that no page is built twice. The badge is repositioned on every pager resize through
 * the event filter, and the options button opens a bottom sheet as a detached coroutine.
 */
#include "features/social_feed/profile/posts_viewer_screen.h"

#include "platform/base/async.h"
#include "platform/base/json_fields.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_view.h"
#include "platform/ui/zoom_pan_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kNearBlack(0x12, 0x12, 0x12);

// The bottom band of a post page: 80 % black at the bottom fading upward.
class GradientBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Stop 0 sits at the bottom edge and stop 1 at the top, so the darkest part lies behind the
    // caption and numbers at the foot of the page.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient gradient(0, height(), 0, 0);
        gradient.setColorAt(0, QColor(0, 0, 0, 204));
        gradient.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), gradient);
    }
};

// A near-black area with a large white icon.
QWidget* iconArea(const QString& icon) {
    auto* area = new QLabel;
    area->setObjectName(QStringLiteral("postPlaceholder"));
    area->setProperty("icon", icon);
    area->setAlignment(Qt::AlignCenter);
    // Auto-fill is needed for the palette's Window colour to be painted behind the centred 96 px
    // icon.
    area->setAutoFillBackground(true);
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, kNearBlack);
    area->setPalette(palette);
    area->setPixmap(ui::materialIcon(icon, Qt::white, 96).pixmap(96, 96));
    return area;
}

QLabel* whiteText(const QString& text, int px, const QColor& colour = Qt::white) {
    auto* label = new QLabel(text);
    // Plain text keeps member text from being read as rich text; the colour is set through the
    // palette's WindowText role.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(px);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

qint64 countOf(const QJsonObject& post, const QString& key) {
    const QJsonValue value = post.value(key);
    // Counts arrive as JSON numbers (doubles) and are truncated to whole numbers. A missing key,
    // or a value of another type such as a string, counts as 0.
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

// The page of one post: the picture under the caption and numbers.
class PostPage : public QWidget {
public:
    explicit PostPage(QWidget* parent = nullptr) : QWidget(parent) {}
    void setParts(QWidget* picture, QWidget* band) {
        m_picture = picture;
        m_band = band;
        // Reparenting moves both widgets out of their temporary holder into this page, which then
        // owns them; place() sizes them at once.
        m_picture->setParent(this);
        m_band->setParent(this);
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        if (!m_picture) return;
        // The picture fills the page, and the band hugs the bottom at the height its wrapped
        // caption needs for the current width. When heightForWidth gives no positive height, the
        // band's size hint is used instead. For example, on a 400×800 page a band needing 150 px
        // goes at y 650. raise() keeps the band painted above the picture.
        m_picture->setGeometry(rect());
        const int h = m_band->heightForWidth(width());
        const int bandHeight = h > 0 ? h : m_band->sizeHint().height();
        m_band->setGeometry(0, height() - bandHeight, width(), bandHeight);
        m_band->raise();
    }
    QWidget* m_picture = nullptr;
    QWidget* m_band = nullptr;
};

} // namespace

PostsViewerScreen::PostsViewerScreen(QList<QJsonObject> posts_, int initialIndex, QWidget* parent)
    : QWidget(parent), posts(std::move(posts_)) {
    setObjectName(QStringLiteral("postsViewerScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#postsViewerScreen { background: black; }"));
    // Clamps the starting page into range. With 5 posts, 9 becomes 4 and -2 becomes 0; with no
    // posts it stays 0.
    _currentIndex = posts.isEmpty() ? 0 : std::clamp(initialIndex, 0, int(posts.size()) - 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new ui::PageAppBar(QStringLiteral("Posts"), this);
    bar->setColors(Qt::black, Qt::white);
    bar->setElevated(false);
    bar->showBackButton();
    // Bolds the bar's title only when the bar exposes a label named appBarTitle; otherwise the
    // title is left as it is.
    if (auto* title = bar->findChild<QLabel*>(QStringLiteral("appBarTitle"))) {
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
    }
    QToolButton* more = bar->addIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), QStringLiteral("moreButton"));
    // The sheet coroutine is started detached, because a click handler cannot await it.
    connect(more, &QToolButton::clicked, this, [this] { base::startDetached(_showPostOptions()); });
    root->addWidget(bar);

    _pageController = new ui::PageView(this);
    _pageController->setObjectName(QStringLiteral("postsPager"));
    _pageController->setOrientation(Qt::Vertical);
    _pageController->setSwipeEnabled(true);
    _pageController->setFocusPolicy(Qt::StrongFocus);
    // One empty page and one false m_built flag per post, so indexes in the pager, m_built and
    // posts always match.
    for (int i = 0; i < posts.size(); ++i) {
        _pageController->addPage(new PostPage);
        m_built.append(false);
    }
    root->addWidget(_pageController, 1);

    // The badge is a child of the pager but not part of any layout, so it floats over the pages
    // and _updateBadge has to place it by hand.
    m_badge = whiteText(QString(), 13);
    m_badge->setParent(_pageController);
    m_badge->setObjectName(QStringLiteral("positionBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(QStringLiteral("QLabel#positionBadge { background: rgba(0, 0, 0, 153); color: white;"
                                          " border-radius: 12px; padding: 4px 12px; font-weight: 600; }"));

    // Connected before the initial jump so that any pageChanged the jump emits is handled. The
    // direct calls after it cover the start whether or not the jump emits, and m_built keeps a
    // page from being built twice.
    connect(_pageController, &ui::PageView::pageChanged, this, [this](int index) {
        _currentIndex = index;
        _fillPagesNear(index);
        _updateBadge();
    });
    // The filter lets the badge follow the pager's right edge whenever the pager is resized.
    _pageController->installEventFilter(this);
    _pageController->jumpToPage(_currentIndex);
    _fillPagesNear(_currentIndex);
    _updateBadge();
    _pageController->setFocus();
}

PostsViewerScreen::~PostsViewerScreen() = default;

bool PostsViewerScreen::eventFilter(QObject* watched, QEvent* event) {
    // The event is never consumed here, so the pager still handles its own resize.
    if (watched == _pageController && event->type() == QEvent::Resize) _updateBadge();
    return QWidget::eventFilter(watched, event);
}

QString PostsViewerScreen::_formatDate(const QJsonValue& createdAt, const QDateTime& now) {
    if (createdAt.isUndefined() || createdAt.isNull()) return {};
    // Non-string values are read through their variant text before parsing.
    const QString text = createdAt.isString() ? createdAt.toString() : createdAt.toVariant().toString();
    const std::optional<QDateTime> time = base::json::parseIsoDateTime(text);
    if (!time) return {};
    const qint64 ms = time->msecsTo(now);
    // Elapsed time is cut by integer division. For example, 400 days gives "1y ago", 45 days gives
    // "1mo ago", exactly 30 days gives "30d ago" and 90 minutes gives "1h ago".
    const qint64 days = ms / 86'400'000;
    const qint64 hours = ms / 3'600'000;
    const qint64 minutes = ms / 60'000;
    if (days > 365) return QString::number(days / 365) + QStringLiteral("y ago");
    if (days > 30) return QString::number(days / 30) + QStringLiteral("mo ago");
    if (days >= 1) return QString::number(days) + QStringLiteral("d ago");
    if (hours >= 1) return QString::number(hours) + QStringLiteral("h ago");
    if (minutes >= 1) return QString::number(minutes) + QStringLiteral("m ago");
    return QStringLiteral("Just now");
}

// Pictures are loaded for the shown page and its neighbours only.
void PostsViewerScreen::_fillPagesNear(int index) {
    // Covers index-1 to index+1, clipped to the list. Index 0 builds pages 0 and 1; with no posts
    // the range is empty and nothing is built.
    for (int i = std::max(0, index - 1); i <= std::min(int(posts.size()) - 1, index + 1); ++i) {
        if (m_built[i]) continue;
        // The page is marked before it is built, so it is never built again.
        m_built[i] = true;
        auto* page = static_cast<PostPage*>(_pageController->page(i));
        // The view is only a temporary holder. Its named picture and band move into the page, and
        // deleting the holder afterwards leaves them alive because they are no longer its
        // children.
        QWidget* view = _buildPostView(posts[i]);
        page->setParts(view->findChild<QWidget*>(QStringLiteral("postPicture")),
                       view->findChild<QWidget*>(QStringLiteral("postInfo")));
        delete view;
        page->setProperty("postIndex", i);
    }
}

QWidget* PostsViewerScreen::_buildPostView(const QJsonObject& post) {
    auto* holder = new QWidget;
    auto* zoom = new ui::ZoomPanView(holder);
    zoom->setObjectName(QStringLiteral("postPicture"));
    const QJsonValue imageUrl = post.value(QStringLiteral("image_url"));
    // A missing, non-string or empty image_url shows the generic image icon instead of loading
    // anything.
    if (!imageUrl.isString() || imageUrl.toString().isEmpty()) {
        zoom->setContent(iconArea(QStringLiteral("image")));
    } else {
        auto* image = new ui::NetworkImage;
        image->setObjectName(QStringLiteral("postImage"));
        // Contain fit keeps the whole picture visible inside the page, with near-black around it.
        image->setFit(ui::NetworkImage::Fit::contain);
        image->setPlaceholderColor(kNearBlack);
        image->setFallbackIcon(QStringLiteral("broken_image"), Qt::white, kNearBlack, 96);
        image->setUrl(imageUrl.toString());
        zoom->setContent(image);
    }

    auto* band = new GradientBand(holder);
    band->setObjectName(QStringLiteral("postInfo"));
    auto* layout = new QVBoxLayout(band);
    // The 48 px top margin gives the gradient room to fade in above the text.
    layout->setContentsMargins(16, 48, 16, 20);
    layout->setSpacing(10);
    const QJsonValue caption = post.value(QStringLiteral("caption"));
    if (caption.isString() && !caption.toString().isEmpty()) {
        // The caption is capped at three lines; an absent or empty caption adds no label.
        auto* text = new ui::ElidedLabel(caption.toString(), 3);
        text->setObjectName(QStringLiteral("postCaption"));
        text->setTextFormat(Qt::PlainText);
        QFont font = text->font();
        font.setPixelSize(15);
        text->setFont(font);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        text->setPalette(palette);
        layout->addWidget(text);
    }
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(6);
    auto icon = [](const QString& name) {
        auto* label = new QLabel;
        label->setPixmap(ui::materialIcon(name, Qt::white, 22).pixmap(22, 22));
        return label;
    };
    numbers->addWidget(icon(QStringLiteral("favorite_border")));
    QLabel* likes = whiteText(QString::number(countOf(post, QStringLiteral("likes_count"))), 14);
    likes->setObjectName(QStringLiteral("likesCount"));
    numbers->addWidget(likes);
    numbers->addSpacing(16);
    numbers->addWidget(icon(QStringLiteral("chat_bubble_outline")));
    QLabel* comments = whiteText(QString::number(countOf(post, QStringLiteral("comments_count"))), 14);
    comments->setObjectName(QStringLiteral("commentsCount"));
    numbers->addWidget(comments);
    numbers->addStretch(1);
    // The age is drawn in grey and pushed to the right end by the stretch before it; a missing or
    // unreadable created_at gives an empty label.
    QLabel* age = whiteText(_formatDate(post.value(QStringLiteral("created_at"))), 13, QColor(0xBD, 0xBD, 0xBD));
    age->setObjectName(QStringLiteral("postAge"));
    numbers->addWidget(age);
    layout->addLayout(numbers);
    return holder;
}

void PostsViewerScreen::_updateBadge() {
    // Hidden when there are no posts. The text is 1-based, so the third of ten posts reads "3/10".
    m_badge->setVisible(!posts.isEmpty());
    m_badge->setText(QStringLiteral("%1/%2").arg(_currentIndex + 1).arg(posts.size()));
    m_badge->adjustSize();
    // Sits 16 px from the pager's top-right corner and is raised above the page widgets.
    m_badge->move(_pageController->width() - m_badge->width() - 16, 16);
    m_badge->raise();
}

QCoro::Task<void> PostsViewerScreen::_showPostOptions() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("postOptions"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 4, 0, 16);
    layout->setSpacing(0);
    auto* handle = new QWidget;
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("QWidget#dragHandle { background: #BDBDBD; border-radius: 2px; }"));
    handle->setAttribute(Qt::WA_StyledBackground, true);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    struct Entry {
        QString label;
        QString icon;
        QColor colour;
    };
    // The colour tints both the icon and the text; Report is red.
    for (const Entry& entry : {Entry{QStringLiteral("Share"), QStringLiteral("share"), QColor(0, 0, 0, 222)},
                               Entry{QStringLiteral("Copy Link"), QStringLiteral("link"), QColor(0, 0, 0, 222)},
                               Entry{QStringLiteral("Report"), QStringLiteral("report"), QColor(0xF4, 0x43, 0x36)}}) {
        auto* button = new QPushButton(ui::materialIcon(entry.icon, entry.colour, 24), entry.label);
        button->setObjectName(QStringLiteral("optionEntry"));
        button->setIconSize(QSize(24, 24));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(52);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 24px; border: none; font-size: 15px;"
                                             " color: %1; } QPushButton:hover { background: #F5F5F5; }")
                                  .arg(entry.colour.name()));
        // Every entry closes the sheet with the result true. The button itself is the connection's
        // context, so the connection ends when the button does.
        connect(button, &QPushButton::clicked, button, [button] { ui::closeDialog(button, true); });
        layout->addWidget(button);
    }
    co_await ui::showModalBottomSheet(this, panel);
}
