// The store's records and rules without a backend: product conversion, the
// grid and header arithmetic, filters, badges, and the details page as a
// user works it.
#include "core/screens/makerspace_products/maker_space_product.h"
#include "core/screens/makerspace_products/maker_space_screen.h"
#include "core/screens/makerspace_products/product_card.h"
#include "core/screens/makerspace_products/product_details_screen.h"
#include "core/widgets/cart/cart_icon_widget.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <QDialog>
#include <QJsonArray>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Builds one product row with every field the parser requires. The keys in extra are inserted
// afterwards, and insert replaces a key that is already there, so for example row({{"price",
// "45000"}}) swaps the numeric price for text.
QJsonObject row(QJsonObject extra = {}) {
    QJsonObject r{{"id", "prod-1"},
                  {"created_at", "2025-03-05T09:07:00.123456+00:00"},
                  {"updated_at", "2025-03-05T09:07:00+00:00"},
                  {"name", "Arduino Uno"},
                  {"description", "A microcontroller board"},
                  {"category", "Arduino & Microcontrollers"},
                  {"price", 45000}};
    for (auto it = extra.begin(); it != extra.end(); ++it) r.insert(it.key(), it.value());
    return r;
}

// Starts from the parsed base row and overwrites only what the filter tests look at. The id is set
// to the name so the products in a list differ. The default description "plain" contains no search
// word, so the filter cases depend only on the descriptions they pass in.
MakerSpaceProduct product(const QString& name, const QString& category, bool featured = false,
                          const QString& description = QStringLiteral("plain")) {
    MakerSpaceProduct p = MakerSpaceProduct::fromJson(row());
    p.id = name;
    p.name = name;
    p.category = category;
    p.isFeatured = featured;
    p.description = description;
    return p;
}

// Null arrays and absent optional fields must parse to the defaults checked below rather than
// fail.
TEST(StoreRecords, ProductDefaultsAndFailures) {
    const MakerSpaceProduct p = MakerSpaceProduct::fromJson(row({{"image_urls", QJsonValue::Null},
                                                                 {"tags", QJsonValue::Null},
                                                                 {"features", QJsonValue::Null}}));
    EXPECT_EQ(p.stockQuantity, 0);
    EXPECT_EQ(p.minOrderQuantity, 1);
    EXPECT_EQ(p.maxOrderQuantity, 100);
    EXPECT_TRUE(p.isAvailable);
    EXPECT_FALSE(p.isFeatured);
    EXPECT_EQ(p.estimatedDeliveryDays, 3);
    EXPECT_EQ(p.averageRating, 0.0);
    EXPECT_EQ(p.reviewCount, 0);
    EXPECT_EQ(p.soldCount, 0);
    EXPECT_TRUE(p.imageUrls.isEmpty());
    EXPECT_TRUE(p.tags.isEmpty());
    // A null features value stays std::nullopt. An empty list is a separate state, which the
    // details-page test uses to show that both hide the section.
    EXPECT_FALSE(p.features.has_value()) << "null features stay absent, not empty";
    EXPECT_FALSE(p.useCases.has_value());
    EXPECT_FALSE(p.primaryImage().has_value());
    // The JSON price 45000 is stored in hundredths: 45000 × 100 = 4500000, written here as
    // 45000'00.
    EXPECT_EQ(p.price, 45000'00);
    // primaryImage is the first entry of image_urls, and it is empty when that list is empty.
    EXPECT_EQ(MakerSpaceProduct::fromJson(row({{"image_urls", QJsonArray{"a", "b"}}})).primaryImage(), "a");

    // Each case breaks exactly one field, and each one must make fromJson throw AppException. The
    // lambda is needed because row() can only add or replace keys, not remove one. The case name
    // is printed when a check fails.
    const QList<QPair<QString, QJsonObject>> broken = {
        {"price as text", row({{"price", "45000"}})},
        {"no created_at", [] { QJsonObject r = row(); r.remove("created_at"); return r; }()},
        {"bad date", row({{"updated_at", "yesterday"}})},
        {"image url not text", row({{"image_urls", QJsonArray{"a", 3}}})},
        {"tag not text", row({{"tags", QJsonArray{true}}})},
        {"stock with a fraction", row({{"stock_quantity", 2.5}})},
    };
    for (const auto& [name, json] : broken)
        EXPECT_THROW(MakerSpaceProduct::fromJson(json), base::AppException) << name.toStdString();
}

TEST(StoreRecords, InsertBodyHasTwentyFiveKeysInOrder) {
    MakerSpaceProduct p = MakerSpaceProduct::fromJson(row());
    // A price of 1999'99 hundredths must be written as 1999.99 in the body text.
    p.price = 1999'99;
    const base::OrderedJsonObject body = p.toJson();
    // The insert body has a fixed key order, and the server-owned id and timestamps are not in it.
    EXPECT_EQ(body.keys(),
              (QStringList{"name", "description", "category", "sub_category", "price", "original_price", "stock_quantity",
                           "min_order_quantity", "max_order_quantity", "image_urls", "video_url", "specifications",
                           "features", "use_cases", "manufacturer", "model", "is_available", "is_featured",
                           "shipping_info", "estimated_delivery_days", "average_rating", "review_count", "sold_count",
                           "tags", "sku"}));
    const QByteArray text = body.toJson();
    // An absent optional is written as an explicit null rather than being left out, so all 25 keys
    // always appear.
    EXPECT_TRUE(text.contains(R"("price":1999.99,"original_price":null,)")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"("features":null,)"));
    EXPECT_TRUE(text.contains(R"("sku":null})"));
    EXPECT_FALSE(text.contains(R"("id")"));
    EXPECT_FALSE(text.contains("created_at"));

    // ProductCategory::all() hands back a list that the caller can change without affecting later
    // calls: the first entry is still "Electronics" and there are still 10 entries.
    QStringList first = ProductCategory::all();
    first[0] = QStringLiteral("changed");
    EXPECT_EQ(ProductCategory::all().first(), "Electronics");
    EXPECT_EQ(ProductCategory::all().size(), 10);
}

