#pragma once
// The application's light theme, built from a colour swatch, as a Qt palette
// plus a style sheet and the Inter text font.

#include "platform/ui/colors.h"

#include <QFont>
#include <QPalette>
#include <QString>

#include <memory>

class QApplication;

struct ThemeData {
    ui::Swatch swatch;            // primary swatch
    QColor primary;               // the swatch's primary colour
    QColor scaffoldBackground;    // page background
    QColor errorColor;
    QFont textFont;               // Inter (or the system font when missing)
    QPalette palette;
    QString styleSheet;

    // Installs palette, font and style sheet on the application.
    void applyTo(QApplication& app) const;
};

class AppTheme {
public:
    static std::shared_ptr<const ThemeData> createTheme(const ui::Swatch& swatch);
};
