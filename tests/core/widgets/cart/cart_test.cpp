// The in-memory cart, its lines and orders as JSON, and the cart button.
#include "core/widgets/cart/cart_icon_widget.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/cart/order.h"
#include "core/widgets/cart/order_history_screen.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Builds a cart line whose name and description come from the product id. Prices and quantities
// are given in cents and units.
CartItem line(const QString& id, const QString& product, qint64 price, qint64 quantity,
              CartItemType type = CartItemType::physicalProduct) {
    CartItem item;
    item.id = id;
    item.productId = product;
    item.name = QStringLiteral("Item ") + product;
    item.description = QStringLiteral("About ") + product;
    item.price = price;
    item.quantity = quantity;
    item.type = type;
    return item;
}

// A text that is not an object parses to an empty QJsonObject here rather than throwing.
QJsonObject parsed(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

class CartTest : public ::testing::Test {
protected:
    // The cart is a process-wide singleton, so it is reset on both sides of each test.
    void SetUp() override { CartService::resetForTests(); }
    void TearDown() override { CartService::resetForTests(); }
    CartService& cart() { return CartService::instance(); }
};

TEST_F(CartTest, TotalsFollowTheLinesInCents) {
    struct Case {
        const char* name;
        QList<CartItem> lines;
        qint64 subtotal, tax, shipping, total, units;
    };
    // The expected values work out to tax at 16% of the subtotal and one flat shipping fee of
    // 20000'00 when any line is physical. For example, 2×1000'00 + 500'00 = 2500'00, tax 400'00,
    // total 22900'00.
    const QList<Case> cases = {
        {"two lines, one physical",
         {line("a", "p1", 1000'00, 2), line("b", "p2", 500'00, 1, CartItemType::course)},
         2500'00, 400'00, 20000'00, 22900'00, 3},
        {"no physical line pays no shipping",
         {line("a", "p1", 100'00, 1, CartItemType::course), line("b", "p2", 50'00, 2, CartItemType::service),
          line("c", "p3", 10'00, 1, CartItemType::subscription)},
         210'00, 33'60, 0, 243'60, 4},
        {"shipping once for three physical lines of five",
         {line("a", "p1", 1'00, 5), line("b", "p2", 1'00, 5), line("c", "p3", 1'00, 5)},
         15'00, 2'40, 20000'00, 20017'40, 15},
        {"tax rounded once on the subtotal", {line("a", "p1", 1234'50, 1)}, 1234'50, 197'52, 20000'00, 21432'02, 1},
        {"empty cart", {}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Reset per case, since the cases share the fixture's singleton.
        CartService::resetForTests();
        for (const CartItem& item : c.lines) cart().addToCart(item);
        EXPECT_EQ(cart().getSubtotal(), c.subtotal) << c.name;
        EXPECT_EQ(cart().getTax(), c.tax) << c.name;
        EXPECT_EQ(cart().getShippingFee(), c.shipping) << c.name;
        EXPECT_EQ(cart().getTotal(), c.total) << c.name;
        EXPECT_EQ(cart().getItemCount(), c.units) << c.name;
    }
}

TEST_F(CartTest, AddingMergesByProductAndTypeAndListenersHearFirst) {
    base::ConsoleCapture console;
    QStringList heard;
    // The handler records how many lines the console held when it ran, which shows whether the
    // signal fires before the operation prints.
    QObject::connect(&cart(), &CartService::changed, [&] { heard << QString::number(console.lines().size()); });

    cart().addToCart(line("first", "p1", 1000'00, 3));
    CartItem again = line("second", "p1", 999'00, 2);
    again.name = QStringLiteral("Renamed");
    // Same product and type, so this merges into "first" (3+2 units), keeping that line's id, name
    // and price.
    cart().addToCart(again);
    // Same product but a different type, so it becomes a separate line.
    cart().addToCart(line("course", "p1", 1000'00, 1, CartItemType::course));

    const QList<CartItem> items = cart().getCartItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].id, "first") << "a merged line keeps its first id, name and price";
    EXPECT_EQ(items[0].quantity, 5);
    EXPECT_EQ(items[0].price, 1000'00);
    EXPECT_EQ(items[0].name, "Item p1");
    EXPECT_EQ(items[1].type, CartItemType::course);
    // Each listener ran before its operation printed.
    EXPECT_EQ(heard, (QStringList{"0", "2", "4"}));
    // The second add reports the line count (still 1) and the name of the item just added, not the
    // merged line's name.
    EXPECT_EQ(console.lines().mid(2, 2), (QStringList{"✅ Cart updated: 1 items", "   Last added: Renamed x2"}));

    // A copy handed out earlier does not change.
    cart().updateQuantity("first", 7);
    EXPECT_EQ(cart().getCartItems().first().id, "first") << "a new quantity keeps the line's place";
    // A quantity of zero or below removes the line; the following call with −2 removes the course
    // line the same way.
    cart().updateQuantity("first", 0);
    EXPECT_EQ(cart().getCartItems().size(), 1);
    cart().updateQuantity("course", -2);
    EXPECT_TRUE(cart().getCartItems().isEmpty());
    // getCartItems returned a copy, so items still has two entries.
    EXPECT_EQ(items.size(), 2);

    console.clear();
    heard.clear();
    // Updating an unknown id neither signals nor prints.
    cart().updateQuantity("nobody", 3);
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_TRUE(console.lines().isEmpty());
    // Removing an unknown id, unlike updating one, still signals and prints the line count.
    cart().removeFromCart("nobody");
    EXPECT_EQ(heard.size(), 1);
    EXPECT_EQ(console.lines(), (QStringList{"🗑️ Item removed. Cart now has: 0 items"}));
    cart().clearCart();
    EXPECT_TRUE(console.contains("🧹 Cart cleared"));
}

TEST_F(CartTest, RemovingAnOrderKeepsWhatWasAddedSince) {
    cart().addToCart(line("a", "p1", 10'00, 2));
    cart().addToCart(line("b", "p2", 20'00, 1));
    const QList<CartItem> ordered = cart().getCartItems();
    cart().addToCart(line("x", "p1", 10'00, 3));   // merged into "a": 5 units now
    cart().addToCart(line("c", "p3", 30'00, 1));   // a new line
    // Each ordered line's quantity is subtracted from the current one: "a" goes 5−2 = 3, "b" (1−1)
    // disappears and "c", added later, stays.
    cart().removeOrdered(ordered);
    const QList<CartItem> left = cart().getCartItems();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].id, "a");
    EXPECT_EQ(left[0].quantity, 3);
    EXPECT_EQ(left[1].id, "c");
}

TEST_F(CartTest, LinesTravelAsJsonWithTheirTypeTexts) {
    CartItem item = line("id-1", "prod-1", 1500'50, 3);
    item.imageUrl = QStringLiteral("https://example.org/a.png");
    item.metadata = base::OrderedJsonObject{{"sku", QJsonValue::Null}, {"category", "Sensors"}, {"stockQuantity", 4}};
    // The price is written in currency units (150050 cents → 1500.5), the type as
    // "CartItemType.<name>", and metadata in its inserted key order.
    EXPECT_EQ(item.toJson().toJson(),
              QByteArray(R"({"id":"id-1","product_id":"prod-1","name":"Item prod-1","description":"About prod-1","price":1500.5,)"
                         R"("quantity":3,"type":"CartItemType.physicalProduct","image_url":"https://example.org/a.png",)"
                         R"("metadata":{"sku":null,"category":"Sensors","stockQuantity":4}})"));
    const CartItem back = CartItem::fromJson(parsed(item.toJson().toJson()));
    EXPECT_EQ(back.price, 1500'50);
    // After reading, metadata keys come back sorted, since QJsonObject orders keys alphabetically.
    EXPECT_EQ(back.metadata->keys(), (QStringList{"category", "sku", "stockQuantity"}));

    // Only the qualified "CartItemType.<name>" form is recognised; a bare name, an unknown name or
    // null fall back to physicalProduct.
    const QList<QPair<QJsonValue, CartItemType>> types = {
        {"CartItemType.course", CartItemType::course},
        {"CartItemType.subscription", CartItemType::subscription},
        {"course", CartItemType::physicalProduct},
        {"CartItemType.gift", CartItemType::physicalProduct},
        {QJsonValue::Null, CartItemType::physicalProduct},
    };
    for (const auto& [text, type] : types) {
        QJsonObject json = parsed(item.toJson().toJson());
        json.insert("type", text);
        EXPECT_EQ(CartItem::fromJson(json).type, type) << text.toString().toStdString();
    }
    QJsonObject noImage = parsed(item.toJson().toJson());
    noImage.insert("image_url", QJsonValue::Null);
    noImage.remove("metadata");
    EXPECT_FALSE(CartItem::fromJson(noImage).imageUrl.has_value());
    // A fractional or string quantity, a string price and a numeric id each make fromJson throw
    // AppException.
    for (const auto& [key, bad] : QList<QPair<QString, QJsonValue>>{{"quantity", 1.5}, {"quantity", "2"}, {"price", "9"}, {"id", 4}}) {
        QJsonObject broken = parsed(item.toJson().toJson());
        broken.insert(key, bad);
        EXPECT_THROW(CartItem::fromJson(broken), base::AppException) << key.toStdString();
    }
}

TEST_F(CartTest, OrdersReadDefaultsAndWriteElevenKeysInOrder) {
    Order order;
    order.id = QStringLiteral("never-sent");
    order.createdAt = QDateTime::currentDateTime();
    order.userId = QStringLiteral("user-1");
    order.items = {line("a", "p1", 1000'00, 2)};
    order.subtotal = 2000'00;
    order.tax = 320'00;
    order.shippingFee = 20000'00;
    order.total = 22320'00;
    order.shippingAddress = QStringLiteral("Plot 7, Arusha");
    const QByteArray body = order.toJson().toJson();
    // The id and createdAt set above are not written: the body holds the eleven insert columns in
    // this order.
    EXPECT_EQ(order.toJson().keys(), (QStringList{"user_id", "items", "subtotal", "tax", "shipping_fee", "total", "status",
                                                  "payment_method", "tracking_number", "shipping_address", "pesapal_data"}));
    // Amounts are written in currency units from cents (2000'00 → 2000), and unset payment and
    // tracking fields are written as null.
    EXPECT_TRUE(body.contains(R"("subtotal":2000,"tax":320,"shipping_fee":20000,"total":22320,"status":"pending","payment_method":null,"tracking_number":null)"))
        << body.toStdString();
    EXPECT_TRUE(body.contains(R"("items":[{"id":"a","product_id":"p1",)")) << "lines keep their own key order";
    EXPECT_FALSE(body.contains("never-sent"));
    EXPECT_FALSE(body.contains("created_at"));

    QJsonObject row = parsed(body);
    row.insert("id", "0123456789abcdef");
    row.insert("created_at", "2025-03-05T09:07:00+00:00");
    // A null or missing tax or shipping fee reads as 0, and a missing status reads as "pending".
    row.insert("tax", QJsonValue::Null);
    row.remove("shipping_fee");
    row.remove("status");
    const Order read = Order::fromJson(row);
    EXPECT_EQ(read.tax, 0);
    EXPECT_EQ(read.shippingFee, 0);
    EXPECT_EQ(read.status, "pending");
    // shortNumber takes the first eight characters of the id.
    EXPECT_EQ(read.shortNumber(), "01234567");
    EXPECT_EQ(read.items.size(), 1);
    // Items that are not an array make fromJson throw.
    row.insert("items", "not a list");
    EXPECT_THROW(Order::fromJson(row), base::AppException);
}

TEST_F(CartTest, DatesAreShownInLocalTimeWithoutPadding) {
    const QDateTime local(QDate(2025, 3, 5), QTime(9, 7));
    // Day/month/year with neither day nor month padded; the confirmation form adds hour:minute
    // with an unpadded hour.
    EXPECT_EQ(orderHistoryDate(local), "5/3/2025");
    EXPECT_EQ(orderConfirmationDate(local), "5/3/2025 9:07");
    // A zoned time from the backend turns into the device's local time first.
    const QDateTime utc = local.toUTC();
    EXPECT_EQ(orderConfirmationDate(utc), "5/3/2025 9:07");
    EXPECT_EQ(orderConfirmationDate(QDateTime(QDate(2025, 12, 31), QTime(23, 0))), "31/12/2025 23:00");
}

TEST_F(CartTest, StatusColoursAndBadgeTexts) {
    // Matching ignores case ("PAID", "Cancelled"), and a status not listed here, such as
    // "Shipped", gets grey.
    const QList<QPair<QString, QColor>> colours = {
        {"paid", ui::Colors::green()},   {"PAID", ui::Colors::green()}, {"completed", ui::Colors::green()},
        {"pending", ui::Colors::orange()}, {"failed", ui::Colors::red()}, {"Cancelled", ui::Colors::red()},
        {"Shipped", ui::Colors::grey()},
    };
    for (const auto& [status, colour] : colours)
        EXPECT_EQ(OrderHistoryScreen::statusColor(status), colour) << status.toStdString();

    // No badge at zero, and counts above 99 show as "99+".
    const QList<QPair<qint64, std::optional<QString>>> badges = {
        {0, std::nullopt}, {1, "1"}, {3, "3"}, {99, "99"}, {100, "99+"}, {250, "99+"}};
    for (const auto& [units, text] : badges) EXPECT_EQ(CartIconWidget::badgeText(units), text) << units;
}

TEST_F(CartTest, CartButtonRedrawsOnEveryChangeWhileShown) {
    CartIconWidget button;
    button.show();
    settle();
    base::ConsoleCapture console;
    cart().addToCart(line("a", "p1", 1'00, 3));
    // The button redraws asynchronously, so the test waits for each print. The counts are units
    // (3, then 3+100), not lines.
    ASSERT_TRUE(waitUntil([&] { return console.contains("🛒 CartIcon rebuilding: 3 items"); }));
    cart().addToCart(line("b", "p2", 1'00, 100));
    ASSERT_TRUE(waitUntil([&] { return console.contains("🛒 CartIcon rebuilding: 103 items"); }));
    cart().clearCart();
    ASSERT_TRUE(waitUntil([&] { return console.contains("🛒 CartIcon rebuilding: 0 items"); }));
}

} // namespace
