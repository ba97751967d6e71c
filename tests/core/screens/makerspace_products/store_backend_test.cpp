// The store, the product form and orders against the local backend, as the
// users of each role work them, and what the backend lets each of them do.
#include "core/screens/makerspace_products/add_product_screen.h"
#include "core/screens/makerspace_products/maker_space_screen.h"
#include "core/screens/makerspace_products/maker_space_service.h"
#include "core/screens/makerspace_products/product_card.h"
#include "core/screens/makerspace_products/product_details_screen.h"
#include "core/screens/makerspace_products/product_grid.h"
#include "core/screens/makerspace_products/store_fixture.h"
#include "core/widgets/cart/cart_icon_widget.h"
#include "core/widgets/cart/order_history_screen.h"
#include "core/widgets/cart/order_success_screen.h"
#include "platform/base/console.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/storage_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/pull_to_refresh.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace store_testing;

namespace {

// This fixture adds helpers for opening the store, filling the product form and counting stored
// pictures, and it owns the directory the test pictures are written to.
class StoreBackend : public StoreBackendTest {
protected:
    // The picker stub set by a test is process-wide. Clearing it here keeps a later test from
    // receiving paths into this test's temporary directory.
    void TearDown() override {
        ui::setPickSource({});
        StoreBackendTest::TearDown();
    }
    // Pushes a fresh store page and waits for its first load. EXPECT is used rather than ASSERT
    // because gtest's fatal assertions only compile in functions that return void.
    MakerSpaceScreen* openStore() {
        auto* store = new MakerSpaceScreen;
        nav->push(store, "/store");
        EXPECT_TRUE(waitUntil([&] { return !store->isLoading(); }));
        settle();
        return store;
    }
    // Only the cards the grid currently shows, so after a category or search filter this lists
    // what the user would see.
    static QList<ProductCard*> cards(MakerSpaceScreen* store) {
        return store->findChild<ProductGrid*>()->visibleCards();
    }
    // Finds the field by its accessible name and sets single-line or multi-line text. A field of
    // any other widget kind is left as it was. A failed ASSERT here returns from this helper, not
    // from the calling test.
    static void type(QWidget* root, const QString& label, const QString& text) {
        QWidget* field = byAccessibleName<QWidget>(root, label);
        ASSERT_NE(field, nullptr) << label.toStdString();
        if (auto* line = qobject_cast<QLineEdit*>(field)) line->setText(text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) plain->setPlainText(text);
    }
    // The count is read with SQL straight from the storage table, so it sees every object in the
    // bucket, whatever the signed-in user is allowed to read.
    static int storedPictures() { return backend().sql("select count(*) from storage.objects where bucket_id = 'product-images'").toInt(); }
    // Opens the form from the store's add action and fills every field but the pictures.
    AddProductScreen* openForm(MakerSpaceScreen* store) {
        // The add button must exist and be visible, which it is for the seller roles that call
        // this helper.
        auto* add = byAccessibleName<QToolButton>(store, "Add Product");
        EXPECT_TRUE(add && add->isVisible());
        click(add);
        EXPECT_TRUE(waitUntil([&] { return nav->currentRouteName() == "/add-product"; }));
        auto* form = qobject_cast<AddProductScreen*>(nav->currentPage());
        // The padded name checks trimming (it is stored as "Line Follower Kit"). "45000.50" checks
        // that cents survive. The blank original price and the all-space SKU check that empty
        // optional fields are stored as null.
        type(form, "Product Name", "  Line Follower Kit ");
        type(form, "Description", "Two sensors and a chassis");
        type(form, "Price (TZS)", "45000.50");
        type(form, "Original Price", "");
        type(form, "Stock Quantity", "12");
        type(form, "SKU", "   ");
        // The form's first combo box is taken to be the category picker.
        form->findChild<QComboBox*>()->setCurrentText("Robotics");
        return form;
    }

