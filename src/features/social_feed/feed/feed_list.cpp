/*
 * Lays out post cards in a scroll area as a column as tall as all posts stacked, while only cards
 * near the view exist as widgets. relayout alternates placeAll, which gives every post a top from
 * measured or estimated heights, with updateBuiltCards, which creates and deletes cards around the
 * view. Scrolling, viewport resizes and card layout requests are merged into one deferred
 * relayout. Measured heights are remembered per post id.
 */
#include "features/social_feed/feed/feed_list.h"

#include "features/social_feed/feed/post_card.h"
#include "platform/ui/progress_indicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

namespace {
constexpr int kProgressRowHeight = 64;
}

FeedList::FeedList(QScrollArea* area, CardFactory factory) : QWidget(area), m_area(area), m_factory(std::move(factory)) {
    setObjectName(QStringLiteral("feedList"));
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("progressRow"));
    auto* footerLayout = new QHBoxLayout(m_footer);
    footerLayout->addWidget(new ui::CircularProgressIndicator(m_footer, 32), 0, Qt::AlignCenter);
    m_footer->hide();
    connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleRelayout(); });
    area->viewport()->installEventFilter(this);
}

void FeedList::setHeader(QWidget* header) {
    if (m_header == header) return;
    delete m_header;
    m_header = header;
    if (m_header) {
        m_header->setParent(this);
        m_header->show();
    }
    relayout();
}

// Cards of posts still present are updated in place. Cards whose ids vanished are hidden at once,
// so they stop painting before their deferred deletion.
void FeedList::setPosts(const QList<PostModel>& posts) {
    m_posts = posts;
    QSet<QString> present;
    for (const PostModel& post : m_posts) {
        present.insert(post.postId);
        if (PostCard* card = m_cards.value(post.postId)) card->setPost(post);
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (!present.contains(it.key())) {
            it.value()->deleteLater();
            it.value()->hide();
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    relayout();
}

void FeedList::setShowsProgressRow(bool shows) {
    m_showsProgress = shows;
    relayout();
}

// This is the guessed height of a never-measured card; a 600-wide card gives 790.
int FeedList::estimate(int cardWidth) const { return cardWidth + 190; }

bool FeedList::eventFilter(QObject* watched, QEvent* event) {
    // A card's layout request means its height may have changed, so every top below it must be
    // recomputed.
    if (event->type() == QEvent::LayoutRequest && qobject_cast<PostCard*>(watched)) scheduleRelayout();
    if (watched == m_area->viewport() && event->type() == QEvent::Resize) scheduleRelayout();
    return QWidget::eventFilter(watched, event);
}

void FeedList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleRelayout();
}

void FeedList::scheduleRelayout() {
    if (m_relayoutPending) return;
    m_relayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        m_relayoutPending = false;
        relayout();
    });
}

void FeedList::placeAll() {
    const int width = std::max(1, m_area->viewport()->width());
    const int cardWidth = std::min(width, PostCard::kMaxWidth);
    const int left = (width - cardWidth) / 2;
    int y = 0;
    if (m_header) {
        const int h = m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
        m_header->setGeometry(0, 0, width, h);
        y += h;
    }
    m_tops.clear();
    for (const PostModel& post : m_posts) {
        m_tops.append(y);
        int h;
        if (PostCard* card = m_cards.value(post.postId)) {
            h = card->heightForWidth(cardWidth);
            card->setGeometry(left, y, cardWidth, h);
            m_knownHeights.insert(post.postId, h);
        } else {
            h = m_knownHeights.value(post.postId, estimate(cardWidth));
        }
        y += h + kGap;
    }
    m_footer->setVisible(m_showsProgress);
    if (m_showsProgress) {
        m_footer->setGeometry(0, y, width, kProgressRowHeight);
        y += kProgressRowHeight;
    }
    // The minimum height is touched only when the total changes. Otherwise each resize would
    // schedule another relayout without end.
    if (y != m_height) {
        m_height = y;
        setMinimumHeight(y);
        updateGeometry();
    }
}

bool FeedList::updateBuiltCards() {
    const int viewTop = m_area->verticalScrollBar()->value();
    const int viewHeight = std::max(1, m_area->viewport()->height());
    // Build within one screen around the view, drop beyond three.
    const int buildFrom = viewTop - viewHeight, buildTo = viewTop + 2 * viewHeight;
    const int keepFrom = viewTop - 3 * viewHeight, keepTo = viewTop + 4 * viewHeight;
    const int width = std::max(1, m_area->viewport()->width());
    const int cardWidth = std::min(width, PostCard::kMaxWidth);
    bool changed = false;
    for (int i = 0; i < m_posts.size(); ++i) {
        const PostModel& post = m_posts.at(i);
        const int top = m_tops.value(i);
        const int bottom = top + m_knownHeights.value(post.postId, estimate(cardWidth));
        PostCard* card = m_cards.value(post.postId);
        if (!card && bottom >= buildFrom && top <= buildTo) {
            card = m_factory(post, this);
            card->installEventFilter(this);
            card->show();
            m_cards.insert(post.postId, card);
            changed = true;
        } else if (card && (bottom < keepFrom || top > keepTo)) {
            m_cards.remove(post.postId);
            card->hide();
            card->deleteLater();
            changed = true;
        }
    }
    return changed;
}

void FeedList::relayout() {
    // Blocks re-entry while widgets are being resized and rebuilt.
    if (m_inRelayout) return;
    m_inRelayout = true;
    placeAll();
    // Building or dropping cards swaps estimates for measured heights and shifts tops, so placing
    // repeats at most four more times. Anything still unsettled waits for the next scheduled
    // relayout.
    for (int pass = 0; pass < 4 && updateBuiltCards(); ++pass) placeAll();
    m_inRelayout = false;
}
