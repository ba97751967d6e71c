/*
 * Keeps the in-memory cart in one lazily created instance, which every instance() call attaches to
 * the current auth session. When the session passes to another owner, a generation counter is
 * bumped, followed orders are dropped and the cart is emptied. Edits change m_items and emit
 * changed(). followOrder records an order's lines and starts a single-shot timer, whose timeout
 * runs pollFollowedOrders. That refreshes the rows and re-arms the timer while any order is still
 * followed.
 */
#include "core/widgets/cart/cart_service.h"

#include "core/models/money.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>

#include <memory>

using base::consolePrint;

namespace {
// Held in a unique_ptr so resetForTests can destroy the cart; the next instance() call then builds
// a new one.
std::unique_ptr<CartService>& holder() {
    static std::unique_ptr<CartService> cart;
    return cart;
}
} // namespace

CartService::CartService() {
    // Single-shot: pollFollowedOrders re-arms the timer only after a refresh finishes. Reads are
    // therefore spaced by the interval after each answer, not on a fixed clock.
    m_poll.setSingleShot(true);
    m_poll.setInterval(kOrderPollInterval);
    connect(&m_poll, &QTimer::timeout, this, [this] { base::startDetached(pollFollowedOrders()); });
}

CartService& CartService::instance() {
    if (!holder()) holder().reset(new CartService);
    // Runs on every access, so a client initialised after the cart was created is still picked up.
    holder()->followSession();
    return *holder();
}

void CartService::followSession() {
    if (!supa::SupabaseClient::isInitialized()) return;
    supa::AuthClient& auth = supa::SupabaseClient::instance().auth();
    supa::AuthStateStream* stream = auth.onAuthStateChange();
    // An unchanged stream already has this listener, so comparing pointers avoids subscribing
    // twice. The QPointer turns null if the stream is destroyed, and a later stream then gets a
    // new listener.
    if (m_session == stream) return;
    m_session = stream;
    // Whatever the cart holds now was filled in the current session.
    const std::optional<supa::User> user = auth.currentUser();
    // The owner is recorded here without bumping the generation, so lines added before the
    // listener was attached are kept.
    m_owner = user ? std::optional<QString>(user->id) : std::nullopt;
    stream->listen(this, [this](const supa::AuthState& state) { onSession(state); });
}

void CartService::onSession(const supa::AuthState& state) {
    const std::optional<QString> owner = state.session ? std::optional<QString>(state.session->user.id) : std::nullopt;
    // An event reporting the same user id as before changes nothing. A sign-out gives an empty
    // owner, which differs from any signed-in id.
    if (owner == m_owner) return;
    m_owner = owner;
    // A refreshFollowedOrders still waiting on the network sees the new generation when it resumes
    // and discards its answer.
    ++m_generation;
    m_followed.clear();
    m_poll.stop();
    // changed() fires only if lines were actually dropped.
    if (m_items.isEmpty()) return;
    m_items.clear();
    emit changed();
    consolePrint(QStringLiteral("🧹 Cart emptied: the session ended"));
}

void CartService::resetForTests() { holder().reset(); }

supa::SupabaseClient* CartService::client() const {
    return supa::SupabaseClient::isInitialized() ? &supa::SupabaseClient::instance() : nullptr;
}

// Lines merge on productId and type, not on id. For example, adding 2 of a product already held as
// 3 gives one line of 5 that keeps the old line's id and price.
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
    // An unknown id returns before any signal. A quantity of zero or less removes the line.
    if (it == m_items.end()) return;
    if (quantity > 0) *it = it->copyWith(quantity);
    else m_items.erase(it);
    emit changed();
    consolePrint(QStringLiteral("📝 Quantity updated. Total items: %1").arg(m_items.size()));
}

void CartService::removeFromCart(const QString& itemId) {
    // changed() is emitted even when no line had this id.
    m_items.removeIf([&](const CartItem& l) { return l.id == itemId; });
    emit changed();
    consolePrint(QStringLiteral("🗑️ Item removed. Cart now has: %1 items").arg(m_items.size()));
}

void CartService::clearCart() {
    m_items.clear();
    emit changed();
    consolePrint(QStringLiteral("🧹 Cart cleared"));
}

// Lines are matched by id. If 3 were ordered and the line has since grown to 5, left is 2 and the
// line keeps 2 units. If it has shrunk to 2, left is -1 and the line is erased.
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

// Counts units, not lines: lines of 3 and 1 give 4.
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

// taxOf gets the whole subtotal, so the tax is rounded once rather than per line.
qint64 CartService::getTax() const { return money::taxOf(getSubtotal()); }

bool CartService::hasPhysicalProduct() const {
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const CartItem& l) { return l.type == CartItemType::physicalProduct; });
}

