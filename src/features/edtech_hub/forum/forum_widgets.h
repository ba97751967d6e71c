#pragma once
// Pieces the forum's pages share: the category badge, the author's avatar
// and icon labels. Members' texts go into ui::plainLabel or ui::ElidedLabel.

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QDateTime;
class QHBoxLayout;
class QLayout;
class QLabel;
class QWidget;

namespace ui {
class CircleAvatar;
}

namespace forum {

class CategoryBadge;

// The category badge of a card, or of the post page (larger): the category's
// icon and label on its colour at 10 % inside a border at 30 %. Painted, not
// styled, so a list of cards shares one style sheet; a reused card shows
// another post's category with setCategory.
class CategoryBadge : public QWidget {
    Q_OBJECT
public:
    CategoryBadge(const QString& category, bool large, QWidget* parent = nullptr);
    void setCategory(const QString& category);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_large;
    QColor m_colour;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QString m_category;
};

QWidget* categoryBadge(const QString& category, bool large, QWidget* parent = nullptr);
// A round avatar: the picture at `avatarUrl`, else the name's initial on light purple.
ui::CircleAvatar* avatar(const QString& name, const std::optional<QString>& avatarUrl, int radius, QWidget* parent = nullptr);
// The author row of a post: avatar, name and age, and the category badge;
// `large` on the post page. show() fills it (again, on a reused card).
struct AuthorRow {
    QHBoxLayout* layout = nullptr;
    ui::CircleAvatar* avatar = nullptr;
    QLabel* name = nullptr;
    QLabel* age = nullptr;
    CategoryBadge* badge = nullptr;
    void show(const QString& author, const std::optional<QString>& avatarUrl, const QDateTime& createdAt,
              const QString& category);
};
AuthorRow authorRow(bool large, QWidget* parent);
QLayout* authorRow(const QString& name, const std::optional<QString>& avatarUrl, const QDateTime& createdAt,
                   const QString& category, bool large, QWidget* parent);
// A Material icon as a label.
QLabel* iconLabel(const QString& ligature, const QColor& color, int px, QWidget* parent = nullptr);
// "background: rgba(...)" style text of a colour.
QString rgba(const QColor& color);

} // namespace forum
