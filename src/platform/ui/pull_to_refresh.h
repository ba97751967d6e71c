#pragma once
// A scroll area with a refresh gesture: dragging the content down past its
// top (with the mouse, from anywhere in the content, or with two fingers on
// a touchpad) shows a circular indicator that fills as the pull grows; letting
// go beyond the trigger distance runs the refresh action, and the indicator
// spins until the action ends. F5 does the same while the area is shown.
//
//   auto* area = new ui::PullToRefresh(page);
//   area->setWidget(list);
//   area->setOnRefresh([this]() -> QCoro::Task<void> { co_await _loadPosts(); });
//
// A refresh that is asked for while one runs waits for the running one and
// starts none of its own. Notched mouse wheels only scroll; they never pull.

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>

class QTimer;

namespace ui {

class CircularProgressIndicator;

class PullToRefresh : public QScrollArea {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;
    static constexpr int kTriggerDistance = 80;

    explicit PullToRefresh(QWidget* parent = nullptr);
    ~PullToRefresh() override;

    void setOnRefresh(Action action);
    // Runs the action with the indicator spinning; completes when it has
    // ended. While a refresh runs, completes when that one ends.
    QCoro::Task<void> refresh();
    bool isRefreshing() const { return m_refreshing; }
    // How far the content is pulled right now (0 when not pulled).
    int pullDistance() const { return m_distance; }
    // The indicator, for tests and screenshots.
    QWidget* indicator() const;

signals:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool handleMouse(QWidget* target, QEvent* event);
    bool handleWheel(QEvent* event);
    bool atTop() const;
    void setDistance(int distance);
    void release();
    void placeIndicator();
    void startRefresh();

    Action m_action;
    bool m_refreshing = false;
    int m_distance = 0;
    // Mouse drag.
    bool m_tracking = false;
    bool m_pulling = false;
    QPoint m_pressAt;
    QPointer<QWidget> m_pressed;
    bool m_sendingAway = false;
    // Touchpad scrolling past the top.
    bool m_wheelPulling = false;
    QTimer* m_wheelEnd;
    class Indicator;
    Indicator* m_indicator;
};

} // namespace ui
