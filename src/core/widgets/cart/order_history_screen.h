#pragma once
// The signed-in user's orders, newest first, each as a card with its short
// number, date, status, number of lines and total. When the page opens, the
// backend settles each pending order that has a payment (it asks the gateway)
// before the list is shown. Pulling the list down reloads it in place. A
// failed load shows the same empty state as no orders.

#include "core/widgets/cart/order.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;
namespace ui {
class PullToRefresh;
}

class OrderHistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrderHistoryScreen(QWidget* parent = nullptr);

    // The chip colour of a status (compared in lower case).
    static QColor statusColor(const QString& status);

    bool isLoading() const { return isLoading_; }
    const QList<Order>& orders() const { return orders_; }
    ui::PullToRefresh* listArea() const { return m_listArea; }

private:
    QCoro::Task<void> _loadOrders();
    // True when any order was asked about.
    QCoro::Task<bool> _recheckPendingOrders(QList<Order> orders);
    QWidget* _buildOrderCard(const Order& order);
    void _redraw();

    QList<Order> orders_;
    bool isLoading_ = true;
    bool pendingRechecked_ = false;
    QStackedWidget* m_content = nullptr;
    ui::PullToRefresh* m_listArea = nullptr;
    QVBoxLayout* m_list = nullptr;
};
