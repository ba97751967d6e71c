/*
 * Pushes the cart page as "/cart"; does nothing when `from` has no navigator.
 */
#include "core/widgets/cart/cart_route.h"

#include "core/widgets/screen_directory.h"
#include "platform/ui/navigator.h"

void openCartScreen(QWidget* from) {
    if (auto* nav = ui::Navigator::of(from)) nav->push(ScreenDirectory::instance().cart(), QStringLiteral("/cart"));
}
