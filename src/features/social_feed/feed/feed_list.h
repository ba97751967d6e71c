#pragma once
// The feed's scrolling content: a header (the stories strip), one card per
// post and, while more pages may come, a progress row. Cards are made only
// for posts in or near the visible part of the list; a card scrolled far out
// of view is dropped and made again when it comes back. A card belongs to
// its post: it stays when other posts are put before it.

#include "features/social_feed/data/post_model.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class PostCard;
class QScrollArea;

class FeedList : public QWidget {
    Q_OBJECT
public:
    using CardFactory = std::function<PostCard*(const PostModel& post, QWidget* parent)>;
    static constexpr int kGap = 8;

    // Lives as `area`'s widget (the area keeps it as wide as its viewport).
    FeedList(QScrollArea* area, CardFactory factory);

    // The header above the posts (owned by the list from now on; the old one is deleted).
    void setHeader(QWidget* header);
    QWidget* header() const { return m_header; }
    void setPosts(const QList<PostModel>& posts);
    void setShowsProgressRow(bool shows);
    bool showsProgressRow() const { return m_showsProgress; }

    // The card of a post when it is built.
    PostCard* cardFor(const QString& postId) const { return m_cards.value(postId); }
    int builtCards() const { return int(m_cards.size()); }
    QWidget* progressRow() const { return m_footer; }
    // Lays everything out now (also builds and drops cards for the view).
    void relayout();

    QSize sizeHint() const override { return {400, m_height}; }
    QSize minimumSizeHint() const override { return {200, m_height}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRelayout();
    int estimate(int cardWidth) const;
    void placeAll();
    bool updateBuiltCards();

    QScrollArea* m_area;
    CardFactory m_factory;
    QWidget* m_header = nullptr;
    QWidget* m_footer;
    QList<PostModel> m_posts;
    QHash<QString, PostCard*> m_cards;
    QHash<QString, int> m_knownHeights;
    QList<int> m_tops;
    bool m_showsProgress = false;
    bool m_relayoutPending = false;
    bool m_inRelayout = false;
    int m_height = 0;
};
