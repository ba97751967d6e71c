/*
 * Pushes a "Cart" PlaceholderPage at "/cart" when the caller has a navigator.
 */
#include "core/widgets/cart_route.h"

#include "core/widgets/placeholder_page.h"
#include "platform/ui/navigator.h"

void openCartScreen(QWidget* from) {
    if (auto* nav = ui::Navigator::of(from)) nav->push(new PlaceholderPage(QStringLiteral("Cart"), true), QStringLiteral("/cart"));
}
