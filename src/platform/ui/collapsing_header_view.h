#pragma once
// One vertically scrolling page with a collapsing header and a pinned bar:
//
//   [ header      ]  expandedHeight high at the top, shrinking as the page
//                    scrolls until it is collapsedHeight high; then it stays
//   [ blocks ...  ]  scroll away under the header
//   [ pinned bar  ]  scrolls up to the collapsed header and stays under it
//   [ body        ]  the rest (e.g. the pages of the bar's tabs); at least as
//                    high as the view below the pinned bar, so the header can
//                    always collapse fully
//
// The header's background widget fills the header at every height; the
// toolbar row (collapsedHeight high, transparent) lies over its top and keeps
// e.g. a back button reachable. Once collapsed the header turns to the
// collapsed colour.

#include <QColor>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace ui {

class CollapsingHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit CollapsingHeaderView(QWidget* parent = nullptr);

    void setHeaderHeights(int expanded, int collapsed);
    // The header's background (owned by the view from now on).
    void setHeaderBackground(QWidget* background);
    // The colour the header turns to as it collapses (none: stays as drawn).
    void setCollapsedColor(const QColor& color);
    // A row over the top of the header for buttons.
    QHBoxLayout* toolbar() const { return m_toolbarLayout; }
    QWidget* toolbarWidget() const { return m_toolbar; }

    void addBlock(QWidget* block);
    void setPinnedBar(QWidget* bar);
    void setBody(QWidget* body);

    QScrollArea* scrollArea() const { return m_scroll; }
    int scrollOffset() const;
    void setScrollOffset(int offset);
    // The header's current height, from expanded down to collapsed.
    int headerHeight() const;
    bool isCollapsed() const { return headerHeight() <= m_collapsed; }
    // Whether the bar has reached the header and stays there.
    bool isBarPinned() const;
    QWidget* header() const { return m_header; }
    QWidget* pinnedBar() const { return m_bar; }

signals:
    void headerHeightChanged(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    int barTop() const;  // where the bar lies in the content

    int m_expanded = 250;
    int m_collapsed = 56;
    QColor m_collapsedColor;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
    QWidget* m_headerSpace;
    QWidget* m_barSpace;
    QWidget* m_header;
    QPointer<QWidget> m_background;
    QWidget* m_shade;
    QWidget* m_toolbar;
    QHBoxLayout* m_toolbarLayout;
    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_body;
    int m_blocks = 0;
    int m_lastHeight = -1;
};

} // namespace ui
