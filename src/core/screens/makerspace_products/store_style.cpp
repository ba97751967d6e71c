/*
 * Builds small store widgets: a NetworkImage fallback look, two stylesheet-painted badge kinds and
 * the price colour.
 */
#include "core/screens/makerspace_products/store_style.h"

#include "core/widgets/style/widget_style.h"
#include "platform/ui/network_image.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace store {

void usePlaceholder(ui::NetworkImage* image, int iconSize) {
    // The fallback icon and the placeholder use the same background, so the tile keeps one
    // background whichever of them it shows.
    image->setFallbackIcon(QStringLiteral("memory"), QColor(0xBD, 0xBD, 0xBD), QColor(0xF5, 0xF5, 0xF5), iconSize);
    image->setPlaceholderColor(QColor(0xF5, 0xF5, 0xF5));
}

QLabel* badge(const QString& text, const QColor& background, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("badge"));
    label->setFont(wstyle::inter(11, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 6px; padding: 3px 7px;")
                             .arg(wstyle::css(background)));
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

QWidget* iconBadge(const QString& text, const QColor& background, const QString& icon, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("iconBadge"));
    // WA_StyledBackground lets the stylesheet paint a plain QFrame's background. The #iconBadge
    // selector keeps the rule off the child icon and text labels.
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("QFrame#iconBadge { background: %1; border-radius: 6px; }").arg(wstyle::css(background)));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(6, 3, 7, 3);
    row->setSpacing(3);
    row->addWidget(wstyle::iconLabel(icon, Qt::white, 12));
    row->addWidget(wstyle::text(text, 11, QFont::Bold, Qt::white));
    // Maximum lets the badge shrink but never grow past its size hint, so it stays as wide as its
    // content inside a layout.
    frame->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return frame;
}

QColor priceGreen() { return QColor(0x2E, 0x7D, 0x32); }

} // namespace store
