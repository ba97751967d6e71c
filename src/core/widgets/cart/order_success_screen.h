#pragma once
// The confirmation after a paid order: its short number, date, number of
// lines and total, with the way to the order history or back to shopping.

#include "core/widgets/cart/order.h"

#include <QWidget>

class OrderSuccessScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderSuccessScreen(Order order, QWidget* parent = nullptr);
    const Order& order() const { return m_order; }

private:
    Order m_order;
};
