/*
 * Implements the pull gesture with an application-wide event filter. A left press inside the
 * viewport starts tracking, and a mostly downward drag while the content is at its top becomes a
 * pull. Smooth wheel scrolling on the viewport pulls in the same way. setDistance clamps the pull,
 * fills the arc and places the disc; release either starts a refresh or springs the distance back
 * to zero. The refresh coroutine keeps m_refreshing set for the action's whole run, with the arc
 * spinning and the disc parked at its resting place. A 250 ms single-shot timer ends wheel pulls
 * that never get a ScrollEnd phase.
 */
#include "platform/ui/pull_to_refresh.h"

#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/progress_indicator.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoroSignal>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace ui {

namespace {
// A press must move this far down before it counts as a pull.
constexpr int kSlop = 8;
// The content follows the pointer at half speed, up to this far.
constexpr int kMaxDistance = PullToRefresh::kTriggerDistance * 3 / 2;
// Diameter of the white disc; the indicator widget is 8 pixels larger, leaving a 4-pixel margin
// around the disc.
constexpr int kDiscSize = 40;

// Widgets whose own dragging (text selection, sliders) a pull must not take over.
bool ownsDrags(const QWidget* w) {
    // Walks up from the pressed widget and stops at the first PullToRefresh, so editors that
    // merely contain the scroll area do not count, while a child of a text edit's viewport does.
    for (; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
            qobject_cast<const QAbstractSpinBox*>(w))
            return true;
        if (qobject_cast<const PullToRefresh*>(w)) return false;
    }
    return false;
}

// A wheel event from a touchpad (or another smooth scroller), as opposed to
// the notches of a mouse wheel.
bool isSmoothScroll(const QWheelEvent* e) {
    // Mouse-wheel notches come in steps of 120, so a step such as 40 marks a smooth device, as do
    // a scroll phase or a pixel delta.
    return e->phase() != Qt::NoScrollPhase || !e->pixelDelta().isNull() || e->angleDelta().y() % 120 != 0;
}
} // namespace

// The white disc that slides in from the top with the progress arc.
class PullToRefresh::Indicator : public QWidget {
public:
    // Mouse presses pass through the disc to the content beneath it.
    explicit Indicator(QWidget* parent) : QWidget(parent), m_arc(new CircularProgressIndicator(this, 24)) {
        setObjectName(QStringLiteral("refreshIndicator"));
        setFixedSize(kDiscSize + 8, kDiscSize + 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_arc->setStrokeWidth(2.5);
        // Centres the 24-pixel arc in the 48-pixel widget: (48 - 24) / 2 = 12.
        m_arc->move((width() - 24) / 2, (height() - 24) / 2);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, 70));
        setGraphicsEffect(shadow);
        hide();
    }
    CircularProgressIndicator* arc() const { return m_arc; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(4, 4, kDiscSize, kDiscSize));
    }

private:
    CircularProgressIndicator* m_arc;
};

