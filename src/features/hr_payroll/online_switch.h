#pragma once
// A sliding on/off switch (green when on). Clicking it asks for the other
// position through toggleRequested(); the owner decides and sets it.

#include <QAbstractButton>

namespace hr {

class OnlineSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit OnlineSwitch(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override { return {46, 26}; }

signals:
    void toggleRequested(bool wanted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on = false;
};

} // namespace hr
