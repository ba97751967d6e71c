/*
 * Inline functions that return fixed QColor values, and swatches built from them. A Swatch pairs a
 * primary colour with a map from shade level to colour, and shade() falls back to the primary for
 * levels the map lacks. Each swatch function fills its map from literal RGB values and takes its
 * primary from the single-colour function of the same name.
 */
#pragma once
// The Material colours the screens use, and colour swatches (a primary colour
// with its shades 50..900) from which themes are built.

#include <QColor>
#include <QMap>

namespace ui {

struct Swatch {
    QColor primary;                 // the swatch's own value (shade 500)
    QMap<int, QColor> shades;       // 50, 100, 200, ... 900
    // QMap::value returns the default for absent keys: shade(500) gives the map's entry,
    // shade(450) gives primary.
    QColor shade(int level) const { return shades.value(level, primary); }
};

namespace Colors {
// The three-integer QColor constructor leaves alpha at 255.
inline QColor red() { return QColor(0xF4, 0x43, 0x36); }
inline QColor green() { return QColor(0x4C, 0xAF, 0x50); }
inline QColor orange() { return QColor(0xFF, 0x98, 0x00); }
inline QColor blue() { return QColor(0x21, 0x96, 0xF3); }
inline QColor grey() { return QColor(0x9E, 0x9E, 0x9E); }
// Alpha 138 of 255 is about 54 % opacity; 222 is about 87 %.
inline QColor black54() { return QColor(0, 0, 0, 138); }
inline QColor black87() { return QColor(0, 0, 0, 222); }

inline Swatch greenSwatch() {
    // Braced in member order: primary first, then shades; QColor from a 0xRRGGBB value is fully
    // opaque.
    return {green(),
            {{50, QColor(0xE8F5E9)}, {100, QColor(0xC8E6C9)}, {200, QColor(0xA5D6A7)}, {300, QColor(0x81C784)},
             {400, QColor(0x66BB6A)}, {500, QColor(0x4CAF50)}, {600, QColor(0x43A047)}, {700, QColor(0x388E3C)},
             {800, QColor(0x2E7D32)}, {900, QColor(0x1B5E20)}}};
}
inline Swatch blueSwatch() {
    return {blue(),
            {{50, QColor(0xE3F2FD)}, {100, QColor(0xBBDEFB)}, {200, QColor(0x90CAF9)}, {300, QColor(0x64B5F6)},
             {400, QColor(0x42A5F5)}, {500, QColor(0x2196F3)}, {600, QColor(0x1E88E5)}, {700, QColor(0x1976D2)},
             {800, QColor(0x1565C0)}, {900, QColor(0x0D47A1)}}};
}
inline Swatch orangeSwatch() {
    return {orange(),
            {{50, QColor(0xFFF3E0)}, {100, QColor(0xFFE0B2)}, {200, QColor(0xFFCC80)}, {300, QColor(0xFFB74D)},
             {400, QColor(0xFFA726)}, {500, QColor(0xFF9800)}, {600, QColor(0xFB8C00)}, {700, QColor(0xF57C00)},
             {800, QColor(0xEF6C00)}, {900, QColor(0xE65100)}}};
}
inline Swatch greySwatch() {
    return {grey(),
            {{50, QColor(0xFAFAFA)}, {100, QColor(0xF5F5F5)}, {200, QColor(0xEEEEEE)}, {300, QColor(0xE0E0E0)},
             {400, QColor(0xBDBDBD)}, {500, QColor(0x9E9E9E)}, {600, QColor(0x757575)}, {700, QColor(0x616161)},
             {800, QColor(0x424242)}, {900, QColor(0x212121)}}};
}
} // namespace Colors

} // namespace ui
