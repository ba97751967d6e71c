#pragma once
// An image carousel: one picture per page, each page as wide as the widget,
// pictures scaled to cover the whole area (cropped, never letterboxed).
// With auto-play on, a timer moves to the next page at a fixed interval with
// a forward slide; the last page is followed by the first again, so the
// carousel never runs backwards.
//
// A tick can be vetoed by a guard (for instance "only while this page is the
// topmost route"); a vetoed tick is skipped and the timer keeps running.
// While the carousel is hidden (its page covered or gone) or its window is
// minimised, the timer and a running slide stop; they resume when it shows
// again. Pictures are scaled once per size, not on every frame of a slide.
// The carousel itself takes no pointer input.

#include <QEasingCurve>
#include <QList>
#include <QPixmap>
#include <QPointer>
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
    // Whether auto-play is on (asked for), and whether its timer runs now
    // (only while the carousel is on screen).
    bool isAutoPlaying() const { return m_autoPlay; }
    bool isTimerRunning() const;
    int interval() const { return m_intervalMs; }
    int slideDuration() const { return m_slideMs; }
    QEasingCurve slideCurve() const { return m_curve; }

    // A tick is taken only when the guard returns true (no guard: always).
    void setTickGuard(std::function<bool()> guard) { m_guard = std::move(guard); }

    // A colour laid over every page (a shade that keeps texts readable),
    // applied once when the pages are scaled, not on every frame.
    void setShade(const QColor& color);
    // Pictures drawn over the pages, in order (a banner's texts and corners
    // while a slide runs, so that they need not be painted for every frame).
    struct Overlay {
        QPoint at;
        QPixmap pixmap;
    };
    void setOverlays(QList<Overlay> overlays);

    // The page shown (the page being slid to while a slide runs).
    int currentIndex() const { return m_index; }
    bool isSliding() const;

    // What the auto-play timer calls on each tick; public so that a test can
    // drive the carousel's clock itself.
    void tick();

signals:
    // A slide to `index` starts; slideFinished() follows when it settles.
    void pageChanged(int index);
    void slideFinished();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Page `index` scaled and cropped to cover the carousel's size.
    const QPixmap& cover(int index);
    // Starts or stops the timer as auto-play and visibility say.
    void updateRunning();

    QStringList m_paths;
    QList<QPixmap> m_pixmaps;
    QList<QPixmap> m_covers;  // m_pixmaps at the current size, made on first use
    QList<Overlay> m_overlays;
    QColor m_shade;
    bool m_autoPlay = false;
    int m_intervalMs = 0;
    QPointer<QWidget> m_window;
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
