/*
 * Shows a grey box with a spinner over a video view while the video opens asynchronously. Once the
 * open finishes, it either reveals the video or swaps in an error box. The stacked layout shows
 * all three children at once, so which one is seen depends on hiding and raising. The height is a
 * fixed 300 until the video has opened and then equals the width. _initializeVideo switches the
 * state, updates the geometry and emits stateChanged when the open finishes or fails.
 */
#include "features/social_feed/feed/video_player_widget.h"

#include "features/social_feed/feed/social_style.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/media/card_video_view.h"
#include "platform/ui/progress_indicator.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kBoxHeight = 300;

QWidget* greyBox(QWidget* parent, const QString& name) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    // A plain QWidget paints a style-sheet background only with this attribute, and the
    // object-name selector keeps the grey off the box's children.
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#%1 { background: #EEEEEE; }").arg(name));
    return box;
}

} // namespace

VideoPlayerWidget::VideoPlayerWidget(const QString& videoUrl, QWidget* parent) : QWidget(parent), m_url(videoUrl) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_stack = new QStackedLayout(this);
    // StackAll shows every child together, so raising the loading box is what puts the spinner on
    // top.
    m_stack->setStackingMode(QStackedLayout::StackAll);

    m_loading = greyBox(this, QStringLiteral("videoLoading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new ui::CircularProgressIndicator(m_loading, 32), 0, Qt::AlignCenter);

    m_error = greyBox(this, QStringLiteral("videoError"));
    auto* errorLayout = new QVBoxLayout(m_error);
    errorLayout->addStretch(1);
    errorLayout->addWidget(social::icon(QStringLiteral("error_outline"), social::grey(500), 40, m_error), 0, Qt::AlignHCenter);
    errorLayout->addWidget(social::text(QStringLiteral("Failed to load video"), 14, QFont::Normal, social::grey(700)), 0,
                           Qt::AlignHCenter);
    errorLayout->addStretch(1);

    // The video view exists from the start (behind the spinner): a drawing
    // surface must be shown before libmpv loads the video.
    m_video = new media::CardVideoView(this);
    m_stack->addWidget(m_video);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_loading);
    m_error->hide();
    m_loading->raise();
    base::startDetached(_initializeVideo());
}

int VideoPlayerWidget::heightForWidth(int width) const { return m_initialized ? width : kBoxHeight; }

QCoro::Task<void> VideoPlayerWidget::_initializeVideo() {
    // The widget can be destroyed while open() is awaited. self then turns null, and both paths
    // return without touching members.
    QPointer<VideoPlayerWidget> self(this);
    media::CardVideoView* video = m_video;
    const QString url = m_url;
    try {
        co_await video->open(url);
        if (!self) co_return;
        m_initialized = true;
        m_loading->hide();
        m_stack->setCurrentWidget(m_video);
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_failed = true;
        base::consolePrint(QStringLiteral("Error initializing video: ") + base::errorText(e));
        m_loading->hide();
        m_video->hide();
        m_error->show();
        m_error->raise();
    }
    // Makes the layout query heightForWidth again, which now returns the width on success and 300
    // after a failure.
    updateGeometry();
    emit stateChanged();
}