    // Picture files written by writePicture live here for the whole test, and the directory is
    // removed with the fixture.
    QTemporaryDir pictures;
};

TEST_F(StoreBackend, SellerAddsAProductWithTwoPicturesAndFindsItInTheStore) {
    signUpAs("management");
    const QString png = writePicture(pictures, "front.png", Qt::darkGreen, "PNG");
    const QString jpg = writePicture(pictures, "back.JPG", Qt::darkBlue, "JPG");
    // The stubbed picker hands back both files at once, PNG first, so the upload order and indexes
    // are known.
    ui::setPickSource([png, jpg](ui::PickKind, QWidget*) -> QCoro::Task<QStringList> { co_return QStringList{png, jpg}; });

    MakerSpaceScreen* store = openStore();
    EXPECT_TRUE(store->canAddProducts());
    EXPECT_TRUE(showsText(store, "No products found"));
    AddProductScreen* form = openForm(store);
    type(form, "Feature", "Fast");
    // Pressing Return in the feature field adds "Fast" to the feature list, which is checked on
    // the stored product below.
    QTest::keyClick(byAccessibleName<QLineEdit>(form, "Feature"), Qt::Key_Return);
    click(button(form, "Add Multiple"));
    ASSERT_TRUE(waitUntil([&] { return form->heldImages().size() == 2; }));
    EXPECT_TRUE(waitForBar("2 image(s) selected"));
    const QList<QLabel*> labels = form->findChildren<QLabel*>();
    // Of the two held pictures, exactly one carries the MAIN label.
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "MAIN"; }), 1);

    click(button(form, "Add Product"));
    // Uploading two pictures and inserting the row can take a while, so the test allows 20 seconds
    // for the form to pop back to the store.
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == store; }, std::chrono::seconds(20)));
    EXPECT_TRUE(waitForBar("Product added successfully!"));
    ASSERT_TRUE(waitUntil([&] { return !store->isLoading() && store->allProducts().size() == 1; }));

    const MakerSpaceProduct stored = store->allProducts().first();
    EXPECT_EQ(stored.name, "Line Follower Kit");
    // The price is held in cents: "45000.50" typed into the form becomes 45000'50, that is
    // 4500050.
    EXPECT_EQ(stored.price, 45000'50);
    EXPECT_EQ(stored.category, "Robotics");
    EXPECT_FALSE(stored.sku.has_value()) << "a blank SKU is sent as null";
    EXPECT_FALSE(stored.originalPrice.has_value());
    EXPECT_EQ(stored.features, QStringList{"Fast"});
    ASSERT_EQ(stored.imageUrls.size(), 2);
    // Objects are named products/<digits>_<index>.<extension>. The index follows the pick order
    // and the extension is lowercased, so back.JPG becomes ..._1.jpg.
    EXPECT_TRUE(QRegularExpression(R"(/product-images/products/\d+_0\.png$)").match(stored.imageUrls[0]).hasMatch()) << stored.imageUrls[0].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(/product-images/products/\d+_1\.jpg$)").match(stored.imageUrls[1]).hasMatch()) << stored.imageUrls[1].toStdString();
    EXPECT_EQ(storedPictures(), 2);

    // The card shows it, picture and all.
    ASSERT_EQ(cards(store).size(), 1);
    ProductCard* card = cards(store).first();
    EXPECT_EQ(card->product().name, "Line Follower Kit");
    ASSERT_TRUE(waitUntil([&] { return card->image()->state() == ui::NetworkImage::State::loaded; }));
    // The card rounds to whole shillings: 45000.50 is shown as TZS 45001.
    EXPECT_TRUE(showsText(store, "TZS 45001"));
}

