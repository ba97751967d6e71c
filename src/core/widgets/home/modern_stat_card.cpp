/*
 * Builds a statistic card: a top row with a tinted icon box and a trend pill, then the value and
 * the title below. isPositive picks the trend icon, the text colour kGreen600 or kRed600, and a
 * separate 10%-opacity tint for the pill. The flag is kept only for isPositive(). The setters and
 * getters reach only the value, change and title labels held as members.
 */
#include "core/widgets/home/modern_stat_card.h"

#include "core/widgets/style/widget_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QColor kGreen600(0x43, 0xA0, 0x47);
const QColor kRed600(0xE5, 0x39, 0x35);
} // namespace

ModernStatCard::ModernStatCard(const QString& title, const QString& value, const QString& change, bool isPositive,
                               const QString& icon, const QColor& color, std::function<void()> onTap,
                               QWidget* parent)
    : ui::TapFrame(parent), m_isPositive(isPositive) {
    setObjectName(QStringLiteral("statCard"));
    setStyleSheet(QStringLiteral("QFrame#statCard { background: white; border-radius: 16px; }"));
    wstyle::softShadow(this);
    // A card built without an action is not tappable and gets no slot. With an action, the
    // callback is copied into a slot whose context is the card.
    setTappable(bool(onTap));
    if (onTap) connect(this, &ui::TapFrame::tapped, this, [onTap] { onTap(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // Spacing is zero and the gaps are set explicitly: 16 under the top row and none between value
    // and title. The closing stretch keeps the content at the top when a grid makes the card
    // taller.
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    auto* iconBox = new QFrame(this);
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(wstyle::css(wstyle::withOpacity(color, 0.1))));
    auto* iconLayout = new QHBoxLayout(iconBox);
    iconLayout->setContentsMargins(12, 12, 12, 12);
    iconLayout->addWidget(wstyle::iconLabel(icon, color, 24));
    top->addWidget(iconBox);
    top->addStretch(1);

    const QColor trend = isPositive ? kGreen600 : kRed600;
    auto* pill = new QFrame(this);
    // The pill's tint uses base colours other than the text's trend colour, at 10% opacity.
    pill->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                            .arg(wstyle::css(wstyle::withOpacity(isPositive ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36), 0.1))));
    auto* pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(8, 4, 8, 4);
    pillLayout->setSpacing(4);
    pillLayout->addWidget(wstyle::iconLabel(isPositive ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), trend, 14));
    m_change = wstyle::text(change, 12, QFont::DemiBold, trend);
    pillLayout->addWidget(m_change);
    top->addWidget(pill, 0, Qt::AlignTop);
    layout->addLayout(top);
    layout->addSpacing(16);

    m_value = wstyle::text(value, 28, QFont::Bold);
    layout->addWidget(m_value);
    m_title = wstyle::text(title, 13, QFont::Medium, QColor(0x75, 0x75, 0x75));
    layout->addWidget(m_title);
    layout->addStretch(1);
}

// The setters change text only; the trend icon and colours stay as the constructor set them.
void ModernStatCard::setValue(const QString& value) { m_value->setText(value); }
void ModernStatCard::setChange(const QString& change) { m_change->setText(change); }
QString ModernStatCard::title() const { return m_title->text(); }
QString ModernStatCard::value() const { return m_value->text(); }
QString ModernStatCard::change() const { return m_change->text(); }
