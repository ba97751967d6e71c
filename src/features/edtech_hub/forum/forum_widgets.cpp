/*
 * Builds the forum widgets that several pages share: author rows, category badges, round avatars
 * and icon labels. authorRow(large, parent) creates an empty row and returns pointers to its
 * parts, so AuthorRow::show can fill it and fill it again when a card is reused. The overload that
 * takes post data builds and fills a row in one step and hands back only the layout. CategoryBadge
 * remembers its category and colour, restyles its icon and label only when the category changes,
 * and paints its rounded box from a pixmap shared through QPixmapCache.
 */
#include "features/edtech_hub/forum/forum_widgets.h"

#include "features/edtech_hub/forum/forum_post.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/elided_label.h"
#include "platform/base/relative_time.h"
#include "platform/ui/fonts.h"
#include "platform/ui/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

namespace forum {

// Channels are written as 0–255 and alpha as a fraction with two decimals. For example,
// QColor(123, 31, 162, 128) gives "rgba(123, 31, 162, 0.50)", since 128/255 ≈ 0.502.
QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 2));
}

AuthorRow authorRow(bool large, QWidget* parent) {
    AuthorRow row;
    row.layout = new QHBoxLayout;
    row.layout->setSpacing(large ? 12 : 10);
    const int radius = large ? 24 : 20;
    // The avatar starts with no name and no URL; show() sets its letters and picture afterwards.
    row.avatar = avatar(QString(), std::nullopt, radius, parent);
    row.layout->addWidget(row.avatar);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* author = new ui::ElidedLabel(QString(), 1, parent);
    author->setObjectName(QStringLiteral("postAuthor"));
    QFont bold = author->font();
    bold.setPixelSize(large ? 15 : 14);
    bold.setBold(true);
    author->setFont(bold);
    row.name = author;
    who->addWidget(author);
    row.age = ui::plainLabel(QString(), 12, QFont::Normal, QColor(0x75, 0x75, 0x75), parent);
    row.age->setObjectName(QStringLiteral("postAge"));
    who->addWidget(row.age);
    // Stretch 1 gives the name column all spare width, so the badge keeps its own width at the
    // right edge, pinned to the top.
    row.layout->addLayout(who, 1);
    row.badge = new CategoryBadge(QString(), large, parent);
    row.layout->addWidget(row.badge, 0, Qt::AlignTop);
    return row;
}

void AuthorRow::show(const QString& author, const std::optional<QString>& avatarUrl, const QDateTime& createdAt,
                     const QString& category) {
    // Letters are set on every call, so a reused card never keeps the previous author's initial.
    avatar->setLetters(initialOf(author), purple700());
    // An absent URL becomes an empty string. It is passed to the avatar only when it differs from
    // the current one, so refilling a card with the same author does not set the same picture
    // again.
    const QString url = avatarUrl.value_or(QString());
    if (url != avatar->imageUrl()) avatar->setImageUrl(url);
    name->setText(author);
    age->setText(base::formatTimeAgo(createdAt));
    badge->setCategory(category);
}

QLayout* authorRow(const QString& name, const std::optional<QString>& avatarUrl, const QDateTime& createdAt,
                   const QString& category, bool large, QWidget* parent) {
    // The AuthorRow value is dropped here. Its widgets stay alive through `parent`, and the layout
    // is the caller's to add.
    AuthorRow row = authorRow(large, parent);
    row.show(name, avatarUrl, createdAt, category);
    return row.layout;
}

QLabel* iconLabel(const QString& ligature, const QColor& color, int px, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(ui::materialIcon(ligature, color, px).pixmap(px, px));
    label->setFixedSize(px, px);
    // The object name comes from the ligature, e.g. "school" gives "icon_school".
    label->setObjectName(QStringLiteral("icon_") + ligature);
    return label;
}

