#pragma once
// A view that lets the user zoom into and pan around one content widget
// (typically a picture): Ctrl + wheel or a touchpad pinch zooms around the
// pointer, dragging pans while zoomed in, a double click returns to the
// whole view. Plain wheel turns are left to the parent (a pager, a scroll
// area). The content fills the view at scale 1 and is never moved so far
// that the view shows space beside it.
//
//   auto* zoom = new ui::ZoomPanView(page);
//   zoom->setContent(new ui::NetworkImage);

#include <QPointF>
#include <QWidget>

namespace ui {

class ZoomPanView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 1.0;
    static constexpr qreal kMaxScale = 4.0;

    explicit ZoomPanView(QWidget* parent = nullptr);

    // The widget shown; the view takes ownership (a previous one is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    qreal scale() const { return m_scale; }
    // The content's top-left corner in view coordinates.
    QPointF offset() const { return m_offset; }
    // Zooms to `scale` (clamped) keeping the content point under `focus` in place.
    void zoomTo(qreal scale, const QPointF& focus);
    // Back to the whole content.
    void reset();

signals:
    void scaleChanged(qreal scale);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void clampAndPlace();

    QWidget* m_content = nullptr;
    qreal m_scale = 1.0;
    QPointF m_offset;
    bool m_dragging = false;
    QPointF m_dragStart;
    QPointF m_offsetAtDragStart;
};

} // namespace ui
