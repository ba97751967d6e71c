/*
 * Small styling helpers shared by widgets: the theme's primary colour, CSS colour text, Inter
 * fonts by pixel size, icon and text labels, chips and a drop shadow. Each label is a new QLabel
 * or ui::ElidedLabel owned by the given parent. Each is styled through its own style sheet, which
 * uses css() for its colours.
 */
#include "core/widgets/style/widget_style.h"

#include "flavour/flavor_config.h"
#include "platform/ui/colors.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>

namespace wstyle {

QColor primary() {
    // Any exception while reading the flavour theme falls back to ui::Colors::green().
    try {
        return FlavorConfig::instance().theme->primary;
    } catch (...) {
        return ui::Colors::green();
    }
}

// The colour is taken by value, so the caller's copy keeps its alpha. Opacity is on the 0 to 1
// scale.
QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

// Alpha is written as a 0 to 255 integer, so opaque red gives rgba(255,0,0,255).
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QFont inter(int px, QFont::Weight weight) {
    QFont f(QStringLiteral("Inter"));
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

QLabel* iconLabel(const QString& name, const QColor& color, int px, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::materialIcon(name, color, px).pixmap(px, px));
    label->setFixedSize(px, px);
    // The "icon:" object name lets the label be found by its icon's name.
    label->setObjectName(QStringLiteral("icon:") + name);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

namespace {
QLabel* styled(QLabel* label, int px, QFont::Weight weight, const QColor& color) {
    label->setFont(inter(px, weight));
    // A transparent background and no border keep a parent's style sheet from painting a box
    // behind the label.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(color)));
    return label;
}
} // namespace

QLabel* text(const QString& t, int px, QFont::Weight weight, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(t, parent);
    // Plain text makes markup characters in `t` show literally.
    label->setTextFormat(Qt::PlainText);
    return styled(label, px, weight, color);
}

QLabel* elidedText(const QString& t, int maxLines, int px, QFont::Weight weight, const QColor& color, QWidget* parent) {
    return styled(new ui::ElidedLabel(t, maxLines, parent), px, weight, color);
}

void softShadow(QWidget* widget, int blur, int dy, int alpha) {
    // The effect is parented to the widget and replaces any effect the widget already had. The
    // shadow is black at `alpha`, shifted only downward by `dy`.
    auto* effect = new QGraphicsDropShadowEffect(widget);
    effect->setBlurRadius(blur);
    effect->setOffset(0, dy);
    effect->setColor(QColor(0, 0, 0, alpha));
    widget->setGraphicsEffect(effect);
}

namespace {

QLabel* chipLook(QLabel* label, const QColor& fg, const QColor& bg, int px) {
    label->setTextFormat(Qt::PlainText);
    label->setFont(inter(px, QFont::DemiBold));
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                             .arg(css(fg), css(bg)));
    // The chip never grows wider than its text needs and keeps a fixed height.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

} // namespace

QLabel* chip(const QString& t, const QColor& fg, const QColor& bg, int px, QWidget* parent) {
    return chipLook(new QLabel(t, parent), fg, bg, px);
}

QLabel* elidedChip(const QString& t, const QColor& fg, const QColor& bg, int px, QWidget* parent) {
    // The chip keeps a single line, cut with an ellipsis when its room is narrower than the text.
    return chipLook(new ui::ElidedLabel(t, 1, parent), fg, bg, px);
}

} // namespace wstyle
