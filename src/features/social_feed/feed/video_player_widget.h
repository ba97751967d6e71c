#pragma once
// A video post inside its card: a light-grey box with a spinner while the
// video opens, the square card video once it is ready (no autoplay, a tap
// plays or pauses), or "Failed to load video". Only addresses the media
// layer's source policy allows (http and https) are opened.

#include <QCoroTask>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace media {
class CardVideoView;
}

class VideoPlayerWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerWidget(const QString& videoUrl, QWidget* parent = nullptr);

    bool isInitialized() const { return m_initialized; }
    bool hasFailed() const { return m_failed; }
    media::CardVideoView* videoView() const { return m_video; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void stateChanged();

private:
    QCoro::Task<void> _initializeVideo();

    QString m_url;
    bool m_initialized = false;
    bool m_failed = false;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    QWidget* m_error;
    media::CardVideoView* m_video;
};
