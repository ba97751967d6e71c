#pragma once
// Small building blocks shared by the dashboard's widgets: the theme colour,
// icon labels, Inter fonts, tints and soft card shadows.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace wstyle {

// The installed theme's primary colour (the swatch's green when no flavour
// is installed).
QColor primary();
// `color` with its opacity set to `opacity` (0..1).
QColor withOpacity(QColor color, qreal opacity);
// rgba(...) text for style sheets.
QString css(const QColor& color);
// The Inter typeface at `px` pixels and `weight`.
QFont inter(int px, QFont::Weight weight = QFont::Normal);
// A label showing the Material icon `name`.
QLabel* iconLabel(const QString& name, const QColor& color, int px, QWidget* parent = nullptr);
// A label with Inter text, shown as plain text (never as markup).
QLabel* text(const QString& text, int px, QFont::Weight weight = QFont::Normal, const QColor& color = QColor(0, 0, 0, 222),
             QWidget* parent = nullptr);
// The same wrapped over at most `maxLines` lines, the last cut with an
// ellipsis (ui::ElidedLabel; text() stays the whole text).
QLabel* elidedText(const QString& text, int maxLines, int px, QFont::Weight weight = QFont::Normal,
                    const QColor& color = QColor(0, 0, 0, 222), QWidget* parent = nullptr);
// A blurred drop shadow under `widget`.
void softShadow(QWidget* widget, int blur = 20, int dy = 4, int alpha = 20);
// A small rounded chip: `text` in `fg` on `bg`, as plain text.
QLabel* chip(const QString& text, const QColor& fg, const QColor& bg, int px = 11, QWidget* parent = nullptr);
// The same chip for a text members write: one line, cut with an ellipsis
// when its room is narrower than the text.
QLabel* elidedChip(const QString& text, const QColor& fg, const QColor& bg, int px = 11, QWidget* parent = nullptr);

} // namespace wstyle
