/*
 * Shows queued message bars over the bottom of a top-level window, one at a time.
 * MessageBarHost::of finds or makes the single host stored on the window. show queues a spec and,
 * when no bar is up, showNext builds the bar widget, places it and starts the single-shot timer,
 * whose timeout calls hideCurrent. hideCurrent deletes the bar and schedules showNext for the next
 * event-loop turn, so the queue drains in order. An event filter on the window places the bar
 * again when the window resizes, gains a child or asks for layout.
 */
#include "platform/ui/message_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace ui {
namespace {
constexpr int kMargin = 8;
const char* kHostProperty = "_ui_message_bar_host";
} // namespace

// The host is a child of the window, so it goes with it; the filter on the window drives place().
MessageBarHost::MessageBarHost(QWidget* window) : QObject(window), m_window(window), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &MessageBarHost::hideCurrent);
    window->installEventFilter(this);
}

MessageBarHost* MessageBarHost::of(QWidget* widget) {
    if (!widget) return nullptr;
    QWidget* window = widget->window();
    auto* host = window->property(kHostProperty).value<MessageBarHost*>();
    // One host per window: its pointer is kept in a dynamic property of the window and made only
    // on first use.
    if (!host) {
        host = new MessageBarHost(window);
        window->setProperty(kHostProperty, QVariant::fromValue(host));
    }
    return host;
}

void MessageBarHost::show(MessageBarSpec spec) {
    m_queue.push_back(std::move(spec));
    // While a bar is up the spec only waits; hideCurrent starts the next one.
    if (!m_bar) showNext();
}

void MessageBarHost::showNext() {
    if (m_queue.empty() || !m_window) return;
    MessageBarSpec spec = std::move(m_queue.front());
    m_queue.pop_front();

    auto* bar = new QWidget(m_window);
    bar->setObjectName(QStringLiteral("messageBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    // An invalid background falls back to dark grey; floating bars get 4px rounded corners, docked
    // ones square corners.
    const QColor bg = spec.background.isValid() ? spec.background : QColor(0x32, 0x32, 0x32);
    bar->setStyleSheet(QStringLiteral("#messageBar { background: %1; border-radius: %2px; }"
                                      "#messageBar QLabel { color: white; font-size: 14px; background: transparent; }")
                           .arg(bg.name(QColor::HexArgb))
                           .arg(spec.floating ? 4 : 0));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 8, 12);
    if (!spec.icon.isNull()) {
        auto* icon = new QLabel(bar);
        icon->setPixmap(spec.icon.pixmap(20, 20));
        row->addWidget(icon);
    }
    auto* label = new QLabel(spec.text, bar);
    label->setObjectName(QStringLiteral("messageBarText"));
    label->setTextFormat(Qt::PlainText);  // messages carry error texts from outside
    label->setWordWrap(true);
    row->addWidget(label, 1);
    if (spec.action) {
        auto* button = new QPushButton(spec.action->label, bar);
        button->setObjectName(QStringLiteral("messageBarAction"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " font-weight: 600; padding: 4px 8px; }")
                                  .arg(spec.action->textColor.name()));
        // Copied out of the spec so the slot keeps the callback. The bar is hidden before the
        // callback runs, so a bar shown from the callback appears at once.
        auto onPressed = spec.action->onPressed;
        connect(button, &QPushButton::clicked, this, [this, onPressed] {
            hideCurrent();
            if (onPressed) onPressed();
        });
        row->addWidget(button);
    }
    m_bar = bar;
    m_text = spec.text;
    m_floating = spec.floating;
    place();
    bar->show();
    bar->raise();
    // A zero or negative duration becomes 1 ms, so the bar still hides on its own.
    m_timer->start(std::max(1, spec.durationMs));
    emit barShown(m_text);
}

void MessageBarHost::hideCurrent() {
    m_timer->stop();
    if (!m_bar) return;
    // Copied before clearing so barHidden can report what was shown.
    const QString text = m_text;
    m_bar->hide();
    // deleteLater rather than delete, because hideCurrent also runs from a click on the bar's own
    // action button.
    m_bar->deleteLater();
    m_bar = nullptr;
    m_text.clear();
    emit barHidden(text);
    // The next queued bar follows on the next turn of the event loop.
    QTimer::singleShot(0, this, [this] { if (!m_bar) showNext(); });
}

void MessageBarHost::clear() {
    m_queue.clear();
    hideCurrent();
}

QString MessageBarHost::currentText() const { return m_bar ? m_text : QString(); }

void MessageBarHost::place() {
    if (!m_bar || !m_window) return;
    // Floating bars are at most 640 wide, keep 8px around them and are centred; e.g. a 1000x700
    // window gives a bar 640 wide at x 180, its bottom 8px above the window's. Docked bars take
    // the full width, flush with the bottom. Neither is ever narrower than 100.
    const int margin = m_floating ? kMargin : 0;
    const int width = m_floating ? std::min(m_window->width() - 2 * margin, 640) : m_window->width();
    m_bar->setFixedWidth(std::max(width, 100));
    m_bar->adjustSize();
    const int x = m_floating ? (m_window->width() - m_bar->width()) / 2 : 0;
    m_bar->move(x, m_window->height() - m_bar->height() - margin);
    m_bar->raise();
}

bool MessageBarHost::eventFilter(QObject* watched, QEvent* event) {
    // Placing is deferred to the next event-loop turn, so it runs after the window has handled the
    // event; the filter never consumes the event.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded ||
                                event->type() == QEvent::LayoutRequest)) {
        // Keep the bar on top of pages pushed after it was shown.
        QTimer::singleShot(0, this, [this] { place(); });
    }
    return QObject::eventFilter(watched, event);
}

void showMessageBar(QWidget* w, const QString& text, const QColor& background, int durationMs) {
    // Plain bars: docked, with no icon and no action; a null widget shows nothing.
    if (auto* host = MessageBarHost::of(w)) host->show({text, background, durationMs, {}, false, std::nullopt});
}
void showErrorBar(QWidget* w, const QString& text, int durationMs) {
    showMessageBar(w, text, Colors::red(), durationMs);
}
void showSuccessBar(QWidget* w, const QString& text, int durationMs) {
    showMessageBar(w, text, Colors::green(), durationMs);
}
void showWarningBar(QWidget* w, const QString& text, int durationMs) {
    showMessageBar(w, text, Colors::orange(), durationMs);
}

} // namespace ui
