#pragma once
// One user's stories, full screen, five seconds each: progress bars, the
// author header with a counter and a close button, the caption band; a tap
// in the left third goes back, in the right third forward, in the middle
// pauses or resumes; holding pauses until released.

#include "features/social_feed/data/story_model.h"

#include <QList>
#include <QWidget>

class QLabel;
class QTimer;
class QVariantAnimation;

namespace ui {
class PageView;
}

class StoryViewerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStoryMs = 5000;

    StoryViewerScreen(QList<StoryModel> stories, int initialIndex, QWidget* parent = nullptr);
    ~StoryViewerScreen() override;

    void _startStory();
    void _nextStory();
    void _previousStory();
    void _togglePause();
    void _closeViewer();

    int currentIndex() const { return _currentIndex; }
    bool isPaused() const { return isPaused_; }
    bool isDisposed() const { return isDisposed_; }
    // The current story's progress, 0 to 1.
    qreal progress() const;

signals:
    // The viewer asked to close (close button, past the last story).
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildPage(const StoryModel& story);
    void refreshHeader();
    void _onProgressComplete();

    QList<StoryModel> m_stories;
    int _currentIndex = 0;
    bool isPaused_ = false;
    bool isDisposed_ = false;
    bool m_longPressed = false;
    ui::PageView* _pageController;
    QVariantAnimation* _progressController;
    QTimer* m_longPress;
    QWidget* m_bars;
    QWidget* m_header;
    QLabel* m_name;
    QLabel* m_age;
    QLabel* m_counter;
    QWidget* m_avatar;
    QWidget* m_pauseSign;
    QWidget* m_captionBand;
    QLabel* m_caption;
};
