#pragma once
// Transient message bars ("snack bars"): a short message at the bottom of a
// window, shown for a while and then hidden. Bars belong to the top-level
// window, not to the page that asked for them, so a bar stays visible when the
// route below it is replaced or popped. Bars queue: each is shown after the
// previous one is hidden.

#include "platform/ui/colors.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <optional>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace ui {

struct MessageBarAction {
    QString label;
    std::function<void()> onPressed;
    QColor textColor = Qt::white;
};

struct MessageBarSpec {
    QString text;
    QColor background;               // invalid: the default dark grey
    int durationMs = 4000;           // the toolkit's default duration
    QIcon icon;                      // optional leading icon
    bool floating = false;           // floating bars keep a margin around them
    std::optional<MessageBarAction> action;
    bool spinner = false;            // a small white spinner before the text
};

class MessageBarHost : public QObject {
    Q_OBJECT
public:
    // The host of the window that contains `widget` (created on first use).
    static MessageBarHost* of(QWidget* widget);

    void show(MessageBarSpec spec);
    void hideCurrent();
    // Hides the current bar and drops every queued one.
    void clear();

    // What is on screen now (empty when no bar is shown); for tests and
    // accessibility.
    QString currentText() const;
    QWidget* currentBar() const { return m_bar; }
    int queued() const { return int(m_queue.size()); }

signals:
    void barShown(const QString& text);
    void barHidden(const QString& text);

private:
    explicit MessageBarHost(QWidget* window);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showNext();
    void place();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_bar;
    QString m_text;
    bool m_floating = false;
    QTimer* m_timer;
    std::deque<MessageBarSpec> m_queue;
};

// Shorthands with the system's colours: red error, green success, orange warning.
void showMessageBar(QWidget* anyWidgetInWindow, const QString& text, const QColor& background = {},
                    int durationMs = 4000);
void showErrorBar(QWidget* anyWidgetInWindow, const QString& text, int durationMs = 4000);
void showSuccessBar(QWidget* anyWidgetInWindow, const QString& text, int durationMs = 4000);
void showWarningBar(QWidget* anyWidgetInWindow, const QString& text, int durationMs = 4000);

} // namespace ui
