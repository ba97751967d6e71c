#pragma once
// The cart button of the main app bar: a cart icon with a red badge counting
// the units in the cart ("99+" from 100), redrawn whenever the cart changes;
// a tap opens the cart page.

#include <QString>
#include <QToolButton>

#include <optional>

class CartIconWidget : public QToolButton {
    Q_OBJECT
public:
    explicit CartIconWidget(QWidget* parent = nullptr);

    // The badge's text for a unit count; none for an empty cart.
    static std::optional<QString> badgeText(qint64 units);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _onCartChanged();
};
