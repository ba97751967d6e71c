#pragma once
// The one in-memory cart of the run. Lines are kept in the order they were
// first added; adding a product that is already in the cart with the same
// type adds to that line's quantity. Amounts are cents: the tax is 16 % of
// the subtotal rounded once to the cent, shipping a flat 20000.00 when any
// line is a physical product. Listeners (the changed() signal) are told
// synchronously, before the operation prints its console line. The cart is
// never stored and outlives signing out.

#include "core/widgets/cart/cart_item.h"
#include "core/widgets/cart/order.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace supa {
class SupabaseClient;
}

class CartService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kShippingFee = 20000'00;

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

signals:
    void changed();

private:
    CartService();
    supa::SupabaseClient* client() const;

    QList<CartItem> m_items;
};