TEST_F(StoreBackend, TheFormChecksEverythingBeforeAnyUpload) {
    signUpAs("employer");
    const QString png = writePicture(pictures, "one.png", Qt::red, "PNG");
    ui::setPickSource([png](ui::PickKind, QWidget*) -> QCoro::Task<QStringList> { co_return QStringList{png}; });
    MakerSpaceScreen* store = openStore();
    AddProductScreen* form = openForm(store);

    // The fields are all valid here but no picture is held, so only the picture message is
    // expected.
    click(button(form, "Add Product"));
    EXPECT_TRUE(waitForBar("Please add at least one product image"));
    click(button(form, "Add Image"));
    ASSERT_TRUE(waitUntil([&] { return form->heldImages().size() == 1; }));

    struct Case {
        QString field, text, message, fieldError;
    };
    // Each case starts from valid values and breaks a single field. It expects both the bar
    // message and the error text under that field. A blank name has its own bar message, and the
    // other faults share one.
    const QList<Case> cases = {
        {"Product Name", "   ", "Please fill all required fields", "This field is required"},
        {"Price (TZS)", "abc", "Please correct the highlighted fields", "Enter a price above 0"},
        {"Price (TZS)", "0", "Please correct the highlighted fields", "Enter a price above 0"},
        {"Original Price", "-5", "Please correct the highlighted fields", "Enter a price above 0, or leave it empty"},
        {"Stock Quantity", "2.5", "Please correct the highlighted fields", "Enter a whole number of 0 or more"},
        {"Stock Quantity", "-1", "Please correct the highlighted fields", "Enter a whole number of 0 or more"},
    };
    for (const Case& c : cases) {
        form = qobject_cast<AddProductScreen*>(nav->currentPage());
        type(form, "Product Name", "Kit");
        type(form, "Price (TZS)", "100");
        type(form, "Original Price", "");
        type(form, "Stock Quantity", "0");
        type(form, c.field, c.text);
        // Both the shown bars and the spy's record are cleared, so waitForBar can only match the
        // bar that this submit raises.
        ui::MessageBarHost::of(window.get())->clear();
        bars->clear();
        click(button(form, "Add Product"));
        EXPECT_TRUE(waitForBar(c.message)) << c.field.toStdString() << " " << c.text.toStdString();
        EXPECT_TRUE(showsText(form, c.fieldError)) << c.field.toStdString();
        // Validation failed before any upload started.
        EXPECT_FALSE(form->isUploading());
    }
    EXPECT_EQ(storedPictures(), 0) << "nothing was uploaded";
    EXPECT_EQ(backend().sql("select count(*) from public.makerspace_products"), "0");

    // A picture that cannot be uploaded stops the submit and says so.
    const QString bitmap = writePicture(pictures, "scan.bmp", Qt::gray, "BMP");
    ui::setPickSource([bitmap](ui::PickKind, QWidget*) -> QCoro::Task<QStringList> { co_return QStringList{bitmap}; });
    form = qobject_cast<AddProductScreen*>(nav->currentPage());
    click(button(form, "Add Image"));
    ASSERT_TRUE(waitUntil([&] { return form->heldImages().size() == 2; }));
    // The last case left "-1" here. A valid quantity makes the BMP the only fault left.
    type(form, "Stock Quantity", "3");
    ui::MessageBarHost::of(window.get())->clear();
    bars->clear();
    click(button(form, "Add Product"));
    // The submit shows "Uploading images..." first and the error later, so both bars are waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return !form->isUploading() && barTexts().size() >= 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(barTexts().first(), "Uploading images...");
    ASSERT_TRUE(waitUntil([&] {
        return anyBar(
                           [](const QString& t) { return t.startsWith("Error: Exception: Could not upload scan.bmp"); });
    })) << barTexts().join(" | ").toStdString();
    // After the failed upload no product row exists, and the form stays open.
    EXPECT_EQ(backend().sql("select count(*) from public.makerspace_products"), "0") << "no product without its pictures";
    EXPECT_EQ(nav->currentPage(), form);
}

// The student's attempts go through the service, the storage client and the users table directly,
// and the backend refuses each one. The counts at the end confirm that nothing landed.
TEST_F(StoreBackend, OnlySellersMayAddProductsOrPictures) {
    signUpAs("student");
    MakerSpaceScreen* store = openStore();
    EXPECT_FALSE(store->canAddProducts());
    EXPECT_EQ(byAccessibleName<QToolButton>(store, "Add Product"), nullptr);

    // Captures console output so the error logged by the service can be checked.
    base::ConsoleCapture console;
    MakerSpaceProduct product = MakerSpaceProduct::fromJson(QJsonObject{
        {"id", ""}, {"created_at", "2025-01-01T00:00:00Z"}, {"updated_at", "2025-01-01T00:00:00Z"},
        {"name", "Sneaky"}, {"description", "d"}, {"category", "Other"}, {"price", 10}});
    MakerSpaceService service;
    // On a refused insert the service returns no value and logs the error instead of throwing.
    EXPECT_FALSE(runTask(service.createProduct(product)).has_value());
    EXPECT_TRUE(console.contains("Error creating product: "));
    const supa::StorageFileApi bucket = client().storage().from("product-images");
    const QByteArray bytes("not really a picture");
    const supa::FileOptions options;
    // The storage rules refuse the student's upload before the bytes would matter.
    EXPECT_THROW(runTask(bucket.uploadBinary("products/1_0.png", bytes, options)), supa::StorageException);

    // The role recorded at sign-up cannot be raised by the account itself.
    EXPECT_THROW(runTask(client().from("users").update(QJsonObject{{"role", "management"}})
                             .eq("id", client().auth().currentUser()->id).execute()),
                 supa::PostgrestException);
    EXPECT_EQ(backend().sql("select count(*) from public.makerspace_products"), "0");
    EXPECT_EQ(storedPictures(), 0);

    // A seller's product starts without ratings or sales, whatever was sent.
    signUpAs("employer");
    // The same product, now sent by an employer with made-up rating, review and sale counts, comes
    // back with all three at zero.
    product.averageRating = 5;
    product.reviewCount = 900;
    product.soldCount = 77;
    const std::optional<MakerSpaceProduct> stored = runTask(service.createProduct(product));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->averageRating, 0.0);
    EXPECT_EQ(stored->reviewCount, 0);
    EXPECT_EQ(stored->soldCount, 0);
    // A negative price is refused even for a seller.
    product.price = -100;
    EXPECT_FALSE(runTask(service.createProduct(product)).has_value()) << "prices cannot be negative";
}

