// The store's pages on a real X display with the application theme, wide and
// narrow. Set TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "core/screens/makerspace_products/add_product_screen.h"
#include "core/screens/makerspace_products/maker_space_screen.h"
#include "core/screens/makerspace_products/product_details_screen.h"
#include "core/screens/makerspace_products/store_fixture.h"
#include "core/widgets/cart/order_history_screen.h"
#include "core/widgets/cart/order_success_screen.h"
#include "platform/supabase/storage_client.h"
#include "platform/ui/fonts.h"
#include "platform/ui/media_picker.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

#include <QTest>

using namespace store_testing;
using testing_support::saveScreenshot;

namespace {

// Screenshot tests on top of the store fixture. Fonts and theme are applied before the base SetUp
// builds the window, so every page pushed onto it uses them.
class StoreScreenshots : public StoreBackendTest {
protected:
    void SetUp() override {
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        StoreBackendTest::SetUp();
    }
    void TearDown() override {
        ui::setPickSource({});
        StoreBackendTest::TearDown();
    }
    // Pictures uploaded by a seller; the products are put in with them.
    void stock() {
        // Signs up as a seller and uploads each product's picture through the storage client, then
        // inserts the product with SQL. The picture's public URL is listed twice, so each product
        // holds two pictures. Every product gets rating 4.6, 18 reviews, 42 sold, two features,
        // three specifications and a shipping note.
        signUpAs("management");
        const supa::StorageFileApi bucket = client().storage().from("product-images");
        // Each entry holds name, picture colour, category, price, stock, and the values for
        // is_featured and original_price. Line Following Robot Kit has 0 stock.
        const QList<std::tuple<QString, QColor, QString, QString, int, QString>> products = {
            {"Arduino Uno R3", QColor(0x00, 0x87, 0x8F), "Arduino & Microcontrollers", "45000", 25, "true, 52000"},
            {"Ultrasonic Distance Sensor", QColor(0x1E, 0x88, 0xE5), "Sensors", "8500", 40, "false, null"},
            {"Line Following Robot Kit", QColor(0xF4, 0x51, 0x1E), "Robotics", "120000", 0, "true, null"},
            {"Digital Multimeter", QColor(0x6D, 0x4C, 0x41), "Tools & Equipment", "38000", 7, "false, 40000"},
            {"Solar Learning Kit", QColor(0x43, 0xA0, 0x47), "Learning Kits", "65000", 12, "false, null"},
        };
        int i = 0;
        for (const auto& [name, colour, category, price, stock, extra] : products) {
            const QString file = writePicture(pictures, QStringLiteral("p%1.png").arg(i), colour, "PNG");
            // Objects are named products/shot_0.png to products/shot_4.png, one per product.
            const QString object = QStringLiteral("products/shot_%1.png").arg(i++);
            const supa::FileOptions options;
            runTask(bucket.upload(object, file, options));
            addProduct(name, category, price, stock,
                       "is_featured, original_price, image_urls, average_rating, review_count, sold_count, features, "
                       "specifications, shipping_info",
                       extra + ", array[" + q(bucket.getPublicUrl(object)) + ", " + q(bucket.getPublicUrl(object)) +
                           "], 4.6, 18, 42, array['Easy to wire', 'Works with 5 V and 3.3 V'], "
                           "'{\"Voltage\": \"5 V\", \"Pins\": 14, \"Weight\": \"25 g\"}'::jsonb, "
                           "'Ships within 2-3 business days'");
        }
    }
    QTemporaryDir pictures;
};

TEST_F(StoreScreenshots, StoreDetailsFormHistoryAndConfirmation) {
    stock();
    // The same pages are captured at 1400 and at 480 pixels wide. Each round pops back to the root
    // page.
    for (const auto& [width, suffix] : QList<QPair<int, QString>>{{1400, "wide"}, {480, "narrow"}}) {
        window->resize(width, 900);
        nav->resize(width, 900);
        auto* store = new MakerSpaceScreen;
        nav->push(store, "/store");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([&] { return !store->isLoading(); }));
        // Waits until every visible picture has stopped loading. Hidden pictures are not waited
        // on.
        ASSERT_TRUE(waitUntil([&] {
            const auto images = store->findChildren<ui::NetworkImage*>();
            return std::all_of(images.begin(), images.end(), [](ui::NetworkImage* i) {
                return !i->isVisible() || i->state() != ui::NetworkImage::State::loading;
            });
        }));
        settle();
        saveScreenshot(window.get(), "store-" + suffix + ".png");

        // The last product in the store's list is opened in detail. Here every picture must stop
        // loading, visible or not.
        auto* details = new ProductDetailsScreen(store->allProducts().last());
        nav->push(details, "/product");
        ASSERT_TRUE(waitUntil([&] {
            const auto images = details->findChildren<ui::NetworkImage*>();
            return std::all_of(images.begin(), images.end(),
                               [](ui::NetworkImage* i) { return i->state() != ui::NetworkImage::State::loading; });
        }));
        settle();
        saveScreenshot(window.get(), "details-" + suffix + ".png");
        nav->pop();

        // Both picture files are held by the form before the shot is taken.
        const QString a = writePicture(pictures, "a.png", QColor(0x8E, 0x24, 0xAA), "PNG");
        const QString b = writePicture(pictures, "b.png", QColor(0xFF, 0xB3, 0x00), "PNG");
        ui::setPickSource([a, b](ui::PickKind, QWidget*) -> QCoro::Task<QStringList> { co_return QStringList{a, b}; });
        auto* form = new AddProductScreen;
        nav->push(form, "/add-product");
        click(button(form, "Add Multiple"));
        ASSERT_TRUE(waitUntil([&] { return form->heldImages().size() == 2; }));
        // Clears the bar raised by the picks so it stays out of the picture.
        ui::MessageBarHost::of(window.get())->clear();
        settle();
        saveScreenshot(window.get(), "form-" + suffix + ".png");
        // Pops the form, then the store.
        nav->pop();
        nav->pop();
    }

