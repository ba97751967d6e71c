#include "features/edtech_hub/forum/forum_widgets.h"

#include "features/edtech_hub/forum/forum_post.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/elided_label.h"
#include "platform/base/relative_time.h"
#include "platform/ui/fonts.h"
#include "platform/ui/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace forum {

QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 2));
}

QLayout* authorRow(const QString& name, const std::optional<QString>& avatarUrl, const QDateTime& createdAt,
                   const QString& category, bool large, QWidget* parent) {
    auto* top = new QHBoxLayout;
    top->setSpacing(large ? 12 : 10);
    top->addWidget(avatar(name, avatarUrl, large ? 24 : 20, parent));
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* author = new ui::ElidedLabel(name, 1, parent);
    author->setObjectName(QStringLiteral("postAuthor"));
    QFont bold = author->font();
    bold.setPixelSize(large ? 15 : 14);
    bold.setBold(true);
    author->setFont(bold);
    who->addWidget(author);
    QLabel* age = ui::plainLabel(base::formatTimeAgo(createdAt), 12, QFont::Normal, QColor(0x75, 0x75, 0x75), parent);
    age->setObjectName(QStringLiteral("postAge"));
    who->addWidget(age);
    top->addLayout(who, 1);
    top->addWidget(categoryBadge(category, large, parent), 0, Qt::AlignTop);
    return top;
}

QLabel* iconLabel(const QString& ligature, const QColor& color, int px, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::materialIcon(ligature, color, px).pixmap(px, px));
    label->setFixedSize(px, px);
    label->setObjectName(QStringLiteral("icon_") + ligature);
    return label;
}

QWidget* categoryBadge(const QString& category, bool large, QWidget* parent) {
    const CategoryStyle style = categoryStyle(category);
    auto* badge = new QFrame(parent);
    badge->setObjectName(QStringLiteral("categoryBadge"));
    badge->setProperty("category", category);
    badge->setProperty("badgeColor", style.color.name());
    QColor fill = style.color, border = style.color;
    fill.setAlphaF(0.10f);
    border.setAlphaF(0.30f);
    badge->setStyleSheet(QStringLiteral("QFrame#categoryBadge { background: %1; border: 1px solid %2; border-radius: %3px; }")
                             .arg(rgba(fill), rgba(border))
                             .arg(large ? 14 : 12));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(large ? 12 : 8, large ? 6 : 4, large ? 12 : 8, large ? 6 : 4);
    row->setSpacing(4);
    row->addWidget(iconLabel(style.icon, style.color, large ? 16 : 14, badge));
    QLabel* label = ui::plainLabel(categoryLabel(category), large ? 13 : 11, QFont::DemiBold, style.color, badge);
    label->setObjectName(QStringLiteral("categoryLabel"));
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    row->addWidget(label);
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    badge->setMaximumWidth(large ? 200 : 160);
    return badge;
}

QWidget* avatar(const QString& name, const std::optional<QString>& avatarUrl, int radius, QWidget* parent) {
    auto* circle = new ui::CircleAvatar(radius, parent);
    circle->setObjectName(QStringLiteral("avatar"));
    circle->setBackground(purple50());
    circle->setLetters(initialOf(name), purple700());
    if (avatarUrl && !avatarUrl->isEmpty()) circle->setImageUrl(*avatarUrl);
    circle->setFixedSize(2 * radius, 2 * radius);
    return circle;
}

} // namespace forum
