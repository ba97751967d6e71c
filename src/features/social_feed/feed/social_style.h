#pragma once
// Small building blocks of the social screens: Inter text labels that never
// read markup, icon labels and buttons, and colours.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QTextDocument;
class QToolButton;
class QWidget;

namespace social {

QFont inter(int px, QFont::Weight weight = QFont::Normal);
// rgba(...) text for style sheets.
QString css(const QColor& color);
// A plain-text label (data is never read as markup).
QLabel* text(const QString& text, int px, QFont::Weight weight = QFont::Normal,
             const QColor& color = QColor(0, 0, 0, 222), QWidget* parent = nullptr);
// A label showing the Material icon `name`.
QLabel* icon(const QString& name, const QColor& color, int px, QWidget* parent = nullptr);
// A flat round button showing the Material icon `name`, named `accessibleName`.
QToolButton* iconButton(const QString& name, const QColor& color, int px, const QString& accessibleName,
                        QWidget* parent = nullptr);

// Makes `edit` show and edit `document` (a text owned by the caller, which
// outlives the field).
void bindDocument(QPlainTextEdit* edit, QTextDocument* document);

inline QColor grey(int level) {
    switch (level) {
    case 100: return QColor(0xF5, 0xF5, 0xF5);
    case 200: return QColor(0xEE, 0xEE, 0xEE);
    case 300: return QColor(0xE0, 0xE0, 0xE0);
    case 400: return QColor(0xBD, 0xBD, 0xBD);
    case 600: return QColor(0x75, 0x75, 0x75);
    case 700: return QColor(0x61, 0x61, 0x61);
    case 800: return QColor(0x42, 0x42, 0x42);
    default: return QColor(0x9E, 0x9E, 0x9E);
    }
}

} // namespace social