PullToRefresh::PullToRefresh(QWidget* parent)
    : QScrollArea(parent), m_wheelEnd(new QTimer(this)), m_indicator(new Indicator(this)) {
    setObjectName(QStringLiteral("pullToRefresh"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_wheelEnd->setSingleShot(true);
    m_wheelEnd->setInterval(250);
    // Ends a wheel pull when no wheel event has arrived for 250 ms.
    connect(m_wheelEnd, &QTimer::timeout, this, [this] {
        if (m_wheelPulling) release();
    });
    // Both signals start a refresh, so F5 still works when another shortcut in the window uses the
    // same key.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { startRefresh(); });
    connect(shortcut, &QShortcut::activatedAmbiguously, this, [this] { startRefresh(); });
    // Mouse events go to the child under the pointer, not to the scroll area, so only an
    // application-wide filter sees them; the destructor removes it.
    qApp->installEventFilter(this);
}

PullToRefresh::~PullToRefresh() { qApp->removeEventFilter(this); }

QWidget* PullToRefresh::indicator() const { return m_indicator; }

void PullToRefresh::setOnRefresh(Action action) { m_action = std::move(action); }

void PullToRefresh::startRefresh() {
    if (!isVisible() || m_refreshing) return;
    // Runs detached, so nothing waits for it; refresh() itself guards against a second run.
    base::startDetached(refresh());
}

QCoro::Task<void> PullToRefresh::refresh() {
    if (m_refreshing) {
        // A second caller starts nothing and resumes when the running refresh emits its finish.
        co_await qCoro(this, &PullToRefresh::refreshFinished);
        co_return;
    }
    // The area may be destroyed while the action is awaited; members are touched after resuming
    // only if it still exists.
    QPointer<PullToRefresh> self(this);
    m_refreshing = true;
    m_distance = kTriggerDistance;
    m_indicator->arc()->setValue(std::nullopt);
    m_indicator->show();
    m_indicator->raise();
    placeIndicator();
    emit refreshStarted();
    if (m_action) {
        // The copy keeps the callable alive even if setOnRefresh replaces m_action during the
        // await.
        Action action = m_action;
        // Errors are only printed, so the spinner still stops and refreshFinished is still
        // emitted.
        try {
            co_await action();
        } catch (const std::exception& e) {
            base::consolePrint(QStringLiteral("❌ ") + base::errorText(e));
        } catch (...) {
            base::consolePrint(QStringLiteral("❌ unknown error"));
        }
    }
    if (!self) co_return;
    m_refreshing = false;
    // Runs after m_refreshing is cleared, so the arc is reset and the disc hidden.
    setDistance(0);
    emit refreshFinished();
}

bool PullToRefresh::atTop() const {
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

void PullToRefresh::setDistance(int distance) {
    // kMaxDistance is 80 * 3 / 2 = 120. While idle, the arc shows distance / 80 capped at 1: 40
    // gives 0.5, and 100 gives 1. During a refresh the arc keeps spinning and its visibility is
    // left alone.
    m_distance = std::clamp(distance, 0, kMaxDistance);
    if (!m_refreshing) {
        m_indicator->arc()->setValue(std::min(1.0, qreal(m_distance) / kTriggerDistance));
        m_indicator->setVisible(m_distance > 0);
    }
    m_indicator->raise();
    placeIndicator();
}

void PullToRefresh::placeIndicator() {
    const QRect area = viewport()->geometry();
    const int shown = m_refreshing ? kTriggerDistance : m_distance;
    // The disc slides from above the top edge down to a resting place.
    const int y = area.top() - m_indicator->height() + std::min(shown, kTriggerDistance) * (m_indicator->height() + 16) /
                                                           kTriggerDistance;
    m_indicator->move(area.left() + (area.width() - m_indicator->width()) / 2, y);
}

void PullToRefresh::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeIndicator();
}

void PullToRefresh::release() {
    // Read before the state is reset; below the trigger the disc slides back and hides.
    const bool trigger = m_distance >= kTriggerDistance;
    m_pulling = false;
    m_wheelPulling = false;
    m_tracking = false;
    m_wheelEnd->stop();
    if (trigger) startRefresh();
    else setDistance(0);
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event) {
    // The synthetic release sent to the pressed widget passes through this filter too; without the
    // guard it would end the pull.
    if (m_sendingAway) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || !target->isWidgetType()) break;
        // Once tracking, moves and releases are taken from any widget, not only the viewport's.
        if (!m_tracking && (target != viewport() && !viewport()->isAncestorOf(target))) break;
        return handleMouse(target, event);
    }
    case QEvent::Wheel:
        if (watched == viewport()) return handleWheel(event);
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

bool PullToRefresh::handleMouse(QWidget* target, QEvent* event) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint at = e->globalPosition().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        // Presses are never eaten, so the content still gets its clicks.
        if (e->button() != Qt::LeftButton || m_refreshing || ownsDrags(target)) return false;
        m_tracking = true;
        m_pulling = false;
        m_pressAt = at;
        m_pressed = target;
        return false;
    }
    if (!m_tracking) return false;
    if (event->type() == QEvent::MouseMove) {
        if (!(e->buttons() & Qt::LeftButton)) {
            m_tracking = false;
            return false;
        }
        const QPoint moved = at - m_pressAt;
        if (!m_pulling) {
            // A pull starts only at the top, after at least 8 pixels down, and when the drag is
            // more down than sideways: (5, 10) starts one, (12, 10) does not.
            if (!atTop() || moved.y() < kSlop || std::abs(moved.x()) > moved.y()) return false;
            m_pulling = true;
            // The pressed widget lets go without reacting (a release outside it).
            if (m_pressed) {
                // A release far outside the widget makes it let go without acting, so a pressed
                // button does not click.
                QMouseEvent away(QEvent::MouseButtonRelease, QPointF(-10000, -10000), QPointF(-10000, -10000),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                m_sendingAway = true;
                QCoreApplication::sendEvent(m_pressed, &away);
                m_sendingAway = false;
            }
        }
        // Dragging 168 pixels down gives (168 - 8) / 2 = 80, the trigger distance.
        setDistance((moved.y() - kSlop) / 2);
        return true;
    }
    // Release.
    if (e->button() != Qt::LeftButton) return m_pulling;
    const bool wasPulling = m_pulling;
    if (wasPulling) release();
    m_tracking = false;
    return wasPulling;
}

bool PullToRefresh::handleWheel(QEvent* event) {
    auto* e = static_cast<QWheelEvent*>(event);
    if (m_refreshing || !isSmoothScroll(e)) return false;
    // A notch-free angle delta is halved to stand in for pixels.
    const int dy = e->pixelDelta().isNull() ? e->angleDelta().y() / 2 : e->pixelDelta().y();
    if (!m_wheelPulling) {
        // Scrolling up at the top starts a pull. Momentum or end events never start one, so a
        // flick that coasts to the top does not pull.
        if (!atTop() || dy <= 0 || e->phase() == Qt::ScrollEnd || e->phase() == Qt::ScrollMomentum) return false;
        m_wheelPulling = true;
    }
    if (e->phase() == Qt::ScrollEnd) {
        release();
        return true;
    }
    // A 40-pixel scroll adds 20 to the distance.
    setDistance(m_distance + dy / 2);
    if (m_distance == 0) {
        // Scrolling back to zero returns the wheel to normal scrolling.
        m_wheelPulling = false;
        m_wheelEnd->stop();
        return false;
    }
    // Restarted on each event, so release comes 250 ms after the last one if no ScrollEnd arrives.
    m_wheelEnd->start();
    return true;
}

} // namespace ui