TEST(StoreRecords, DiscountBadgeAndStars) {
    struct Case {
        std::optional<qint64> original;
        qint64 price;
        std::optional<int> percent;
    };
    // Worked cases: 200→150 gives 50/200 = 25. 300→200 gives 33.3, shown as 33. 300→100 gives
    // 66.7, shown as 67, so the value is rounded rather than truncated. A price of 0 gives 100.
    // There is no badge when the original price is missing, is zero, equals the price or is below
    // it.
    const QList<Case> cases = {
        {200'00, 150'00, 25}, {200'00, 200'00, std::nullopt}, {std::nullopt, 150'00, std::nullopt},
        {0, 150'00, std::nullopt}, {100'00, 0, 100}, {300'00, 200'00, 33}, {300'00, 100'00, 67},
        {150'00, 200'00, std::nullopt},
    };
    for (const Case& c : cases) {
        MakerSpaceProduct p = MakerSpaceProduct::fromJson(row());
        p.originalPrice = c.original;
        p.price = c.price;
        EXPECT_EQ(p.discountPercent(), c.percent) << c.price;
    }
    // filledStars drops the fraction and clamps to 0..5: 4.7→4, 0.99→0, 7.3→5, -1→0.
    const QList<QPair<double, int>> stars = {{4.7, 4}, {5.0, 5}, {7.3, 5}, {-1.0, 0}, {0.99, 0}, {3.0, 3}};
    for (const auto& [rating, filled] : stars) EXPECT_EQ(ProductDetailsScreen::filledStars(rating), filled) << rating;
}

TEST(StoreScreenRules, GridColumnsHeaderAndFilters) {
    // The column breakpoints are 600, 1000 and 1400. Any width below 600, including 0, gives one
    // column.
    const QList<QPair<double, int>> widths = {{599, 1}, {600, 2}, {999, 2}, {1000, 3}, {1399, 3}, {1400, 4}, {0, 1}};
    for (const auto& [width, columns] : widths) EXPECT_EQ(MakerSpaceScreen::columnsForWidth(width), columns) << width;

    // The header starts 180 high and shrinks by the scroll offset, with 0 as the floor and 180 as
    // the cap for negative offsets. Opacity is height/180, so an offset of 130 gives a height of
    // 50 and an opacity of 50/180.
    const QList<std::tuple<double, double, double>> header = {
        {0, 180, 1.0}, {90, 90, 0.5}, {130, 50, 50.0 / 180}, {180, 0, 0.0}, {400, 0, 0.0}, {-20, 180, 1.0}};
    for (const auto& [offset, height, opacity] : header) {
        EXPECT_EQ(MakerSpaceScreen::headerHeightForOffset(offset), height) << offset;
        EXPECT_DOUBLE_EQ(MakerSpaceScreen::headerOpacity(height), opacity) << offset;
    }

    // The list is built so "robot" hits a name in another case ("robotics kit"), a description
    // only ("For ROBOT joints"), and two different categories.
    const QList<MakerSpaceProduct> all = {
        product("Robot Arm", "Robotics", true, "Six axis"),
        product("Servo Pack", "Robotics", false, "For ROBOT joints"),
        product("Soldering Iron", "Tools & Equipment", true, "60 W"),
        product("robotics kit", "Learning Kits", false, "Build a rover"),
    };
    const auto names = [](const QList<MakerSpaceProduct>& list) {
        QStringList out;
        for (const auto& p : list) out << p.name;
        return out;
    };
    struct Case {
        QString category, query;
        bool featured;
        QStringList shown;
    };
    // "All" turns the category filter off. Otherwise the category must match exactly, including
    // case. The query ignores case but not spaces, and it searches names and descriptions. The
    // featured flag keeps only featured products, and the input order is preserved.
    const QList<Case> cases = {
        {"All", "", false, {"Robot Arm", "Servo Pack", "Soldering Iron", "robotics kit"}},
        {"All", "ROBOT", false, {"Robot Arm", "Servo Pack", "robotics kit"}},   // names and descriptions, any case
        {"Robotics", "robot", false, {"Robot Arm", "Servo Pack"}},
        {"Robotics", "robot", true, {"Robot Arm"}},
        {"robotics", "", false, {}},                                           // the category matches exactly
        {"All", " arm", false, {"Robot Arm"}},                                  // spaces count
        {"All", "", true, {"Robot Arm", "Soldering Iron"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(MakerSpaceScreen::filterProducts(all, c.category, c.query, c.featured)), c.shown)
            << c.category.toStdString() << "/" << c.query.toStdString();
}

// Each test gets a shown 900×900 window holding a navigator whose root is a blank page. The cart
// is reset before and after each test so its items do not carry over from one test to the next.
class DetailsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        installFlavour({Feature::personalProfile});
        CartService::resetForTests();
        window = std::make_unique<QWidget>();
        window->resize(900, 900);
        nav = new ui::Navigator(window.get());
        nav->resize(900, 900);
        nav->setRootBuilder([] { return new QWidget; });
        window->show();
    }
    void TearDown() override {
        // Destroying the window also destroys the navigator and its pages through Qt parent
        // ownership, before the cart is cleared.
        window.reset();
        CartService::resetForTests();
    }
    // Pushes the details page under the "/product" route and waits for it to settle. The raw
    // pointer is returned only so the test can inspect the page.
    ProductDetailsScreen* open(MakerSpaceProduct p) {
        auto* page = new ProductDetailsScreen(std::move(p));
        nav->push(page, "/product");
        settle();
        return page;
    }
    static QToolButton* tool(QWidget* page, const char* name) { return page->findChild<QToolButton*>(name); }
    static QPushButton* addButton(QWidget* page) { return page->findChild<QPushButton*>("addToCartButton"); }

    std::unique_ptr<QWidget> window;
    ui::Navigator* nav = nullptr;
};

// With a stock of 3, five taps on plus stop at 3 and five taps on minus stop at 1. The buttons
// stay enabled at both bounds.
TEST_F(DetailsPageTest, QuantityStaysBetweenOneAndTheStock) {
    MakerSpaceProduct p = product("Sensor", "Sensors");
    p.stockQuantity = 3;
    ProductDetailsScreen* page = open(p);
    for (int i = 0; i < 5; ++i) click(tool(page, "quantityPlus"));
    EXPECT_EQ(page->quantity(), 3);
    EXPECT_TRUE(tool(page, "quantityPlus")->isEnabled()) << "the buttons stay enabled at their bounds";
    for (int i = 0; i < 5; ++i) click(tool(page, "quantityMinus"));
    EXPECT_EQ(page->quantity(), 1);

    // The two cases are stock 0 while available, and stock 5 while unavailable. Either one shows
    // "Out of Stock", disables the add button and keeps the quantity at 1.
    for (const auto& [stock, available] : QList<QPair<int, bool>>{{0, true}, {5, false}}) {
        MakerSpaceProduct none = product("Gone", "Sensors");
        none.stockQuantity = stock;
        none.isAvailable = available;
        ProductDetailsScreen* gone = open(none);
        click(tool(gone, "quantityPlus"));
        EXPECT_EQ(gone->quantity(), 1);
        EXPECT_EQ(addButton(gone)->text(), "Out of Stock");
        EXPECT_FALSE(addButton(gone)->isEnabled());
        EXPECT_TRUE(showsText(gone, "Out of Stock"));
    }
}

TEST_F(DetailsPageTest, AddingShowsTheDialogAndTheCartButtonFollows) {
    CartIconWidget cartButton;
    cartButton.show();
    MakerSpaceProduct p = product("Sensor", "Sensors");
    p.stockQuantity = 4;
    p.reviewCount = 12;
    p.averageRating = 4.7;
    p.imageUrls = {"http://127.0.0.1:9/a.png", "http://127.0.0.1:9/b.png", "http://127.0.0.1:9/c.png"};
    ProductDetailsScreen* page = open(p);
    // The rating label and the four filled stars both come from the rating 4.7, which matches
    // filledStars(4.7) == 4.
    EXPECT_TRUE(showsText(page, "4.7 (12 reviews)"));
    EXPECT_EQ(page->findChildren<QLabel*>("filledStar").size(), 4);
    EXPECT_EQ(page->findChildren<QWidget*>("thumbnail").size(), 3);
    // The first thumbnail starts selected. Tapping the third one moves the selection to index 2.
    EXPECT_EQ(page->findChildren<QWidget*>("thumbnail").first()->property("selected").toBool(), true);
    click(page->findChildren<QWidget*>("thumbnail").at(2));
    EXPECT_EQ(page->selectedImageIndex(), 2);

    // Captures console output, where the cart icon logs its item count each time it rebuilds.
    base::ConsoleCapture console;
    // Two taps on plus from the starting quantity of 1 give 3, which is what the dialog text
    // reports.
    for (int i = 0; i < 2; ++i) click(tool(page, "quantityPlus"));
    click(addButton(page));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    QDialog* dialog = ui::activeModal();
    EXPECT_TRUE(showsText(dialog, "Added to Cart"));
    EXPECT_TRUE(showsText(dialog, "3 x Sensor added to your cart"));
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Continue Shopping") click(b);
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    EXPECT_EQ(nav->currentPage(), page) << "Continue Shopping leaves the details page open";
    EXPECT_EQ(page->quantity(), 3) << "the quantity is not reset";
    // The cart icon outside the page follows the cart and rebuilds with 3 items.
    ASSERT_TRUE(waitUntil([&] { return console.contains("🛒 CartIcon rebuilding: 3 items"); }));

    // Two more of the same product make one line of 5, beyond the stock of 4.
    click(tool(page, "quantityMinus"));
    // The quantity is now 2. Added to the 3 already in the cart, that makes one line of 5, which
    // shows the cart does not cap a line at the stock of 4.
    click(addButton(page));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    for (auto* b : ui::activeModal()->findChildren<QPushButton*>())
        if (b->text() == "View Cart") click(b);
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == "/cart"; }));
    ASSERT_EQ(CartService::instance().getCartItems().size(), 1);
    const CartItem added = CartService::instance().getCartItems().first();
    EXPECT_EQ(added.quantity, 5);
    // The cart line carries only sku and category as metadata, in that order, and uses the first
    // image as its picture.
    EXPECT_EQ(added.metadata->keys(), (QStringList{"sku", "category"}));
    EXPECT_EQ(added.imageUrl, "http://127.0.0.1:9/a.png");
    ASSERT_TRUE(waitUntil([&] { return console.contains("🛒 CartIcon rebuilding: 5 items"); }));
}

