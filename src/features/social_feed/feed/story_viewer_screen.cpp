/*
 * Shows a list of stories full screen, one page each, and advances automatically when each story's
 * progress animation ends. _pageController holds one page per story and ignores the mouse, so taps
 * and holds land on this widget's press and release handlers. Navigation methods only request an
 * animated page move. The resulting pageChanged updates _currentIndex, refreshes the header and
 * restarts the progress. The overlays (bars, header, caption band, pause sign) are laid out and
 * restacked above the pages on every resize, and isDisposed_ stops every method once the viewer is
 * closing or destroyed.
 */
#include "features/social_feed/feed/story_viewer_screen.h"

#include "features/social_feed/feed/social_style.h"
#include "platform/base/console.h"
#include "platform/base/relative_time.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// The thin bars at the top: full before the current story, empty after it.
class ProgressBars : public QWidget {
public:
    ProgressBars(const StoryViewerScreen* viewer, int count, QWidget* parent)
        : QWidget(parent), m_viewer(viewer), m_count(count) {
        setFixedHeight(3);
        // Mouse events pass through the bars to the viewer underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const qreal gap = 4;
        // The bars share the width left after the gaps: width 300 with 3 stories gives (300 - 8) /
        // 3 ≈ 97.3 pixels each. max keeps a zero count from dividing by zero.
        const qreal w = (width() - gap * (m_count - 1)) / std::max(1, m_count);
        for (int i = 0; i < m_count; ++i) {
            const QRectF bar(i * (w + gap), 0, w, height());
            p.fillRect(bar, QColor(255, 255, 255, 90));
            // Earlier stories are full and later ones empty. The current one is filled by
            // progress(), read from the viewer on every paint.
            const qreal fill = i < m_viewer->currentIndex() ? 1.0 : i > m_viewer->currentIndex() ? 0.0 : m_viewer->progress();
            p.fillRect(QRectF(bar.left(), 0, w * fill, height()), Qt::white);
        }
    }

private:
    const StoryViewerScreen* m_viewer;
    int m_count;
};

// A pause sign in a dark translucent circle.
class PauseSign : public QWidget {
public:
    explicit PauseSign(QWidget* parent) : QWidget(parent) {
        setFixedSize(80, 80);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(rect());
        p.setBrush(Qt::white);
        // Two 9-pixel bars at x 26 and 45 leave 26 pixels on each side within the 80-pixel circle,
        // so the sign is centred.
        p.drawRoundedRect(QRectF(26, 24, 9, 32), 2, 2);
        p.drawRoundedRect(QRectF(45, 24, 9, 32), 2, 2);
    }
};

// The caption over a gradient from dark at the bottom to transparent.
class CaptionBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The gradient runs from the bottom edge (alpha 200) up to the top edge (fully clear).
        QLinearGradient g(0, height(), 0, 0);
        g.setColorAt(0, QColor(0, 0, 0, 200));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(rect(), g);
    }
};

} // namespace