    // Two orders of a buyer.
    signUpAs("student");
    // Product ids are ordered by name, so the two orders use Arduino Uno R3 and then Digital
    // Multimeter.
    const QStringList ids = backend().sql("select string_agg(id::text, ',' order by name) from public.makerspace_products").split(',');
    for (int n = 0; n < 2; ++n) {
        // The cart is reset for each order, so each order has one line: the first of quantity 1,
        // the second of quantity 2.
        CartService::resetForTests();
        CartItem line;
        line.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        line.productId = ids.at(n);
        line.name = QStringLiteral("Line");
        line.description = QStringLiteral("About");
        // Reads the price from the row in cents, so 45000 becomes 4500000.
        line.price = backend().sql("select (price * 100)::bigint from public.makerspace_products where id = " + q(ids.at(n))).toLongLong();
        line.quantity = n + 1;
        CartService::instance().addToCart(line);
        ASSERT_TRUE(runTask(CartService::instance().createOrder("Plot 7, Arusha")).has_value());
    }
    // The earlier order is marked paid, so the history shows one paid order and one pending order.
    backend().sql("update public.orders set status = 'paid' where id = (select id from public.orders order by created_at limit 1)");
    // These orders are fetched for the confirmation page, which shows the first one in the list.
    const QList<Order> orders = runTask(CartService::instance().getUserOrders());
    for (const auto& [width, suffix] : QList<QPair<int, QString>>{{1400, "wide"}, {480, "narrow"}}) {
        window->resize(width, 900);
        nav->resize(width, 900);
        auto* history = new OrderHistoryScreen;
        nav->push(history, "/orders");
        ASSERT_TRUE(waitUntil([&] { return !history->isLoading(); }));
        settle();
        saveScreenshot(window.get(), "history-" + suffix + ".png");
        nav->pop();
        nav->push(new OrderSuccessScreen(orders.first()), "/success");
        settle();
        saveScreenshot(window.get(), "confirmation-" + suffix + ".png");
        nav->pop();
    }
}

TEST_F(StoreScreenshots, LongTextsStayInsideTheStorePages) {
    signUpAs("management");
    // A run of 330 letters in the name, and 300-letter words in a feature, a specification key and
    // value, the shipping note and the second product's category, give the layout unbroken text to
    // fit.
    const QString longName = QStringLiteral("Robot arm kit ") + QString(330, QLatin1Char('w'));
    const QString word = QString(300, QLatin1Char('x'));
    addProduct(longName, "Robotics", "120000", 5,
               "features, specifications, shipping_info",
               "array[" + q("Servo " + word) + "], '{\"" + word + "\": \"" + word + "\"}'::jsonb, " +
                   q("Ships from " + word));
    addProduct("Servo", "Robotics " + word, "9000", 3);
    for (const auto& [width, suffix] : QList<QPair<int, QString>>{{1400, "wide"}, {480, "narrow"}}) {
        SCOPED_TRACE(width);
        window->resize(width, 900);
        nav->resize(width, 900);
        auto* store = new MakerSpaceScreen;
        nav->push(store, "/store");
        ASSERT_TRUE(waitUntil([&] { return !store->isLoading(); }));
        settle();
        // The page must not grow wider than the window, and cutOffTexts must report no text.
        EXPECT_LE(store->width(), width);
        EXPECT_EQ(testing_support::cutOffTexts(window.get()), QStringList());
        saveScreenshot(window.get(), "store-long-texts-" + suffix + ".png");

        // The long-named product is picked from the loaded list so its details can be opened.
        MakerSpaceProduct product;
        for (const MakerSpaceProduct& p : store->allProducts())
            if (p.name == longName) product = p;
        auto* details = new ProductDetailsScreen(product);
        nav->push(details, "/product");
        settle();
        EXPECT_LE(details->width(), width);
        EXPECT_EQ(testing_support::cutOffTexts(window.get()), QStringList());
        saveScreenshot(window.get(), "details-long-texts-" + suffix + ".png");
        // Pops the details and the store so the next width starts from the root page.
        nav->pop();
        nav->pop();
        settle();
    }
}

} // namespace
