#pragma once
// Pieces the forum's pages share: the category badge, the author's avatar
// and icon labels. Members' texts go into ui::plainLabel or ui::ElidedLabel.

#include <QString>

#include <optional>

class QColor;
class QDateTime;
class QLayout;
class QLabel;
class QWidget;

namespace forum {

// The category badge of a card, or of the post page (larger).
QWidget* categoryBadge(const QString& category, bool large, QWidget* parent = nullptr);
// A round avatar: the picture at `avatarUrl`, else the name's initial on light purple.
QWidget* avatar(const QString& name, const std::optional<QString>& avatarUrl, int radius, QWidget* parent = nullptr);
// The author row of a post: avatar, name and age, and the category badge;
// `large` on the post page.
QLayout* authorRow(const QString& name, const std::optional<QString>& avatarUrl, const QDateTime& createdAt,
                   const QString& category, bool large, QWidget* parent);
// A Material icon as a label.
QLabel* iconLabel(const QString& ligature, const QColor& color, int px, QWidget* parent = nullptr);
// "background: rgba(...)" style text of a colour.
QString rgba(const QColor& color);

} // namespace forum
