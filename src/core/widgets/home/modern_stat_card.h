#pragma once
// A statistic card: an icon in a tinted box and a trend pill on top, the
// value large under them and the title under the value. Tappable only when
// given an action.

#include "platform/ui/tap_frame.h"

#include <QColor>
#include <QString>

#include <functional>

class QLabel;

class ModernStatCard : public ui::TapFrame {
    Q_OBJECT
public:
    ModernStatCard(const QString& title, const QString& value, const QString& change, bool isPositive,
                   const QString& icon, const QColor& color, std::function<void()> onTap = {},
                   QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setChange(const QString& change);
    QString title() const;
    QString value() const;
    QString change() const;
    bool isPositive() const { return m_isPositive; }

private:
    bool m_isPositive;
    QLabel* m_value;
    QLabel* m_title;
    QLabel* m_change;
};
