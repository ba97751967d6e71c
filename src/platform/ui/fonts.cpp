#include "platform/ui/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPixmap>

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

QIcon materialIcon(const QString& name, const QColor& color, int size) {
    // Drawing a ligature is slow next to a lookup; lists of cards ask for the
    // same few icons over and over.
    static QHash<QString, QIcon> cache;
    const QString key = name + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(size);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    if (!iconFontFamily().isEmpty()) {
        QPainter p(&pixmap);
        QFont font(iconFontFamily());
        font.setPixelSize(size);
        p.setFont(font);
        p.setPen(color);
        p.drawText(pixmap.rect(), Qt::AlignCenter, name);
    }
    const QIcon icon(pixmap);
    if (cache.size() < 2000) cache.insert(key, icon);
    return icon;
}

} // namespace ui
