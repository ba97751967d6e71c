#include "platform/ui/plain_text.h"

#include <QTextDocument>

namespace ui {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    // As rich text whose content is the escaped text: shown as typed.
    return QStringLiteral("<p style=\"white-space: pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace ui
