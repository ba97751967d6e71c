#pragma once
// A soft drop shadow under a widget, drawn from an image made once per size.
//
// QGraphicsDropShadowEffect renders its widget offscreen and blurs it again
// on every repaint, which under an animation (a carousel sliding) costs a
// frame's worth of work each frame. This shadow is a sibling placed under
// the target that follows its geometry and visibility and paints a cached
// image of a blurred rounded rectangle; the target paints over the middle.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace ui {

class CachedShadow : public QWidget {
    Q_OBJECT
public:
    // A shadow of `target`'s rounded rectangle (corner `radius`), blurred by
    // `blur` as QGraphicsDropShadowEffect's blur radius, `dy` lower, in `color`.
    // Deleted with the target.
    CachedShadow(QWidget* target, qreal radius, qreal blur, qreal dy, const QColor& color);

    // How many times the image was made (tests).
    int renders() const { return m_renders; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    int margin() const;

    QPointer<QWidget> m_target;
    qreal m_radius;
    qreal m_blur;
    qreal m_dy;
    QColor m_color;
    QImage m_image;
    int m_renders = 0;
};

} // namespace ui
