#pragma once
// An image carousel: one picture per page, each page as wide as the widget,
// pictures scaled to cover the whole area (cropped, never letterboxed).
// With auto-play on, a timer moves to the next page at a fixed interval with
// a forward slide; the last page is followed by the first again, so the
// carousel never runs backwards.
//
// A tick can be vetoed by a guard (for instance "only while this page is the
// topmost route"); a vetoed tick is skipped and the timer keeps running.
// The carousel itself takes no pointer input.

#include <QEasingCurve>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>

class QTimer;
class QVariantAnimation;

namespace ui {

class Carousel : public QWidget {
    Q_OBJECT
public:
    explicit Carousel(QWidget* parent = nullptr);
    ~Carousel() override;

    // Image files or resources (":/..."), in page order; shows the first.
    void setImages(const QStringList& paths);
    const QStringList& images() const { return m_paths; }

    // Starts moving every `intervalMs`, each move a slide of `slideMs` on `curve`.
    void startAutoPlay(int intervalMs, int slideMs, const QEasingCurve& curve);
    void stopAutoPlay();
    bool isAutoPlaying() const;
    int interval() const;
    int slideDuration() const { return m_slideMs; }
    QEasingCurve slideCurve() const { return m_curve; }

    // A tick is taken only when the guard returns true (no guard: always).
    void setTickGuard(std::function<bool()> guard) { m_guard = std::move(guard); }

    // The page shown (the page being slid to while a slide runs).
    int currentIndex() const { return m_index; }
    bool isSliding() const;

    // What the auto-play timer calls on each tick; public so that a test can
    // drive the carousel's clock itself.
    void tick();

signals:
    void pageChanged(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawCover(class QPainter& p, const QPixmap& pixmap, const QRect& target) const;

    QStringList m_paths;
    QList<QPixmap> m_pixmaps;
    int m_index = 0;
    int m_from = 0;
    qreal m_progress = 1.0;  // 1: settled on m_index
    int m_slideMs = 300;
    QEasingCurve m_curve{QEasingCurve::OutCubic};
    QTimer* m_timer;
    QVariantAnimation* m_slide;
    std::function<bool()> m_guard;
};

} // namespace ui
