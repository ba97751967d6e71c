#pragma once
// An app bar laid over the top of a scroll area that collapses as the page
// scrolls: `expanded` pixels high at the top of the page, shrinking with the
// scroll to `collapsed` pixels, where it stays (it is pinned). A floating bar
// also grows back as soon as the page is scrolled back up, wherever the page
// is, up to its full height, and shrinks again as it is scrolled down.
//
// The page reserves the bar's room with `spacer()` as its first widget, so
// at the top of the page nothing lies under the bar. The bar's content goes
// into `toolbar()` (the top `collapsed` pixels, e.g. a title and buttons);
// `extentChanged` lets the owner scale e.g. a large title with the height.

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace ui {

class CollapsingAppBar : public QWidget {
    Q_OBJECT
public:
    CollapsingAppBar(QScrollArea* scroll, int expanded, int collapsed, bool floating = false);

    // A blank widget `expanded` high for the top of the page.
    QWidget* spacer();
    QHBoxLayout* toolbar() const { return m_toolbar; }

    int extent() const { return m_extent; }
    int expandedHeight() const { return m_expanded; }
    int collapsedHeight() const { return m_collapsed; }
    // 0 when fully expanded, 1 when collapsed.
    double collapse() const;

signals:
    void extentChanged(int extent);
    // The bar's width or height changed (the view was resized or it moved).
    void resized();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(int scrollValue);
    void setExtent(int extent);
    void place();

    QPointer<QScrollArea> m_scroll;
    int m_expanded;
    int m_collapsed;
    bool m_floating;
    int m_extent;
    int m_lastScroll = 0;
    QHBoxLayout* m_toolbar;
};

} // namespace ui