TEST_F(StoreBackend, StoreFiltersAddsToTheCartAndTheCartButtonFollows) {
    // The products are put in as the database's owner. Robot Arm is featured with an original
    // price of 200000, Servo Pack has no stock, and Withdrawn Kit is marked not available.
    addProduct("Robot Arm", "Robotics", "150000", 4, "is_featured, original_price", "true, 200000");
    addProduct("Servo Pack", "Robotics", "12000", 0);
    addProduct("Soldering Iron", "Tools & Equipment", "35000", 9);
    addProduct("Withdrawn Kit", "Robotics", "1000", 9, "is_available", "false");
    signUpAs("student");
    // A standalone cart icon stays alive for the whole test and logs each rebuild. The console
    // capture below reads that log.
    CartIconWidget cartButton;
    cartButton.show();
    base::ConsoleCapture console;

    MakerSpaceScreen* store = openStore();
    // The bar's cart button shows the cart outlined.
    QToolButton* cart = nullptr;
    // The app bar's cart action is picked out from the bar actions by its accessible name.
    for (QToolButton* b : store->findChildren<QToolButton*>("appBarAction"))
        if (b->accessibleName() == "Cart") cart = b;
    ASSERT_NE(cart, nullptr);
    // The icon is compared pixel for pixel with the outlined cart icon in black54 at 24 pixels.
    EXPECT_EQ(cart->icon().pixmap(24, 24).toImage(),
              ui::materialIcon("shopping_cart", ui::Colors::black54(), 24, ui::IconStyle::outlined).pixmap(24, 24).toImage());
    EXPECT_EQ(store->allProducts().size(), 3) << "withdrawn products are not listed";
    // Of the three listed products, two have stock (Servo Pack has 0) and one is featured.
    for (const auto& [stat, value] : QList<QPair<QString, QString>>{{"Products", "3"}, {"In Stock", "2"}, {"Featured", "1"}})
        EXPECT_EQ(store->findChild<QLabel*>("stat:" + stat)->text(), value) << stat.toStdString();
    // Robot Arm at 150000 against its original price of 200000 is 25% off.
    EXPECT_TRUE(showsText(store, "-25%"));
    EXPECT_TRUE(showsText(store, "Out of Stock"));

    // The Robotics category plus a search for "ABOUT ROBOT" leaves only Robot Arm. The search
    // matches its description "About Robot Arm" regardless of case, while Servo Pack's "About
    // Servo Pack" has no "robot" in it.
    click(button(store, "Robotics"));
    store->findChild<QLineEdit*>("storeSearch")->setText("ABOUT ROBOT");
    QStringList shown;
    for (ProductCard* c : cards(store)) shown << c->product().name;
    EXPECT_EQ(shown, QStringList{"Robot Arm"});
    // A reload keeps the filters.
    runTask(store->gridArea()->refresh());
    // After the pull-area refresh has reloaded the products, the chosen category and search text
    // still apply.
    EXPECT_EQ(store->filteredProducts().size(), 1);
    EXPECT_EQ(store->selectedCategory(), "Robotics");

    ProductCard* arm = cards(store).first();
    // Two clicks on the same card make one cart line of quantity 2, priced in cents: 150000
    // shillings is 150000'00.
    click(arm->addButton());
    click(arm->addButton());
    ASSERT_EQ(CartService::instance().getCartItems().size(), 1);
    const CartItem item = CartService::instance().getCartItems().first();
    EXPECT_EQ(item.quantity, 2);
    EXPECT_EQ(item.price, 150000'00);
    EXPECT_EQ(item.metadata->keys(), (QStringList{"sku", "category", "stockQuantity"}));
    // Each add raises its own bar. The bars come one after the other, so up to 8 seconds are
    // allowed for both.
    EXPECT_TRUE(waitUntil([&] { return barTexts().count("Robot Arm added to cart!") == 2; }, std::chrono::seconds(8)))
        << "two bars, one after the other";
    // The cart icon logs the count 2, which is the two units in the single line.
    ASSERT_TRUE(waitUntil([&] { return console.contains("🛒 CartIcon rebuilding: 2 items"); }));

    // The out-of-stock product cannot be added.
    click(button(store, "All"));
    // "All" has cleared the category, so this search finds Servo Pack alone. Its add button is
    // disabled because its stock is 0.
    store->findChild<QLineEdit*>("storeSearch")->setText("servo");
    ASSERT_EQ(cards(store).size(), 1);
    EXPECT_FALSE(cards(store).first()->addButton()->isEnabled());

    // A card opens its details.
    click(cards(store).first());
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == "/product"; }));
    EXPECT_EQ(qobject_cast<ProductDetailsScreen*>(nav->currentPage())->product().name, "Servo Pack");
}

