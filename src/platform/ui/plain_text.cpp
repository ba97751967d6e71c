/*
 * Keeps backend or user text from being read as markup or as shortcut marks in labels, tool tips
 * and buttons.
 */
#include "platform/ui/plain_text.h"

#include <QTextDocument>

#include <QLabel>
#include <QPalette>

namespace ui {

// For example, "Salt & Pepper" becomes "Salt && Pepper", which shows one ampersand.
QString plainButtonText(const QString& text) { return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

QLabel* plainLabel(const QString& text, int px, QFont::Weight weight, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QString plainToolTip(const QString& text) {
    // Text that Qt would not take for rich text already shows as typed; pre-wrap below keeps the
    // spaces and line breaks.
    if (!Qt::mightBeRichText(text)) return text;
    // As rich text whose content is the escaped text: shown as typed.
    return QStringLiteral("<p style=\"white-space: pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace ui
