#pragma once
// Helpers for widget tests: what a user sees (visible label texts) and
// where to click.

#include "core/theme/app_theme.h"
#include "flavour/flavor_config.h"
#include "platform/ui/colors.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <ostream>

#include <memory>

// Readable QString and QStringList values in assertion messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) { *os << '[' << list.join(" | ").toStdString() << ']'; }
QT_END_NAMESPACE

namespace testing_support {

inline void installFlavour(QList<Feature> features) {
    FlavorConfig config;
    config.appName = QStringLiteral("Tallowyn Test");
    config.theme = AppTheme::createTheme(ui::Colors::greenSwatch());
    config.enabledFeatures = std::move(features);
    config.primaryColor = QColor::fromRgba(0xFF2196F3);
    FlavorConfig::installForTests(config);
}

// Texts of the labels inside `root` that the user can see.
inline QStringList visibleTexts(const QWidget* root) {
    QStringList out;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty()) out.append(label->text());
    }
    return out;
}

inline bool showsText(const QWidget* root, const QString& text) { return visibleTexts(root).contains(text); }

// The visible widget inside `root` whose accessible name is `name`.
template <typename T = QWidget>
T* byAccessibleName(const QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>()) {
        if (w->accessibleName() == name && w->isVisibleTo(root)) return w;
    }
    return nullptr;
}

inline void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

inline void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

} // namespace testing_support
