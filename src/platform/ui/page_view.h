#pragma once
// Pages side by side (or one above the other), one shown at a time, moved by
// code with an animated slide (a page controller). Wheel or touchpad swipes
// along the paging direction may also move it when enabled, and so may the
// arrow and page keys while the view has focus (give it a focus policy).
//
//   auto* view = new ui::PageView;
//   view->addPage(first); view->addPage(second);
//   view->animateToPage(1, 300, QEasingCurve::OutCubic);

#include <QEasingCurve>
#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace ui {

class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(QWidget* parent = nullptr);

    // Appends a page; the view takes ownership.
    void addPage(QWidget* page);
    int count() const { return int(m_pages.size()); }
    QWidget* page(int index) const;

    // The page the view is on or moving to.
    int currentIndex() const { return m_target; }
    void animateToPage(int index, int durationMs, const QEasingCurve& curve);
    void jumpToPage(int index);
    // Whether a move between pages is under way.
    bool isMoving() const;

    // Whether wheel gestures along the paging direction (touchpads, and the
    // mouse wheel of a vertical view) and the arrow and page keys move
    // between pages.
    void setSwipeEnabled(bool enabled);
    // Horizontal (the default) or vertical paging.
    void setOrientation(Qt::Orientation orientation);
    Qt::Orientation orientation() const { return m_orientation; }

signals:
    // A move to another page started (by code or by a swipe).
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    std::vector<QWidget*> m_pages;
    qreal m_offset = 0;   // in pages
    int m_target = 0;
    bool m_swipeEnabled = false;
    Qt::Orientation m_orientation = Qt::Horizontal;
    int m_swipeAccumulated = 0;
    QVariantAnimation* m_animation;
};

} // namespace ui