StoryViewerScreen::StoryViewerScreen(QList<StoryModel> stories, int initialIndex, QWidget* parent)
    : QWidget(parent), m_stories(std::move(stories)) {
    setObjectName(QStringLiteral("storyViewer"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#storyViewer { background: black; }"));
    // Out-of-range indexes are pulled into the list: 5 with three stories becomes 2, -1 becomes 0,
    // and an empty list gives 0.
    _currentIndex = std::clamp(initialIndex, 0, std::max(0, int(m_stories.size()) - 1));

    _pageController = new ui::PageView(this);
    // Taps must reach this widget's mouse handlers rather than the page view.
    _pageController->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (const StoryModel& story : m_stories) _pageController->addPage(buildPage(story));
    _pageController->jumpToPage(_currentIndex);
    // The index changes only here, after the page view has moved, so _nextStory and _previousStory
    // read the old index until then.
    connect(_pageController, &ui::PageView::pageChanged, this, [this](int index) {
        if (isDisposed_) return;
        _currentIndex = index;
        refreshHeader();
        _startStory();
    });

    m_pauseSign = new PauseSign(this);
    m_pauseSign->hide();

    m_bars = new ProgressBars(this, int(m_stories.size()), this);
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    auto* avatar = new ui::CircleAvatar(18, m_header);
    avatar->setObjectName(QStringLiteral("storyAvatar"));
    avatar->setBackground(social::grey(600));
    m_avatar = avatar;
    header->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_name = social::text(QString(), 14, QFont::DemiBold, Qt::white, m_header);
    m_name->setObjectName(QStringLiteral("storyUser"));
    m_age = social::text(QString(), 12, QFont::Normal, QColor(255, 255, 255, 190), m_header);
    names->addWidget(m_name);
    names->addWidget(m_age);
    header->addLayout(names, 1);
    m_counter = social::text(QString(), 13, QFont::DemiBold, Qt::white, m_header);
    m_counter->setObjectName(QStringLiteral("storyCounter"));
    header->addWidget(m_counter);
    auto* close = social::iconButton(QStringLiteral("close"), Qt::white, 26, QStringLiteral("Close"), m_header);
    close->setObjectName(QStringLiteral("closeStory"));
    connect(close, &QToolButton::clicked, this, [this] { _closeViewer(); });
    header->addWidget(close);

    m_captionBand = new CaptionBand(this);
    m_captionBand->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* captionLayout = new QVBoxLayout(m_captionBand);
    captionLayout->setContentsMargins(24, 40, 24, 24);
    m_caption = social::text(QString(), 16, QFont::Medium, Qt::white, m_captionBand);
    m_caption->setObjectName(QStringLiteral("storyCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    captionLayout->addStretch(1);
    captionLayout->addWidget(m_caption);

    // One run of this 0-to-1 animation is one story's display time; its value feeds progress() and
    // the bars.
    _progressController = new QVariantAnimation(this);
    _progressController->setDuration(kStoryMs);
    _progressController->setStartValue(0.0);
    _progressController->setEndValue(1.0);
    connect(_progressController, &QVariantAnimation::valueChanged, m_bars, [this] { m_bars->update(); });
    // A natural end advances to the next story unless the viewer is paused or disposed.
    connect(_progressController, &QVariantAnimation::finished, this, [this] { _onProgressComplete(); });

    // Holding the left button for 500 ms pauses; mouseReleaseEvent resumes if this timer fired.
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(500);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        if (!isPaused_) _togglePause();
    });

    // The pageChanged connection was made after jumpToPage, so the first story's header and timer
    // are set up here directly.
    refreshHeader();
    _startStory();
}

StoryViewerScreen::~StoryViewerScreen() {
    isDisposed_ = true;
    // Disconnecting before stopping keeps signals from the animation from reaching this widget's
    // slots during destruction.
    _progressController->disconnect(this);
    _progressController->stop();
}

qreal StoryViewerScreen::progress() const {
    const QVariant v = _progressController->currentValue();
    // Before the animation has produced a value, the progress reads as 0.
    return v.isValid() ? v.toReal() : 0.0;
}

QWidget* StoryViewerScreen::buildPage(const StoryModel& story) {
    auto* image = new ui::NetworkImage;
    image->setFit(ui::NetworkImage::Fit::contain);
    image->setPlaceholderColor(Qt::black);
    auto* failed = new QWidget;
    auto* failedLayout = new QVBoxLayout(failed);
    failedLayout->addStretch(1);
    failedLayout->addWidget(social::icon(QStringLiteral("error_outline"), Qt::white, 48, failed), 0, Qt::AlignHCenter);
    failedLayout->addWidget(social::text(QStringLiteral("Failed to load story"), 15, QFont::Normal, Qt::white, failed), 0,
                            Qt::AlignHCenter);
    failedLayout->addStretch(1);
    image->setFallbackWidget(failed);
    const QString url = story.mediaUrl;
    // The URL is copied into the lambda, so the log line does not depend on story outliving the
    // page.
    connect(image, &ui::NetworkImage::stateChanged, image, [url](ui::NetworkImage::State state) {
        if (state == ui::NetworkImage::State::failed)
            base::consolePrint(QStringLiteral("❌ Error loading story image: could not load ") + url);
    });
    image->setUrl(url);
    return image;
}

void StoryViewerScreen::refreshHeader() {
    // With no stories there is nothing to show, and index 0 would be out of range.
    if (m_stories.isEmpty()) return;
    const StoryModel& story = m_stories.at(_currentIndex);
    // m_avatar was created as a ui::CircleAvatar in the constructor, so the cast holds.
    auto* avatar = static_cast<ui::CircleAvatar*>(m_avatar);
    avatar->setLetters(story.userName.isEmpty() ? QStringLiteral("?") : firstCharacter(story.userName).toUpper());
    avatar->setImageUrl(story.userAvatarUrl.value_or(QString()));
    m_name->setText(story.userName);
    m_age->setText(base::relativeTimeWords(story.createdAt));
    // The counter is one-based: index 1 of 3 stories shows "2/3".
    m_counter->setText(QStringLiteral("%1/%2").arg(_currentIndex + 1).arg(m_stories.size()));
    const QString caption = story.caption.value_or(QString());
    m_caption->setText(caption);
    // The band is hidden when the caption is absent or empty.
    m_captionBand->setVisible(!caption.isEmpty());
    m_bars->update();
}

void StoryViewerScreen::_startStory() {
    if (isDisposed_) return;
    _progressController->stop();
    // Rewinding to 0 means a restarted story always runs its full kStoryMs.
    _progressController->setCurrentTime(0);
    // While paused, the animation stays stopped at 0. _togglePause later finds it Stopped rather
    // than Paused and starts it from the beginning.
    if (!isPaused_) _progressController->start();
    m_bars->update();
}

void StoryViewerScreen::_onProgressComplete() {
    if (isDisposed_ || isPaused_) return;
    _nextStory();
}

void StoryViewerScreen::_nextStory() {
    if (isDisposed_) return;
    // At the last story, or with no stories (0 >= -1), moving forward closes the viewer.
    if (_currentIndex >= m_stories.size() - 1) {
        _closeViewer();
        return;
    }
    // Only requests the 300 ms slide; _currentIndex follows when pageChanged fires.
    _pageController->animateToPage(_currentIndex + 1, 300, QEasingCurve::InOutCubic);
}

void StoryViewerScreen::_previousStory() {
    // At the first story a backward tap does nothing.
    if (isDisposed_ || _currentIndex <= 0) return;
    _pageController->animateToPage(_currentIndex - 1, 300, QEasingCurve::InOutCubic);
}

void StoryViewerScreen::_togglePause() {
    if (isDisposed_) return;
    isPaused_ = !isPaused_;
    if (isPaused_) {
        _progressController->pause();
    } else if (_progressController->state() == QAbstractAnimation::Paused) {
        _progressController->resume();
    } else {
        _progressController->start();
    }
    m_pauseSign->setVisible(isPaused_);
    m_pauseSign->raise();
}

void StoryViewerScreen::_closeViewer() {
    if (isDisposed_) return;
    // Together with the guard above, setting isDisposed_ makes any later call, from the close
    // button or from auto-advance, return at once.
    _progressController->stop();
    isDisposed_ = true;
    m_longPress->stop();
    // Emitted before the viewer is popped or closed, while it is still whole.
    emit closed();
    if (ui::Navigator* navigator = ui::Navigator::of(this)) {
        navigator->popPage(this);
    } else {
        // When StoriesSection opened the viewer as a window it set WA_DeleteOnClose, so close()
        // also deletes it.
        close();
    }
}

void StoryViewerScreen::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isDisposed_) return;
    m_longPressed = false;
    // Every press arms the hold timer and still acts as a tap at once: holding on the left third
    // goes back, then pauses after 500 ms.
    m_longPress->start();
    // The width is split into thirds. At 360 pixels, x below 120 goes back, x above 240 goes
    // forward, and the middle toggles pause.
    const qreal x = event->position().x();
    const qreal w = width();
    if (x < w / 3) _previousStory();
    else if (x > 2 * w / 3) _nextStory();
    else _togglePause();
}

void StoryViewerScreen::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_longPress->stop();
    // A hold resumes on release; a short tap does not, because its timer was stopped before
    // firing. A middle press held past 500 ms therefore pauses on press and resumes on release.
    if (m_longPressed && isPaused_) _togglePause();
    m_longPressed = false;
}

void StoryViewerScreen::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void StoryViewerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _pageController->setGeometry(rect());
    const int side = 12;
    m_bars->setGeometry(side, 10, width() - 2 * side, 3);
    m_header->setGeometry(side, 22, width() - 2 * side, 44);
    m_pauseSign->move((width() - m_pauseSign->width()) / 2, (height() - m_pauseSign->height()) / 2);
    // The caption band is a third of the height, capped at 180: a height of 800 gives 180, and 450
    // gives 150.
    const int band = std::min(180, height() / 3);
    m_captionBand->setGeometry(0, height() - band, width(), band);
    // Raising in this order keeps the overlays above the page view, with the pause sign on top.
    m_header->raise();
    m_bars->raise();
    m_captionBand->raise();
    m_pauseSign->raise();
}
