#pragma once
// Pieces the store's pages share: the product picture placeholder and the
// small coloured badges laid over pictures.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;
namespace ui {
class NetworkImage;
}

namespace store {

// A failed or missing product picture shows a microchip on light grey.
void usePlaceholder(ui::NetworkImage* image, int iconSize);
// White text on `background`; with a Material icon before the text.
QLabel* badge(const QString& text, const QColor& background, QWidget* parent = nullptr);
QWidget* iconBadge(const QString& text, const QColor& background, const QString& icon, QWidget* parent = nullptr);
// Green used for prices and stock.
QColor priceGreen();

} // namespace store
