#pragma once
// The typefaces the application ships with: Inter for text and the Material
// icon font. Both are loaded from files installed with the application (on
// Debian, the fonts-inter and fonts-material-design-icons-iconfont packages);
// nothing is fetched at run time.

#include <QColor>
#include <QIcon>
#include <QString>

namespace ui {

// Registers the bundled font files with QFontDatabase (once). Returns whether
// the Inter family is available afterwards; the application falls back to the
// system font when it is not.
bool loadBundledFonts();

// The family name of the icon font ("Material Icons") or empty when missing.
QString iconFontFamily();

// How an icon is drawn: filled as the font has it, or as its outline (the
// font has filled shapes only; the outline is their rim, about a twelfth of
// the size wide, so e.g. a cart shows an empty basket).
enum class IconStyle { filled, outlined };

// A Material icon by its ligature name ("home", "search", "shopping_cart"),
// drawn from the icon font in `color` at `size` pixels.
QIcon materialIcon(const QString& name, const QColor& color = QColor(0, 0, 0, 138), int size = 24,
                   IconStyle style = IconStyle::filled);

} // namespace ui
