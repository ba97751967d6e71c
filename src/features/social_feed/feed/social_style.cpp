/*
 * Builds the styled widgets of the social screens: Inter fonts at pixel sizes, colours as rgba()
 * text for style sheets, plain-text and Material-icon labels, flat icon buttons, and a plain text
 * edit bound to a caller's document. text and iconButton draw on inter, css and ui::materialIcon,
 * so all the screens share one look.
 */
#include "features/social_feed/feed/social_style.h"

#include "platform/ui/fonts.h"

#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

namespace social {

// The size is set in pixels, not points.
QFont inter(int px, QFont::Weight weight) {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Alpha is written as 0 to 255, as Qt style sheets take it: QColor(0, 0, 0, 222) gives
// "rgba(0,0,0,222)".
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QLabel* text(const QString& t, int px, QFont::Weight weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(t, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(inter(px, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(color)));
    return label;
}

QLabel* icon(const QString& name, const QColor& color, int px, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::materialIcon(name, color, px).pixmap(px, px));
    label->setFixedSize(px, px);
    // The name is prefixed, so the camera icon is named "icon:photo_camera" and can be looked up
    // by its icon name.
    label->setObjectName(QStringLiteral("icon:") + name);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QToolButton* iconButton(const QString& name, const QColor& color, int px, const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(ui::materialIcon(name, color, px));
    button->setIconSize(QSize(px, px));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
    return button;
}

// QPlainTextEdit works only with a QPlainTextDocumentLayout, so a document with any other layout
// gets a new one, owned by the document, before being bound.
void bindDocument(QPlainTextEdit* edit, QTextDocument* document) {
    if (!qobject_cast<QPlainTextDocumentLayout*>(document->documentLayout()))
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    edit->setDocument(document);
}

} // namespace social
