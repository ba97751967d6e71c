#pragma once
// A video inside a card: a square frame without controls. It never starts
// by itself; a tap plays a paused video and pauses a playing one, and a
// play sign shows while it is not playing. The player is owned by the view.
//
//   auto* view = new media::CardVideoView(card);
//   co_await view->open(url);     // throws SourceRefused or PlayerError

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace media {

class MpvPlayer;
class VideoSurface;

class CardVideoView : public QWidget {
    Q_OBJECT
public:
    // With MediaLayer's default player options and source policy.
    explicit CardVideoView(QWidget* parent = nullptr);
    ~CardVideoView() override;

    // Loads `source` and leaves it paused at its start.
    QCoro::Task<void> open(QString source);
    void togglePlay();

    MpvPlayer* player() const { return m_player; }
    bool isPlaying() const;
    bool isLoaded() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {400, 400}; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    MpvPlayer* m_player;
    VideoSurface* m_surface = nullptr;
    QWidget* m_blank = nullptr;
    QWidget* m_playSign;
};

} // namespace media
