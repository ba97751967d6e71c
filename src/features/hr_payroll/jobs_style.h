#pragma once
// What the jobs screens share: the status colours and icons, the pie
// palette, the relative-age and clock texts, cards, chips, labels and the
// row of tab buttons.

#include "core/models/hr_payroll_model.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QPair>
#include <QString>

class QLabel;
class QLayout;
class QPushButton;

namespace hr {

QColor purple();
// The flavour's brand colour.
QColor brandColor();
// Status colours, the same on every jobs screen.
QColor statusColor(JobStatus status);
// The Material icon name of a status.
QString statusIconName(JobStatus status);
// The report pie's own palette, by the status's position in JobStatus.
QColor piePaletteColor(JobStatus status);
// The bare status name in upper case (INPROGRESS).
QString statusChipText(JobStatus status);

// The age of `time` at `now` in whole units: "2d ago", "5h ago", "12m ago",
// or "Just now" under one minute and for times in the future.
QString formatAge(const QDateTime& time, const QDateTime& now);
QString formatAge(const QDateTime& time);
// The clock time "09:05" (24-hour).
QString formatClock(const QDateTime& time);
// "$12.50/hr".
QString payRateText(double payRate);

// A white card with a light border and rounded corners.
QFrame* card(QWidget* parent = nullptr, const QString& objectName = QStringLiteral("jobsCard"));
// A label with a pixel size, weight and colour; word-wrapped when `wrap`.
QLabel* label(const QString& text, int pixelSize = 14, bool bold = false, const QColor& color = {},
              QWidget* parent = nullptr, bool wrap = false);
// A Material icon as a label.
QLabel* icon(const QString& name, const QColor& color, int size, QWidget* parent = nullptr);
// A rounded chip: `text` in `foreground` on `background`.
QLabel* chip(const QString& text, const QColor& background, const QColor& foreground = Qt::white,
             QWidget* parent = nullptr, const QString& objectName = QStringLiteral("statusChip"));
// A flat text button in `color`.
QPushButton* textButton(const QString& text, const QColor& color, QWidget* parent = nullptr);
// A raised button filled with `color`.
QPushButton* raisedButton(const QString& text, const QColor& color, QWidget* parent = nullptr);
// Shows the widgets of `layout` now rather than on the next turn of the
// event loop (rebuilt content of a page that is on screen).
void showItems(QLayout* layout);

// A row of equal tab buttons, each an icon and a label; the selected one is
// filled with the brand colour. With `strip`, the row sits on a rounded
// light-grey strip.
class TabButtons : public QFrame {
    Q_OBJECT
public:
    TabButtons(const QList<QPair<QString, QString>>& labelsAndIcons, bool strip, QWidget* parent = nullptr);
    void setCurrent(int index);
    int current() const { return m_current; }
    QPushButton* button(int index) const { return m_buttons.value(index); }

signals:
    void selected(int index);

private:
    void restyle();
    QList<QPushButton*> m_buttons;
    QList<QString> m_icons;
    int m_current = 0;
};

} // namespace hr
