#include "core/widgets/cart/cart_service.h"

#include "core/models/money.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>

#include <memory>

using base::consolePrint;

namespace {
std::unique_ptr<CartService>& holder() {
    static std::unique_ptr<CartService> cart;
    return cart;
}
} // namespace

CartService::CartService() = default;

CartService& CartService::instance() {
    if (!holder()) holder().reset(new CartService);
    return *holder();
}

void CartService::resetForTests() { holder().reset(); }

supa::SupabaseClient* CartService::client() const {
    return supa::SupabaseClient::isInitialized() ? &supa::SupabaseClient::instance() : nullptr;
}

void CartService::addToCart(const CartItem& item) {
    bool merged = false;
    for (CartItem& line : m_items) {
        if (line.productId == item.productId && line.type == item.type) {
            line = line.copyWith(line.quantity + item.quantity);
            merged = true;
            break;
        }
    }
    if (!merged) m_items.append(item);
    emit changed();
    consolePrint(QStringLiteral("✅ Cart updated: %1 items").arg(m_items.size()));
    consolePrint(QStringLiteral("   Last added: %1 x%2").arg(item.name).arg(item.quantity));
}

void CartService::updateQuantity(const QString& itemId, qint64 quantity) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const CartItem& l) { return l.id == itemId; });
    if (it == m_items.end()) return;
    if (quantity > 0) *it = it->copyWith(quantity);
    else m_items.erase(it);
    emit changed();
    consolePrint(QStringLiteral("📝 Quantity updated. Total items: %1").arg(m_items.size()));
}

void CartService::removeFromCart(const QString& itemId) {
    m_items.removeIf([&](const CartItem& l) { return l.id == itemId; });
    emit changed();
    consolePrint(QStringLiteral("🗑️ Item removed. Cart now has: %1 items").arg(m_items.size()));
}

void CartService::clearCart() {
    m_items.clear();
    emit changed();
    consolePrint(QStringLiteral("🧹 Cart cleared"));
}

void CartService::removeOrdered(const QList<CartItem>& ordered) {
    for (const CartItem& paid : ordered) {
        const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const CartItem& l) { return l.id == paid.id; });
        if (it == m_items.end()) continue;
        const qint64 left = it->quantity - paid.quantity;
        if (left > 0) *it = it->copyWith(left);
        else m_items.erase(it);
    }
    emit changed();
    consolePrint(QStringLiteral("🧹 Ordered items removed. Cart now has: %1 items").arg(m_items.size()));
}

qint64 CartService::getItemCount() const {
    qint64 count = 0;
    for (const CartItem& line : m_items) count += line.quantity;
    return count;
}

qint64 CartService::getSubtotal() const {
    qint64 subtotal = 0;
    for (const CartItem& line : m_items) subtotal += line.lineTotal();
    return subtotal;
}

qint64 CartService::getTax() const { return money::taxOf(getSubtotal()); }

bool CartService::hasPhysicalProduct() const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const CartItem& l) { return l.type == CartItemType::physicalProduct; });
}

qint64 CartService::getShippingFee() const { return hasPhysicalProduct() ? kShippingFee : 0; }

qint64 CartService::getTotal() const { return getSubtotal() + getTax() + getShippingFee(); }

QCoro::Task<std::optional<Order>> CartService::createOrder(QString shippingAddress) {
    supa::SupabaseClient* backend = client();
    if (!backend) co_return std::nullopt;
    const std::optional<supa::User> user = backend->auth().currentUser();
    if (!user) co_return std::nullopt;

    Order order;
    order.createdAt = QDateTime::currentDateTime();
    order.userId = user->id;
    order.items = m_items;
    order.subtotal = getSubtotal();
    order.tax = getTax();
    order.shippingFee = getShippingFee();
    order.total = getTotal();
    order.status = QStringLiteral("pending");
    order.shippingAddress = shippingAddress;
    std::optional<Order> stored;
    try {
        const supa::Query query = backend->from(QStringLiteral("orders")).insertOrdered(order.toJson()).select(QStringLiteral("*"));
        const QJsonObject row = co_await query.single();
        stored = Order::fromJson(row);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error creating order: ") + base::errorText(e));
        co_return std::nullopt;
    }
    co_return stored;
}

QCoro::Task<QList<Order>> CartService::getUserOrders() {
    QList<Order> orders;
    supa::SupabaseClient* backend = client();
    if (!backend) co_return orders;
    const std::optional<supa::User> user = backend->auth().currentUser();
    if (!user) co_return orders;
    try {
        const supa::Query query = backend->from(QStringLiteral("orders"))
                                      .select(QStringLiteral("*"))
                                      .eq(QStringLiteral("user_id"), user->id)
                                      .order(QStringLiteral("created_at"), supa::Desc);
        const supa::PostgrestResponse response = co_await query.execute();
        for (const QJsonValue& row : response.rows()) {
            if (!row.isObject()) throw base::AppException(QStringLiteral("an order row is not an object"));
            orders.append(Order::fromJson(row.toObject()));
        }
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching orders: ") + base::errorText(e));
        co_return QList<Order>();
    }
    co_return orders;
}
