#pragma once
// The signed-in user's orders, newest first, each as a card with its short
// number, date, status, number of lines and total. Pulling the list down
// reloads it in place. A failed load shows the same empty state as no orders.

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
    QWidget* _buildOrderCard(const Order& order);
    void _redraw();

    QList<Order> orders_;
    bool isLoading_ = true;
    QStackedWidget* m_content = nullptr;
    ui::PullToRefresh* m_listArea = nullptr;
    QVBoxLayout* m_list = nullptr;
};