TEST_F(StoreBackend, OrdersMustAddUpAndStayPrivate) {
    // The buyer orders two Robot Arms at 1000 each.
    const QString arm = addProduct("Robot Arm", "Robotics", "1000", 4);
    QString buyerEmail;
    const QString buyer = signUpAs("student", &buyerEmail);
    CartItem line;
    line.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    line.productId = arm;
    line.name = "Robot Arm";
    line.description = "About Robot Arm";
    line.price = 1000'00;
    line.quantity = 2;
    CartService::instance().addToCart(line);
    const std::optional<Order> order = runTask(CartService::instance().createOrder("Plot 7, Arusha"));
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->status, "pending");
    // Amounts are in cents. The subtotal is 2 × 1000 = 2000, the tax of 320 is 16% of it, and the
    // total 22320 = 2000 + 320 + 20000, which leaves a shipping fee of 20000.
    EXPECT_EQ(order->subtotal, 2000'00);
    EXPECT_EQ(order->tax, 320'00);
    EXPECT_EQ(order->total, 22320'00);
    EXPECT_EQ(order->userId, buyer);

    // Bodies that do not add up, or price their own lines, are refused.
    const auto attempt = [&](const std::function<void(QJsonObject&)>& change) {
        // Each attempt round-trips the created order through JSON, applies one change and inserts
        // it straight through the client, without the cart service.
        Order copy = *order;
        QJsonObject body = QJsonDocument::fromJson(copy.toJson().toJson()).object();
        change(body);
        return runTask(client().from("orders").insert(body).execute()).status;
    };
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
    };
    // The JSON amounts are in whole shillings. Each changed body keeps its own sums consistent, so
    // only the named rule is broken. For example, a cheaper line of 1 × 2 gives subtotal 2, tax
    // 0.32 and total 2 + 0.32 + 20000 = 20002.32.
    const QList<Case> refused = {
        {"lower tax", [](QJsonObject& b) { b["tax"] = 1; b["total"] = 22001; }},
        {"no shipping", [](QJsonObject& b) { b["shipping_fee"] = 0; b["total"] = 2320; }},
        {"a cheaper line", [](QJsonObject& b) {
             QJsonArray items = b["items"].toArray();
             QJsonObject l = items[0].toObject();
             l["price"] = 1;
             items[0] = l;
             b["items"] = items;
             b["subtotal"] = 2; b["tax"] = 0.32; b["total"] = 20002.32;
         }},
        {"a negative quantity", [](QJsonObject& b) {
             QJsonArray items = b["items"].toArray();
             QJsonObject l = items[0].toObject();
             l["quantity"] = -2;
             items[0] = l;
             b["items"] = items;
             b["subtotal"] = -2000; b["tax"] = -320; b["total"] = 17680;
         }},
        {"already paid", [](QJsonObject& b) { b["status"] = "paid"; }},
        {"someone else's", [](QJsonObject& b) { b["user_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces); }},
    };
    for (const Case& c : refused) EXPECT_THROW(attempt(c.change), supa::PostgrestException) << c.name;
    // Only the order made through the service exists.
    EXPECT_EQ(backend().sql("select count(*) from public.orders"), "1");

    // Nothing lets the buyer change the order.
    EXPECT_THROW(runTask(client().from("orders").update(QJsonObject{{"shipping_address", "elsewhere"}})
                             .eq("id", order->id).execute()),
                 supa::PostgrestException);
    // The refused update left the order's status at "pending".
    EXPECT_EQ(backend().sql("select status from public.orders where id = " + q(order->id)), "pending");

    // Another user sees none of it.
    signUpAs("community");
    // Another account's reads come back empty rather than failing, both through the service and
    // with a direct select.
    EXPECT_TRUE(runTask(CartService::instance().getUserOrders()).isEmpty());
    EXPECT_TRUE(runTask(client().from("orders").select("*").eq("id", order->id).execute()).rows().isEmpty());
    // Signed in as the buyer again, the one order is listed.
    signInAs(buyerEmail);
    EXPECT_EQ(runTask(CartService::instance().getUserOrders()).size(), 1);

    // Signed out: nothing is written or read.
    runTask(client().auth().signOut());
    // With no session, creating an order returns no value and listing returns an empty list.
    EXPECT_FALSE(runTask(CartService::instance().createOrder("x")).has_value());
    EXPECT_TRUE(runTask(CartService::instance().getUserOrders()).isEmpty());
}

TEST_F(StoreBackend, HistoryAndConfirmationShowACreatedOrder) {
    // Three kits at 1500 each give subtotal 4500, tax 720 (16%) and shipping 20000, for the total
    // of 25220.00 shown on both screens below.
    const QString kit = addProduct("Learning Kit", "Learning Kits", "1500", 10);
    signUpAs("student");
    CartItem line;
    line.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    line.productId = kit;
    line.name = "Learning Kit";
    line.description = "About Learning Kit";
    line.price = 1500'00;
    line.quantity = 3;
    CartService::instance().addToCart(line);
    // An empty shipping address is accepted and kept as empty text.
    const std::optional<Order> order = runTask(CartService::instance().createOrder(""));
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->shippingAddress, "");

    // Two placeholder pages under the success page give the history button a stack to unwind.
    nav->push(new QWidget, "/store");
    nav->push(new QWidget, "/cart");
    auto* success = new OrderSuccessScreen(*order);
    nav->push(success, "/success");
    settle();
    for (const QString& text : QStringList{"Order Successful!", order->shortNumber(), orderConfirmationDate(order->createdAt), "1",
                                QStringLiteral("TZS 25220.00")})
        EXPECT_TRUE(showsText(success, text)) << text.toStdString();

    click(button(success, "View Order History"));
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == "/orders"; }));
    // The history page replaced the success page and both placeholders, leaving only the root page
    // below it.
    EXPECT_EQ(nav->depth(), 2) << "the history stands right above the first page";
    auto* history = qobject_cast<OrderHistoryScreen*>(nav->currentPage());
    ASSERT_TRUE(waitUntil([&] { return !history->isLoading(); }));
    settle();
    for (const QString& text : QStringList{QStringLiteral("Order #") + order->shortNumber(), orderHistoryDate(order->createdAt),
                                QStringLiteral("PENDING"), QStringLiteral("1 item"), QStringLiteral("TZS 25220.00")})
        EXPECT_TRUE(showsText(history, text)) << text.toStdString();

    // A pull reloads in place: the list stays while the new one loads.
    backend().sql("update public.orders set status = 'paid'");
    // The status was changed directly in the database. A refresh of the list area shows the new
    // PAID badge.
    runTask(history->listArea()->refresh());
    settle();
    EXPECT_TRUE(showsText(history, "PAID"));

    // One unreadable row empties the history.
    backend().sql("update public.orders set items = '{\"not\": \"a list\"}'::jsonb");
    // The service catches the parse failure, logs it and returns an empty list instead of
    // throwing.
    base::ConsoleCapture console;
    EXPECT_TRUE(runTask(CartService::instance().getUserOrders()).isEmpty());
    EXPECT_TRUE(console.contains("Error fetching orders: "));
}

} // namespace
