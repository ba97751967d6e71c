/*
 * Builds the light theme from a swatch. Colours go into fields and a QPalette, and the primary
 * colour and its shade 700 are filled into one style sheet. applyTo later installs the palette,
 * the font and the sheet on the application, in that order. The theme is handed out as a const
 * shared pointer, so it cannot change once it is built.
 */
#include "core/theme/app_theme.h"

#include "platform/ui/fonts.h"

#include <QApplication>

std::shared_ptr<const ThemeData> AppTheme::createTheme(const ui::Swatch& swatch) {
    auto theme = std::make_shared<ThemeData>();
    theme->swatch = swatch;
    theme->primary = swatch.primary;
    theme->scaffoldBackground = QColor(0xF3, 0xF4, 0xF6);
    theme->errorColor = QColor(0xB0, 0x00, 0x20);

    // Inter is requested only when the bundled fonts loaded; otherwise the application's current
    // font is kept. Either way the size is then set to 10.5 points.
    const bool inter = ui::loadBundledFonts();
    theme->textFont = inter ? QFont(QStringLiteral("Inter")) : QApplication::font();
    theme->textFont.setPointSizeF(10.5);

    QPalette& p = theme->palette;
    p.setColor(QPalette::Window, theme->scaffoldBackground);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::Text, ui::Colors::black87());
    p.setColor(QPalette::WindowText, ui::Colors::black87());
    p.setColor(QPalette::ButtonText, ui::Colors::black87());
    // Selection and links take the swatch's primary colour, so another swatch recolours them as
    // well as the sheet's buttons.
    p.setColor(QPalette::Highlight, swatch.primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, swatch.primary);
    p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 97));

    // name() gives the "#rrggbb" text the sheet accepts. %1 is the primary colour, used for the
    // raised-button background and the focused field border. %2 is the darker shade 700, shown
    // while a raised button is pressed.
    const QString primary = swatch.primary.name();
    const QString pressed = swatch.shade(700).name();
    // App bars: white, elevation 1, icons black 54 %, title black 87 % 22 px
    // semi-bold. Cards: radius 12 (elevation is drawn by the card widgets).
    // Raised buttons: primary background, 16 px vertical padding, radius 12,
    // white bold 18 px label. Text fields: 1 px black outline, radius 12.
    theme->styleSheet = QStringLiteral(R"(
QWidget#appBar { background: white; border-bottom: 1px solid rgba(0,0,0,31); }
QLabel#appBarTitle { color: rgba(0,0,0,222); font-size: 22px; font-weight: 600; }
QToolButton#appBarAction { color: rgba(0,0,0,138); background: transparent; border: none; padding: 6px; }
QFrame[card="true"] { background: white; border-radius: 12px; border: 1px solid rgba(0,0,0,20); }
QPushButton[raised="true"] { background: %1; color: white; font-size: 18px; font-weight: 700;
  padding: 16px 24px; border-radius: 12px; border: none; }
QPushButton[raised="true"]:pressed { background: %2; }
QPushButton[raised="true"]:disabled { background: rgba(0,0,0,31); color: rgba(0,0,0,97); }
QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit {
  border: 1px solid black; border-radius: 12px; padding: 10px 12px; background: white; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %1; }
)")
                             .arg(primary, pressed);
    return theme;
}

// The sheet is set last; its rules take precedence over the palette for the widgets they select.
void ThemeData::applyTo(QApplication& app) const {
    app.setPalette(palette);
    app.setFont(textFont);
    app.setStyleSheet(styleSheet);
}
