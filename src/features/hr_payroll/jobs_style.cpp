/*
 * Holds the helpers and the TabButtons widget that the jobs screens share. The status helpers map
 * each JobStatus to a colour, icon name or chip text, with a grey or "help" fallback after each
 * switch for values outside the enum. Each widget builder creates one widget under the given
 * parent and styles it with its own style sheet, and several record what they were given as
 * dynamic properties (iconName, chipColor, selected). TabButtons keeps its buttons and icon names
 * in parallel lists and restyles every button whenever the current index changes.
 */
#include "features/hr_payroll/jobs_style.h"

#include "flavour/flavor_config.h"
#include "platform/base/clock.h"
#include "platform/base/number_text.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace hr {

QColor purple() { return QColor(0x9C, 0x27, 0xB0); }

QColor brandColor() { return FlavorConfig::instance().primaryColor; }

QColor statusColor(JobStatus status) {
    switch (status) {
    case JobStatus::pending: return ui::Colors::orange();
    case JobStatus::assigned: return ui::Colors::blue();
    case JobStatus::inProgress: return purple();
    case JobStatus::completed: return ui::Colors::green();
    case JobStatus::cancelled: return ui::Colors::red();
    }
    return ui::Colors::grey();
}

QString statusIconName(JobStatus status) {
    switch (status) {
    case JobStatus::pending: return QStringLiteral("pending_actions");
    case JobStatus::assigned: return QStringLiteral("assignment_ind");
    case JobStatus::inProgress: return QStringLiteral("work");
    case JobStatus::completed: return QStringLiteral("check_circle");
    case JobStatus::cancelled: return QStringLiteral("cancel");
    }
    return QStringLiteral("help");
}

// The same five colours as statusColor, assigned differently, so a pending slice is blue while a
// pending chip is orange.
QColor piePaletteColor(JobStatus status) {
    switch (status) {
    case JobStatus::pending: return ui::Colors::blue();
    case JobStatus::assigned: return ui::Colors::orange();
    case JobStatus::inProgress: return ui::Colors::green();
    case JobStatus::completed: return ui::Colors::red();
    case JobStatus::cancelled: return purple();
    }
    return ui::Colors::grey();
}

QString statusChipText(JobStatus status) { return jobStatusName(status).toUpper(); }

// secsTo is positive when time lies before now. The units truncate and the largest nonzero one
// wins: 90000 s gives "1d ago", 7200 s gives "2h ago", and 150 s gives "2m ago".
QString formatAge(const QDateTime& time, const QDateTime& now) {
    const qint64 seconds = time.secsTo(now);
    if (seconds <= 0) return QStringLiteral("Just now");
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60;
    if (days > 0) return QString::number(days) + QStringLiteral("d ago");
    if (hours > 0) return QString::number(hours) + QStringLiteral("h ago");
    // Reached only for 1–59 seconds, where every unit is zero, for example 59 s.
    if (minutes < 1) return QStringLiteral("Just now");
    return QString::number(minutes) + QStringLiteral("m ago");
}

QString formatAge(const QDateTime& time) { return formatAge(time, base::Clock::now()); }

// Uses the QDateTime's own time part with no zone conversion and pads both fields to two digits:
// 9:05 becomes "09:05".
QString formatClock(const QDateTime& time) {
    const QTime t = time.time();
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// Two decimals: 12.5 becomes "$12.50/hr".
QString payRateText(double payRate) { return QStringLiteral("$") + base::fixedText(payRate, 2) + QStringLiteral("/hr"); }

QFrame* card(QWidget* parent, const QString& objectName) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    // The ID selector keeps the border off child frames and labels, which a bare QFrame selector
    // would also match because QLabel derives from QFrame.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E3E3E3; border-radius: 12px; }")
                             .arg(objectName));
    return frame;
}

QLabel* label(const QString& text, int pixelSize, bool bold, const QColor& color, QWidget* parent, bool wrap) {
    // The default colour {} is invalid, so callers who pass none get black87.
    QLabel* l = ui::plainLabel(text, pixelSize, bold ? QFont::Bold : QFont::Normal,
                               color.isValid() ? color : ui::Colors::black87(), parent);
    l->setWordWrap(wrap);
    return l;
}

QLabel* icon(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    // The pixmap is rendered at `size`, and the fixed size stops the label from stretching around
    // it.
    l->setPixmap(ui::materialIcon(name, color, size).pixmap(size, size));
    l->setFixedSize(size, size);
    l->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    l->setProperty("iconName", name);
    return l;
}

QLabel* chip(const QString& text, const QColor& background, const QColor& foreground, QWidget* parent,
             const QString& objectName) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    // Plain text, so markup-like characters in job text show literally.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 9px; "
                                    "font-size: 11px; font-weight: 600; border: none; }")
                         .arg(background.name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
    // A fixed policy keeps the chip at its text's width instead of stretching across a row.
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    l->setProperty("chipColor", background);
    return l;
}

QPushButton* textButton(const QString& text, const QColor& color, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 8px; "
                                    "font-weight: 600; } QPushButton:hover { background: %2; border-radius: 6px; }"
                                    "QPushButton:disabled { color: #BDBDBD; }")
                         .arg(color.name(), QColor(color.red(), color.green(), color.blue(), 25).name(QColor::HexArgb)));
    return b;
}

QPushButton* raisedButton(const QString& text, const QColor& color, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                                    "padding: 9px 16px; font-weight: 600; } QPushButton:hover { background: %2; }"
                                    "QPushButton:disabled { background: #E0E0E0; color: #9E9E9E; }")
                         .arg(color.name(), color.darker(112).name()));
    return b;
}

// Recurses into nested layouts; spacer items have neither a widget nor a layout and are skipped,
// and hidden widgets are shown as well.
void showItems(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) w->show();
        else if (QLayout* inner = item->layout()) showItems(inner);
    }
}

TabButtons::TabButtons(const QList<QPair<QString, QString>>& labelsAndIcons, bool strip, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("jobsTabButtons"));
    if (strip) setStyleSheet(QStringLiteral("QFrame#jobsTabButtons { background: #EEEEEE; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // Each button's click handler captures its own index, restyles the row first and then emits
    // selected.
    for (int i = 0; i < labelsAndIcons.size(); ++i) {
        auto* b = new QPushButton(labelsAndIcons[i].first, this);
        b->setObjectName(QStringLiteral("tabButton"));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(40);
        // The Ignored horizontal policy together with stretch 1 gives every button an equal share
        // of the row, whatever the length of its label.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(b, 1);
        m_buttons << b;
        m_icons << labelsAndIcons[i].second;
        connect(b, &QPushButton::clicked, this, [this, i] {
            setCurrent(i);
            emit selected(i);
        });
    }
    restyle();
}

void TabButtons::setCurrent(int index) {
    m_current = index;
    restyle();
}

// Reads the brand colour on every call. An index outside the list leaves every button unselected.
void TabButtons::restyle() {
    const QColor brand = brandColor();
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool on = i == m_current;
        QPushButton* b = m_buttons[i];
        b->setIcon(ui::materialIcon(m_icons[i], on ? QColor(Qt::white) : ui::Colors::grey(), 18));
        b->setStyleSheet(on ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: 600; border: none; "
                                             "border-radius: 9px; padding: 6px 4px; }")
                                  .arg(brand.name())
                            : QStringLiteral("QPushButton { background: transparent; color: #757575; border: none; "
                                             "border-radius: 9px; padding: 6px 4px; } QPushButton:hover { background: "
                                             "rgba(0,0,0,0.05); }"));
        b->setProperty("selected", on);
    }
}

} // namespace hr
