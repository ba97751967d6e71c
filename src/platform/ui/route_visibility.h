#pragma once
// Whether a widget's page is what the user currently sees: it lies in the
// topmost route of its navigator (when it has one) and no modal dialog or
// sheet is open over the application.

class QWidget;

namespace ui {

bool isOnTopmostRoute(const QWidget* widget);

} // namespace ui
