#pragma once
// A frame that reacts to a click anywhere inside it (cards, rows, tiles):
// it shows the pointing-hand cursor and emits tapped() on a left-button
// release inside the frame. Without a tap handler it can be made inert.

#include <QFrame>

namespace ui {

class TapFrame : public QFrame {
    Q_OBJECT
public:
    explicit TapFrame(QWidget* parent = nullptr);

    void setTappable(bool tappable);
    bool isTappable() const { return m_tappable; }

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_tappable = true;
    bool m_pressed = false;
};

} // namespace ui
