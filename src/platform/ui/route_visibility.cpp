/*
 * Climbs from the widget through its nested navigators, requiring at each level that the current
 * page is the widget or contains it; any active modal widget fails it at once.
 */
#include "platform/ui/route_visibility.h"

#include "platform/ui/navigator.h"

#include <QApplication>
#include <QWidget>

namespace ui {

bool isOnTopmostRoute(const QWidget* widget) {
    if (!widget) return false;
    if (QApplication::activeModalWidget()) return false;
    const QWidget* w = widget;
    while (Navigator* nav = Navigator::of(w)) {
        QWidget* top = nav->currentPage();
        if (!top || !(top == w || top->isAncestorOf(w))) return false;
        w = nav;
    }
    return true;
}

} // namespace ui
