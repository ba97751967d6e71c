/*
 * Paints the cart button. It repaints whenever the cart service emits changed, and each paint
 * reads the unit count afresh. It draws a hover circle, the icon and, when badgeText yields text,
 * a red rounded badge over the icon's top-right corner. A click prints the count and opens the
 * cart page through openCartScreen.
 */
#include "core/widgets/cart/cart_icon_widget.h"

#include "core/widgets/cart/cart_route.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/console.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"

#include <QPainter>
#include <QPainterPath>

CartIconWidget::CartIconWidget(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("cartIcon"));
    setAccessibleName(QStringLiteral("Cart"));
    setToolTip(QStringLiteral("Cart"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(44, 44);
    setStyleSheet(QStringLiteral("QToolButton#cartIcon { background: transparent; border: none; }"));
    connect(&CartService::instance(), &CartService::changed, this, &CartIconWidget::_onCartChanged);
    connect(this, &QToolButton::clicked, this, [this] {
        base::consolePrint(QStringLiteral("🛒 Opening cart with %1 items").arg(CartService::instance().getItemCount()));
        openCartScreen(this);
    });
}

// Zero or negative counts give no badge. 1 to 99 print as digits, so 99 shows "99" while 100 shows
// "99+".
std::optional<QString> CartIconWidget::badgeText(qint64 units) {
    if (units <= 0) return std::nullopt;
    return units < 100 ? QString::number(units) : QStringLiteral("99+");
}

// A hidden button requests no repaint; it reads the current count when it is next painted.
void CartIconWidget::_onCartChanged() {
    if (isVisible()) update();
}

void CartIconWidget::paintEvent(QPaintEvent*) {
    const qint64 units = CartService::instance().getItemCount();
    base::consolePrint(QStringLiteral("🛒 CartIcon rebuilding: %1 items").arg(units));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 15));
        p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }
    const QRect icon((width() - 24) / 2, (height() - 24) / 2, 24, 24);
    ui::materialIcon(QStringLiteral("shopping_cart"), ui::Colors::black54(), 24).paint(&p, icon);
    const std::optional<QString> text = badgeText(units);
    if (!text) return;
    QFont font = wstyle::inter(10, QFont::Bold);
    p.setFont(font);
    // The badge is at least 18 px wide, otherwise the text width plus 4 px on each side. "99+"
    // therefore widens it into a pill, while a single digit keeps it near round.
    const int w = std::max(18, QFontMetrics(font).horizontalAdvance(*text) + 8);
    // Centred on the icon's right edge, shifted 2 px right and raised 6 px above the icon, so it
    // overlaps the corner.
    const QRectF badge(icon.right() - w / 2.0 + 2, icon.top() - 6, w, 16);
    QPainterPath shape;
    shape.addRoundedRect(badge, 8, 8);
    p.fillPath(shape, ui::Colors::red());
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, *text);
}