// The flat fee applies however many physical lines or units the cart holds.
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
    // The lines and amounts are taken at call time; later cart edits do not change this order.
    order.items = m_items;
    order.subtotal = getSubtotal();
    order.tax = getTax();
    order.shippingFee = getShippingFee();
    order.total = getTotal();
    order.status = QStringLiteral("pending");
    order.shippingAddress = shippingAddress;
    std::optional<Order> stored;
    try {
        // The row the backend returns is parsed and handed back, not the local object, so the
        // caller sees what was stored.
        const supa::Query query = backend->from(QStringLiteral("orders")).insertOrdered(order.toJson()).select(QStringLiteral("*"));
        const QJsonObject row = co_await query.single();
        stored = Order::fromJson(row);
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error creating order: ") + base::errorText(e));
        co_return std::nullopt;
    }
    co_return stored;
}

void CartService::followOrder(const Order& order) {
    // An order without an id, or one already followed, is ignored, so each order has at most one
    // entry.
    if (order.id.isEmpty()) return;
    for (const FollowedOrder& followed : m_followed)
        if (followed.id == order.id) return;
    // The lines are copied now, so removeOrdered later subtracts exactly what was ordered.
    m_followed.append(FollowedOrder{order.id, order.items});
    if (!m_poll.isActive()) m_poll.start();
}

void CartService::orderPaid(const QString& orderId) {
    const auto it = std::find_if(m_followed.begin(), m_followed.end(), [&](const FollowedOrder& o) { return o.id == orderId; });
    if (it == m_followed.end()) return;
    // The lines are copied before the entry is erased. Erasing first makes a repeated call for the
    // same id a no-op, so the lines leave only once.
    const QList<CartItem> ordered = it->items;
    m_followed.erase(it);
    removeOrdered(ordered);
}

void CartService::setPaymentCheck(const QString& orderId, bool running) {
    for (FollowedOrder& followed : m_followed)
        if (followed.id == orderId) followed.checking = running;
}

// True only while a checked order still has a line with the same id in the cart. Once those lines
// are gone, the check blocks nothing.
bool CartService::hasLinesInPaymentCheck() const {
    for (const FollowedOrder& followed : m_followed) {
        if (!followed.checking) continue;
        for (const CartItem& ordered : followed.items)
            if (std::any_of(m_items.begin(), m_items.end(), [&](const CartItem& l) { return l.id == ordered.id; }))
                return true;
    }
    return false;
}

QCoro::Task<void> CartService::refreshFollowedOrders() {
    supa::SupabaseClient* backend = client();
    if (!backend || m_followed.isEmpty()) co_return;
    // The service can be destroyed during the await. The QPointer and the generation captured here
    // are checked before any member is touched afterwards.
    QPointer<CartService> self(this);
    const quint64 generation = m_generation;
    QList<supa::Value> ids;
    // Only orders followed at this moment are asked about; orders followed during the await are
    // never pruned below.
    for (const FollowedOrder& followed : m_followed) ids.append(followed.id);
    QList<QPair<QString, QString>> statuses;
    try {
        const supa::Query query = backend->from(QStringLiteral("orders")).select(QStringLiteral("id,status")).in(QStringLiteral("id"), ids);
        const supa::PostgrestResponse response = co_await query.execute();
        for (const QJsonValue& row : response.rows())
            statuses.append({row[QStringLiteral("id")].toString(), row[QStringLiteral("status")].toString().toLower()});
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error checking orders: ") + base::errorText(e));
        co_return;
    }
    if (!self || generation != m_generation) co_return;
    // A row this user can no longer read is not followed any further.
    m_followed.removeIf([&](const FollowedOrder& o) {
        const bool asked = std::any_of(ids.begin(), ids.end(), [&](const supa::Value& v) { return v.text() == o.id; });
        const bool read = std::any_of(statuses.begin(), statuses.end(), [&](const auto& s) { return s.first == o.id; });
        return asked && !read;
    });
    for (const auto& [id, status] : statuses) {
        // Paid and completed both go through orderPaid, which removes the lines. Any other status,
        // such as pending, stays followed.
        if (status == QLatin1String("paid") || status == QLatin1String("completed")) {
            orderPaid(id);
        } else if (status == QLatin1String("failed") || status == QLatin1String("cancelled")) {
            // Failed or cancelled orders are dropped, and their lines stay in the cart.
            m_followed.removeIf([&](const FollowedOrder& o) { return o.id == id; });
        }
    }
}

QCoro::Task<void> CartService::pollFollowedOrders() {
    QPointer<CartService> self(this);
    co_await refreshFollowedOrders();
    // The timer is re-armed only while orders remain and nothing else started it during the
    // refresh.
    if (self && !m_followed.isEmpty() && !m_poll.isActive()) m_poll.start();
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
            // One row that is not an object throws, and the catch then returns an empty list
            // instead of skipping that row.
            if (!row.isObject()) throw base::AppException(QStringLiteral("an order row is not an object"));
            orders.append(Order::fromJson(row.toObject()));
        }
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error fetching orders: ") + base::errorText(e));
        co_return QList<Order>();
    }
    co_return orders;
}