CategoryBadge::CategoryBadge(const QString& category, bool large, QWidget* parent) : QWidget(parent), m_large(large) {
    setObjectName(QStringLiteral("categoryBadge"));
    auto* row = new QHBoxLayout(this);
    // Margins are 12×6 for the large badge and 8×4 for the small one.
    row->setContentsMargins(large ? 12 : 8, large ? 6 : 4, large ? 12 : 8, large ? 6 : 4);
    row->setSpacing(4);
    const int px = large ? 16 : 14;
    m_icon = new QLabel(this);
    m_icon->setFixedSize(px, px);
    row->addWidget(m_icon);
    m_label = ui::plainLabel(QString(), large ? 13 : 11, QFont::DemiBold, Qt::black, this);
    m_label->setObjectName(QStringLiteral("categoryLabel"));
    row->addWidget(m_label);
    // A Maximum width policy plus the 200/160 cap keeps a long label from widening the row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setMaximumWidth(large ? 200 : 160);
    // m_colour is still invalid at this point, so the early return in setCategory cannot fire.
    // That holds even for the empty category authorRow passes in, which equals the empty
    // m_category, so the first call always styles the badge.
    setCategory(category);
}

void CategoryBadge::setCategory(const QString& category) {
    // A repeated category is skipped only once a colour has been set.
    if (category == m_category && m_colour.isValid()) return;
    m_category = category;
    const CategoryStyle style = categoryStyle(category);
    m_colour = style.color;
    setProperty("category", category);
    setProperty("badgeColor", style.color.name());
    const int px = m_large ? 16 : 14;
    m_icon->setObjectName(QStringLiteral("icon_") + style.icon);
    m_icon->setPixmap(ui::materialIcon(style.icon, style.color, px).pixmap(px, px));
    m_label->setText(categoryLabel(category));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    m_label->setPalette(palette);
    // The new colour changes the pixmap cache key, so the next paint draws or finds a box in that
    // colour.
    update();
}

void CategoryBadge::paintEvent(QPaintEvent*) {
    // The rounded box is drawn once per colour and size and then copied: a
    // list repaints many badges on every scroll step, and an antialiased fill
    // costs far more than a copy.
    const qreal ratio = devicePixelRatioF();
    // Colour, size, pixel ratio and the large flag together make up the key. Badges that match in
    // all of them share one pixmap; a resize or colour change gets its own.
    const QString key = QStringLiteral("forumCategoryBadge:%1:%2x%3@%4:%5")
                            .arg(m_colour.name(QColor::HexArgb))
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(m_large);
    QPixmap box;
    if (!QPixmapCache::find(key, &box)) {
        // The pixmap is allocated in device pixels, e.g. a 120×26 badge at ratio 2 is 240×52.
        // Setting the ratio lets the painter below keep working in widget coordinates.
        box = QPixmap(size() * ratio);
        box.setDevicePixelRatio(ratio);
        box.fill(Qt::transparent);
        QPainter p(&box);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_colour, border = m_colour;
        // The fill is the category colour at 10 % opacity and the border at 30 %.
        fill.setAlphaF(0.10f);
        border.setAlphaF(0.30f);
        const qreal radius = m_large ? 14 : 12;
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // Insetting by half a pixel centres the 1-pixel pen on whole pixels inside the widget, so
        // the border is not cut off at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.end();
        QPixmapCache::insert(key, box);
    }
    QPainter(this).drawPixmap(0, 0, box);
}

QWidget* categoryBadge(const QString& category, bool large, QWidget* parent) {
    return new CategoryBadge(category, large, parent);
}

// The initial is always set as a fallback; the picture is requested only for a present, non-empty
// URL.
ui::CircleAvatar* avatar(const QString& name, const std::optional<QString>& avatarUrl, int radius, QWidget* parent) {
    auto* circle = new ui::CircleAvatar(radius, parent);
    circle->setObjectName(QStringLiteral("avatar"));
    circle->setBackground(purple50());
    circle->setLetters(initialOf(name), purple700());
    if (avatarUrl && !avatarUrl->isEmpty()) circle->setImageUrl(*avatarUrl);
    // The widget is a square of twice the radius, e.g. radius 16 gives 32×32.
    circle->setFixedSize(2 * radius, 2 * radius);
    return circle;
}

} // namespace forum