TEST_F(DetailsPageTest, OptionalSectionsShowOnlyWithContent) {
    MakerSpaceProduct bare = product("Bare", "Other");
    // An empty features list, not just an absent one, keeps "Key Features" hidden.
    bare.features = QStringList{};
    ProductDetailsScreen* page = open(bare);
    for (const char* heading : {"Key Features", "Specifications"}) EXPECT_FALSE(showsText(page, heading)) << heading;
    EXPECT_TRUE(page->findChildren<QWidget*>("thumbnail").isEmpty());

    MakerSpaceProduct full = product("Full", "Other");
    full.features = QStringList{"Fast", "Small"};
    full.specifications = QJsonObject{{"Voltage", 5}, {"Wireless", true}, {"Size", "2 cm"}};
    full.shippingInfo = QStringLiteral("Ships in 2 days");
    full.originalPrice = 60000'00;
    full.imageUrls = {"http://127.0.0.1:9/only.png"};
    page = open(full);
    // Specification values of any JSON type appear as text: 5, true and "2 cm". An original price
    // of 60000 against 45000 gives 15000/60000 = 25%, shown as "-25%" next to both prices.
    for (const char* text : {"Key Features", "Fast", "Specifications", "5", "true", "2 cm", "Ships in 2 days", "-25%",
                             "TZS 60000", "TZS 45000"})
        EXPECT_TRUE(showsText(page, text)) << text;
    // A single image is shown without a thumbnail strip.
    EXPECT_TRUE(page->findChildren<QWidget*>("thumbnail").isEmpty()) << "one picture needs no strip";
}

} // namespace
