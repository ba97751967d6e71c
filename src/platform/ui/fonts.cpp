#include "platform/ui/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace ui {
namespace {
QStringList fontDirectories() {
    // Next to the executable first (a packaged build), then the system's copies.
    const QString appDir = QCoreApplication::applicationDirPath();
    return {appDir + QStringLiteral("/fonts"), QStringLiteral("/usr/share/fonts/opentype/inter"),
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont")};
}

struct LoadedFonts {
    bool inter = false;
    QString iconFamily;
};

LoadedFonts load() {
    LoadedFonts loaded;
    for (const QString& dir : fontDirectories()) {
        const QStringList files = QDir(dir).entryList({QStringLiteral("Inter-*.otf"), QStringLiteral("Inter-*.ttf"),
                                                       QStringLiteral("MaterialIcons-Regular.*")},
                                                      QDir::Files);
        for (const QString& file : files) {
            const int id = QFontDatabase::addApplicationFont(dir + QLatin1Char('/') + file);
            if (id < 0) continue;
            for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
                if (family == QLatin1String("Inter")) loaded.inter = true;
                if (family.startsWith(QLatin1String("Material Icons"))) loaded.iconFamily = family;
            }
        }
    }
    if (!loaded.inter) loaded.inter = QFontDatabase::families().contains(QStringLiteral("Inter"));
    if (loaded.iconFamily.isEmpty() && QFontDatabase::families().contains(QStringLiteral("Material Icons")))
        loaded.iconFamily = QStringLiteral("Material Icons");
    return loaded;
}

const LoadedFonts& fonts() {
    static const LoadedFonts loaded = load();
    return loaded;
}
} // namespace

bool loadBundledFonts() { return fonts().inter; }

QString iconFontFamily() { return fonts().iconFamily; }

namespace {

// The glyph's rim: what is set in `filled` and not in `filled` shrunk by
// `width` pixels (the minimum over a disc around each pixel).
QImage outlineOf(const QImage& filled, int width) {
    const int w = filled.width();
    const int h = filled.height();
    QImage rim(w, h, QImage::Format_ARGB32_Premultiplied);
    rim.fill(Qt::transparent);
    const int r2 = width * width;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = filled.pixel(x, y);
            if (qAlpha(pixel) == 0) continue;
            int inner = 255;
            for (int dy = -width; dy <= width && inner > 0; ++dy) {
                for (int dx = -width; dx <= width; ++dx) {
                    if (dx * dx + dy * dy > r2) continue;
                    const int sx = x + dx;
                    const int sy = y + dy;
                    const int a = (sx < 0 || sy < 0 || sx >= w || sy >= h) ? 0 : qAlpha(filled.pixel(sx, sy));
                    inner = std::min(inner, a);
                    if (inner == 0) break;
                }
            }
            // Keep the part of the pixel's coverage that the shrunk shape lacks.
            const int keep = qAlpha(pixel) * (255 - inner) / 255;
            const QColor colour = QColor::fromRgba(pixel);
            rim.setPixelColor(x, y, QColor(colour.red(), colour.green(), colour.blue(), keep));
        }
    }
    return rim;
}

} // namespace

QIcon materialIcon(const QString& name, const QColor& color, int size, IconStyle style) {
    // Drawing a ligature is slow next to a lookup; lists of cards ask for the
    // same few icons over and over.
    static QHash<QString, QIcon> cache;
    const QString key = name + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') +
                        QString::number(size) + (style == IconStyle::outlined ? QStringLiteral("|o") : QString());
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // The glyph, `px` pixels high, centred in a transparent square.
    auto glyph = [&](int px) {
        QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (!iconFontFamily().isEmpty()) {
            QPainter p(&image);
            QFont font(iconFontFamily());
            font.setPixelSize(px);
            p.setFont(font);
            p.setPen(color);
            p.drawText(image.rect(), Qt::AlignCenter, name);
        }
        return image;
    };
    QPixmap pixmap;
    if (style == IconStyle::filled) {
        pixmap = QPixmap::fromImage(glyph(size));
    } else {
        // Drawn four times larger, so the rim is smooth once scaled down.
        const int scale = 4;
        const QImage rim = outlineOf(glyph(size * scale).convertToFormat(QImage::Format_ARGB32), std::max(1, size * scale / 12));
        pixmap = QPixmap::fromImage(rim.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    const QIcon icon(pixmap);
    if (cache.size() < 2000) cache.insert(key, icon);
    return icon;
}

} // namespace ui
