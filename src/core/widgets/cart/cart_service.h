#pragma once
// The one in-memory cart of the run. Lines are kept in the order they were
// first added; adding a product that is already in the cart with the same
// type adds to that line's quantity. Amounts are cents: the tax is 16 % of
// the subtotal rounded once to the cent, shipping a flat 20000.00 when any
// line is a physical product. Listeners (the changed() signal) are told
// synchronously, before the operation prints its console line. The cart is
// never stored. It belongs to the session that filled it: when the member
// signs out or another account signs in, it is emptied.
//
// The cart also follows the orders whose payment it started: it reads their
// rows now and then (the client never writes a status), and the lines of an
// order leave the cart once its row reads paid, whichever page is open then.
// Lines whose order is being checked cannot be ordered again meanwhile.

#include "core/widgets/cart/cart_item.h"
#include "core/widgets/cart/order.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <optional>

namespace supa {
class AuthStateStream;
class SupabaseClient;
struct AuthState;
}

class CartService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kShippingFee = 20000'00;
    // How often the rows of the followed orders are read.
    static constexpr std::chrono::milliseconds kOrderPollInterval{2000};

    static CartService& instance();
    // Tests: an empty cart with no listeners.
    static void resetForTests();

    void addToCart(const CartItem& item);
    void updateQuantity(const QString& itemId, qint64 quantity);
    void removeFromCart(const QString& itemId);
    void clearCart();
    // Removes exactly these lines as they were ordered: a line whose quantity
    // grew meanwhile keeps the units added since; lines added meanwhile stay.
    void removeOrdered(const QList<CartItem>& ordered);

    QList<CartItem> getCartItems() const { return m_items; }
    qint64 getItemCount() const;
    qint64 getSubtotal() const;
    qint64 getTax() const;
    qint64 getShippingFee() const;
    qint64 getTotal() const;
    bool hasPhysicalProduct() const;

    // The cart as a "pending" order of the signed-in user; none when nobody
    // is signed in or the backend refused it ("Error creating order: ...").
    QCoro::Task<std::optional<Order>> createOrder(QString shippingAddress);
    // The signed-in user's orders, newest first; empty on any failure.
    QCoro::Task<QList<Order>> getUserOrders();

    // Follows `order`, placed from this cart, until its row reads paid
    // (its lines leave the cart), failed or cancelled.
    void followOrder(const Order& order);
    // The order's row was read as paid: its lines leave the cart, once.
    void orderPaid(const QString& orderId);
    // Marks a payment check of the order as running or ended.
    void setPaymentCheck(const QString& orderId, bool running);
    // Whether a line now in the cart belongs to an order being checked.
    bool hasLinesInPaymentCheck() const;
    // Reads the rows of the followed orders and settles those that are paid,
    // failed or cancelled. Errors are printed, never thrown.
    QCoro::Task<void> refreshFollowedOrders();

signals:
    void changed();

private:
    struct FollowedOrder {
        QString id;
        QList<CartItem> items;
        bool checking = false;
    };

    CartService();
    supa::SupabaseClient* client() const;
    void followSession();
    void onSession(const supa::AuthState& state);
    QCoro::Task<void> pollFollowedOrders();

    QList<CartItem> m_items;
    QList<FollowedOrder> m_followed;
    QTimer m_poll;
    // Changes whenever the session passes to someone else; answers read for
    // an earlier session are dropped.
    quint64 m_generation = 0;
    QPointer<supa::AuthStateStream> m_session;
    std::optional<QString> m_owner;
};
