// Checkout end to end against the local backend and its payment stand-in:
// the cart page, the payment page opened in the (recorded) browser, the
// status check, the backend's confirmation with the gateway, and every way
// a confirmation is refused.
#include "core/screens/makerspace_products/store_fixture.h"
#include "core/services/payments/pesapal_testing.h"
#include "core/widgets/cart/cart_icon_widget.h"
#include "core/widgets/cart/order_history_screen.h"
#include "core/widgets/cart/order_success_screen.h"
#include "core/widgets/checkout/cart_screen.h"
#include "core/widgets/checkout/payment_web_view_screen.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/functions_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/url_opener.h"

#include <QDialog>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

using namespace store_testing;
using pesapal_testing::recordedRequests;
using pesapal_testing::requestsTo;
using pesapal_testing::header;

namespace {

// Reads the OrderTrackingId query item. It returns an empty string when the address has none.
QString trackingIdOf(const QUrl& address) { return QUrlQuery(address).queryItemValue("OrderTrackingId"); }

// Each test starts with a signed-up student buyer and two products of stock 10. Every URL the
// application asks to open is recorded instead of opened. Teardown checks that no gateway secret
// reached the console or the server log.
class Checkout : public StoreBackendTest {
protected:
    void SetUp() override {
        // Set before the base fixture's SetUp, so the settings file is in place while that setup
        // runs.
        qputenv("TALLOWYN_SETTINGS", backend().pesapalSettingsFile().toLocal8Bit());
        StoreBackendTest::SetUp();
        pesapal_testing::resetStandIn();
        // Keeps each URL in opened and reports success, so tests can read the payment address that
        // checkout tried to open.
        ui::setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        // buyer receives the new user's id, which tests compare with user_id on orders. buyerEmail
        // lets a later test sign back in as this user.
        buyer = signUpAs("student", &buyerEmail);
        // kit and sensor hold the product ids that addProduct returns. The prices here are given
        // as text.
        kit = addProduct("Learning Kit", "Learning Kits", "1500", 10);
        sensor = addProduct("Sensor", "Sensors", "250.50", 10);
    }
    void TearDown() override {
        ui::setUrlOpener({});
        // Dialogs are closed before the base teardown, so no modal outlives the fixture.
        closeDialogs();
        StoreBackendTest::TearDown();
        // The check runs after the base teardown, so it also covers anything printed while tearing
        // down.
        for (const QString& secret : pesapal_testing::secrets()) {
            EXPECT_FALSE(console.text().contains(secret)) << "the console shows a secret";
            EXPECT_FALSE(backend().serverLog().contains(secret)) << "the server printed a secret";
        }
    }
    static void closeDialogs() {
        // Rejects modals one at a time and settles after each, until none is active. This also
        // handles a dialog that opens another.
        while (QDialog* d = ui::activeModal()) {
            d->reject();
            settle();
        }
    }

    // Builds a cart line with a fresh UUID as its id. The price is in hundredths, so line(kit,
    // 1500'00, 2) is two units at 1500.00. The name uses the first four characters of the product
    // id.
    CartItem line(const QString& product, qint64 price, qint64 quantity, CartItemType type = CartItemType::physicalProduct) {
        CartItem item;
        item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        item.productId = product;
        item.name = QStringLiteral("Item ") + product.left(4);
        item.description = QStringLiteral("About it");
        item.price = price;
        item.quantity = quantity;
        item.type = type;
        return item;
    }
    CartScreen* openCart() {
        // A plain page is pushed under the cart so the stack reads "/", "/store", "/cart". The
        // success test relies on that stack when the confirmation takes the cart's place.
        nav->push(new QWidget, "/store");
        auto* screen = new CartScreen;
        nav->push(screen, "/cart");
        settle();
        return screen;
    }
    // q() quotes the id for the SQL text, and the query returns the status as text.
    QString orderStatus(const QString& id) { return backend().sql("select status from public.orders where id = " + q(id)); }
    int orders() { return backend().sql("select count(*) from public.orders").toInt(); }
    // Waits up to 15 seconds. On a timeout it records a failure and returns whatever is active,
    // possibly null, which callers check with ASSERT_NE.
    QDialog* waitForDialog() {
        EXPECT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }, std::chrono::seconds(15)));
        return ui::activeModal();
    }
    // Clicks the first push button whose text matches exactly. If there is none, the test is
    // marked failed but keeps going.
    static void pressIn(QWidget* root, const QString& text) {
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->text() == text) return click(b);
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // An order placed through the cart, as the checkout would.
    Order placeOrder() {
        // Each call starts from an empty cart, so each order holds just the two kit units at
        // 1500.00.
        CartService::resetForTests();
        CartService::instance().addToCart(line(kit, 1500'00, 2));
        const std::optional<Order> order = runTask(CartService::instance().createOrder("Plot 7"));
        EXPECT_TRUE(order.has_value());
        return *order;
    }
    // Returns the payment page address that the gateway gave back. On failure it returns an empty
    // string and records a test failure.
    QString payFor(const Order& order) {
        PesapalService pesapal;
        const std::optional<QString> address = runTask(pesapal.initiatePayment(order));
        EXPECT_TRUE(address.has_value());
        return address.value_or(QString());
    }
    // Calls the confirm-order-payment function directly as the signed-in user. A refusal arrives
    // as a supa::FunctionException.
    QJsonValue confirm(const QString& orderId, const QString& tracking) {
        const QJsonObject body{{"order_id", orderId}, {"order_tracking_id", tracking}};
        const supa::FunctionsClient functions = client().functions();
        return runTask(functions.invoke("confirm-order-payment", body));
    }

    // Captures console output from the fixture's construction on, so teardown can search all of it
    // for secrets.
    base::ConsoleCapture console;
    QList<QUrl> opened;
    QString buyer, buyerEmail, kit, sensor;
};

TEST_F(Checkout, APaidOrderEndsInTheConfirmationWithOnlyTheOrderedLinesGone) {
    CartService::instance().addToCart(line(kit, 1500'00, 2));
    CartScreen* cartPage = openCart();
    // The title counts lines, not units: one line with quantity 2 reads "(1)".
    EXPECT_TRUE(showsText(cartPage, "Shopping Cart (1)"));
    EXPECT_TRUE(showsText(cartPage, "TZS 1500.00")) << "the unit price";
    EXPECT_TRUE(showsText(cartPage, "TZS 3000.00")) << "the subtotal";
    // The address is padded with spaces. The stored shipping_address checked below is the trimmed
    // text.
    cartPage->addressField()->setPlainText("  Plot 12, Mikocheni  ");
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    // Both the page push and the browser opening happen asynchronously, so each has its own wait.
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == "/payment"; }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    const QUrl payment = opened.first();
    EXPECT_TRUE(waitForBar("Payment page opened in browser. Complete payment and return here."));

    // A pending row, and the submission as the gateway got it.
    const QString orderId = backend().sql("select id from public.orders where user_id = " + q(buyer));
    EXPECT_EQ(orderStatus(orderId), "pending");
    EXPECT_EQ(backend().sql("select shipping_address from public.orders"), "Plot 12, Mikocheni");
    // The gateway keeps each request it received. The first submission must carry a bearer token
    // and a body that begins with the order id, currency, amount and item count, in that order.
    const QJsonObject submit = requestsTo("/api/Transactions/SubmitOrderRequest").first();
    EXPECT_TRUE(header(submit, "authorization").startsWith("Bearer "));
    const QString body = submit["body"].toString();
    EXPECT_TRUE(body.startsWith(QStringLiteral(R"({"id":"%1","currency":"TZS","amount":23480.00,"description":"Tallowyn Order - 1 items",)").arg(orderId)))
        << body.toStdString();
    EXPECT_TRUE(body.contains(R"("line_1":"Plot 12, Mikocheni")"));
    // While payment runs, the cart stays in its processing state with every remove button
    // disabled, so lines being paid for cannot be removed.
    EXPECT_TRUE(cartPage->isProcessing());
    for (QToolButton* b : cartPage->findChildren<QToolButton*>("removeLine")) EXPECT_FALSE(b->isEnabled());

    // Something added while paying stays in the cart.
    CartService::instance().addToCart(line(sensor, 250'50, 1));
    auto* page = qobject_cast<PaymentWebViewScreen*>(nav->currentPage());
    ASSERT_NE(page, nullptr);

    // Checked before paying: pending, nothing changes.
    pressIn(page, "Check Payment Status");
    // The status has not been set to completed yet, so the check shows the pending dialog and the
    // order stays pending.
    QDialog* pending = waitForDialog();
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(showsText(pending, "Payment Pending"));
    pressIn(pending, "OK");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    EXPECT_EQ(orderStatus(orderId), "pending");

    // Marks the payment completed at the gateway under the tracking id from the opened address.
    // The next check then confirms through the backend.
    pesapal_testing::setPaymentStatus(trackingIdOf(payment), "completed");
    pressIn(page, "Check Payment Status");
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == "/order-success"; }, std::chrono::seconds(20)));
    EXPECT_TRUE(waitForBar("✅ Payment verified successfully!"));
    EXPECT_EQ(orderStatus(orderId), "paid");
    EXPECT_EQ(backend().sql("select pesapal_data ->> 'order_tracking_id' from public.orders"), trackingIdOf(payment));
    // Only the kit line was ordered, so the sensor line added during payment is the one that
    // remains.
    const QList<CartItem> left = CartService::instance().getCartItems();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().productId, sensor);
    EXPECT_EQ(nav->routeNames(), (QStringList{"/", "/store", "/order-success"})) << "the confirmation stands where the cart was";
    EXPECT_TRUE(showsText(nav->currentPage(), orderId.left(8)));
    EXPECT_TRUE(console.lines().contains("✅ Payment completed successfully!"));
}

TEST_F(Checkout, LeavingWhileTheCheckRunsNeitherKeepsPaidLinesNorOrdersThemAgain) {
    CartService::instance().addToCart(line(kit, 1500'00, 2));
    CartScreen* cartPage = openCart();
    cartPage->addressField()->setPlainText("Plot 3");
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() == "/payment"; }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    const QString payment = opened.first().toString();
    const QString orderId = backend().sql("select id from public.orders");

    // A slow check, left at once: the cart may not order the same lines meanwhile.
    pesapal_testing::scenario(QJsonObject{{"status", "no_answer"}, {"no_answer_ms", 2500}});
    auto* page = qobject_cast<PaymentWebViewScreen*>(nav->currentPage());
    ASSERT_NE(page, nullptr);
    pressIn(page, "Check Payment Status");
    ASSERT_TRUE(page->isChecking());
    // Escape during a check returns to the cart at once, with no confirm dialog.
    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == cartPage && !cartPage->isProcessing(); }));
    // The kit line is still held by the running check, so checkout is refused with a bar and no
    // second order row is made.
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    EXPECT_TRUE(waitForBar("A payment for these items is still being checked. Please wait a moment."));
    EXPECT_EQ(orders(), 1);
    EXPECT_EQ(nav->currentPage(), cartPage);
    // Waits for the abandoned check to finish and release the lines, then closes any dialog it
    // left behind.
    ASSERT_TRUE(waitUntil([] { return !CartService::instance().hasLinesInPaymentCheck(); }, std::chrono::seconds(15)));
    closeDialogs();
    // An empty status turns the delayed answer off for the rest of the test.
    pesapal_testing::scenario(QJsonObject{{"status", ""}});

    // Paid, checked from the re-opened page, and left while that check runs.
    pesapal_testing::setPaymentStatus(trackingIdOf(QUrl(payment)), "completed");
    // A fresh page for the same address and order id, as when the user reopens the payment.
    auto* again = new PaymentWebViewScreen(payment, orderId);
    nav->push(again, "/payment");
    settle();
    pressIn(again, "Check Payment Status");
    ASSERT_TRUE(again->isChecking());
    QTest::keyClick(again, Qt::Key_Escape);
    // The page is closed while the check runs, yet the completed check must still remove the paid
    // lines from the cart.
    ASSERT_TRUE(waitUntil([] { return CartService::instance().getCartItems().isEmpty(); }, std::chrono::seconds(15)))
        << "the paid lines stay in the cart";
    EXPECT_EQ(orderStatus(orderId), "paid");
    settle();
    EXPECT_TRUE(showsText(cartPage, "Your cart is empty"));
    EXPECT_EQ(orders(), 1) << "no second order for the same lines";
}

TEST_F(Checkout, TheCartLearnsOfAPaidOrderWhateverPageIsOpen) {
    auto* icon = new CartIconWidget(window.get());
    icon->show();
    // The icon's look with an empty cart. Later grabs are compared with it to tell whether the
    // badge shows a count.
    const QImage emptyLook = icon->grab().toImage();

    // Closed in the second after "Payment verified": the lines still leave.
    CartService::instance().addToCart(line(kit, 1500'00, 1));
    CartScreen* cartPage = openCart();
    cartPage->addressField()->setPlainText("Plot 4");
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }, std::chrono::seconds(20)));
    pesapal_testing::setPaymentStatus(trackingIdOf(opened.last()), "completed");
    auto* page = qobject_cast<PaymentWebViewScreen*>(nav->currentPage());
    ASSERT_NE(page, nullptr);
    // QPointer becomes null once the page is deleted, so the handler clicks Close only while the
    // page still exists.
    QPointer<PaymentWebViewScreen> verified = page;
    // Clicks the page's Close button as soon as the success bar appears, which tests leaving right
    // after verification.
    const QMetaObject::Connection closeAtOnce =
        QObject::connect(ui::MessageBarHost::of(window.get()), &ui::MessageBarHost::barShown, [&](const QString& text) {
            if (text == "✅ Payment verified successfully!" && verified) click(byAccessibleName<QToolButton>(verified, "Close"));
        });
    // Clears any earlier bar before the check starts.
    ui::MessageBarHost::of(window.get())->clear();
    pressIn(page, "Check Payment Status");
    ASSERT_TRUE(waitForBar("✅ Payment verified successfully!"));
    // Disconnected at once, because the handler captures locals by reference and later bars must
    // not trigger it.
    QObject::disconnect(closeAtOnce);
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == cartPage && !cartPage->isProcessing(); }));
    EXPECT_TRUE(CartService::instance().getCartItems().isEmpty());
    EXPECT_TRUE(showsText(cartPage, "Your cart is empty"));

    // Paid after the page was closed, settled by the server alone: the cart
    // and its badge follow while only the store is open.
    CartService::instance().addToCart(line(sensor, 250'50, 3, CartItemType::course));
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }, std::chrono::seconds(20)));
    page = qobject_cast<PaymentWebViewScreen*>(nav->currentPage());
    ASSERT_NE(page, nullptr);
    // Closing without a check leaves the second order pending. Its payment is then completed at
    // the gateway only.
    click(byAccessibleName<QToolButton>(page, "Close"));
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == cartPage && !cartPage->isProcessing(); }));
    // The cart page is popped so that only the store page and the icon are left when the order is
    // settled.
    nav->popPage(cartPage);
    settle();
    EXPECT_NE(icon->grab().toImage(), emptyLook) << "the badge counts the lines";
    // The first order is already paid, so the only pending row is this second one.
    const QString second = backend().sql("select id from public.orders where status = 'pending'");
    pesapal_testing::setPaymentStatus(trackingIdOf(opened.last()), "completed");
    // The confirmation goes straight to the backend function with no payment page open. The cart
    // must still empty and the icon must return to its empty look.
    EXPECT_EQ(confirm(second, trackingIdOf(opened.last())).toObject()["status"].toString(), "paid");
    ASSERT_TRUE(waitUntil([] { return CartService::instance().getCartItems().isEmpty(); }, std::chrono::seconds(10)));
    settle();
    EXPECT_EQ(icon->grab().toImage(), emptyLook);
    EXPECT_EQ(orders(), 2);
}

TEST_F(Checkout, TheCartBelongsToTheSessionThatFilledIt) {
    auto* icon = new CartIconWidget(window.get());
    icon->show();
    const QImage emptyLook = icon->grab().toImage();
    // An empty cart means both a zero item count and an icon image identical to the empty one.
    const auto showsEmptyCart = [&] {
        return CartService::instance().getItemCount() == 0 && icon->grab().toImage() == emptyLook;
    };

    CartService::instance().addToCart(line(sensor, 250'50, 1));
    settle();
    EXPECT_NE(icon->grab().toImage(), emptyLook);
    // A refreshed token is the same session.
    runTask(client().auth().refreshSession());
    settle();
    EXPECT_EQ(CartService::instance().getItemCount(), 1);

    // Signed out, then another member signs in on the same running application.
    runTask(client().auth().signOut());
    QString employerEmail;
    // signUpAs leaves the new member signed in, and the old cart must empty without any page open.
    signUpAs("employer", &employerEmail);
    ASSERT_TRUE(waitUntil(showsEmptyCart));
    CartScreen* cartPage = openCart();
    EXPECT_TRUE(showsText(cartPage, "Your cart is empty"));
    nav->popPage(cartPage);

    // The session passes straight to another account.
    CartService::instance().addToCart(line(kit, 1500'00, 2));
    ASSERT_EQ(CartService::instance().getItemCount(), 2);
    // Signing in as the buyer straight from the employer's session, with no sign-out in between,
    // still empties the employer's cart.
    runTask(client().auth().signInWithPassword(buyerEmail, kPassword));
    EXPECT_TRUE(waitUntil(showsEmptyCart));
}

TEST_F(Checkout, TheBackendConfirmsOnlyWhatTheGatewayConfirms) {
    // Two orders with identical content, each with its own payment, so one order's tracking id can
    // be tried against the other order.
    const Order a = placeOrder();
    const Order b = placeOrder();
    const QString paymentA = payFor(a);
    const QString paymentB = payFor(b);

    // No client turns an order "paid" by itself.
    EXPECT_THROW(runTask(client().from("orders").update(QJsonObject{{"status", "paid"}}).eq("id", a.id).execute()),
                 supa::PostgrestException);

    struct Case {
        const char* name;
        std::function<void()> call;
        int status;
        QString message;
    };
    // Returns the function's HTTP status and message, or 200 with an empty message when the call
    // succeeds.
    const auto refusal = [&](const QString& orderId, const QString& tracking) {
        try {
            confirm(orderId, tracking);
        } catch (const supa::FunctionException& e) {
            return std::make_pair(e.status(), e.message());
        }
        return std::make_pair(200, QString());
    };
    // A's own payment has not been completed, so confirming it gives 409.
    auto [status, message] = refusal(a.id, trackingIdOf(QUrl(paymentA)));
    EXPECT_EQ(status, 409);
    EXPECT_TRUE(message.startsWith("The payment is not completed yet")) << message.toStdString();

    // B's payment is completed but presented with A's id, so the backend refuses it as another
    // order's payment.
    pesapal_testing::setPaymentStatus(trackingIdOf(QUrl(paymentB)), "completed");
    std::tie(status, message) = refusal(a.id, trackingIdOf(QUrl(paymentB)));
    EXPECT_EQ(status, 409);
    EXPECT_EQ(message, "This payment belongs to another order");

    // A member cannot submit their order for less than its total...
    Order cheaper = a;
    // 100'00 is 100.00, below A's total.
    cheaper.total = 100'00;
    try {
        PesapalService pesapal;
        // The application's own submission is refused with an AppException carrying the message.
        // Reaching the next line fails the test.
        const QString token = *runTask(pesapal.getAuthToken());
        runTask(pesapal.submitOrderRequest(cheaper, token));
        ADD_FAILURE() << "a submission below the order's total went through";
    } catch (const base::AppException& e) {
        EXPECT_EQ(e.message(), "The amount does not match the order total");
    }
    // ...and a payment of another amount that the gateway holds for it does
    // not pay it.
    const QString cheap = pesapal_testing::submitAsMerchant(a.id, "100.00");
    ASSERT_FALSE(cheap.isEmpty());
    pesapal_testing::setPaymentStatus(cheap, "completed");
    std::tie(status, message) = refusal(a.id, cheap);
    EXPECT_EQ(status, 409);
    EXPECT_EQ(message, "The amount paid does not match the order total");
    EXPECT_EQ(orderStatus(a.id), "pending");

    // Another user's order is not found at all.
    signUpAs("community");
    std::tie(status, message) = refusal(b.id, trackingIdOf(QUrl(paymentB)));
    EXPECT_EQ(status, 404);
    signInAs(buyerEmail);
    EXPECT_EQ(orderStatus(b.id), "pending");

    // The right one is paid once, and stays paid.
    EXPECT_EQ(confirm(b.id, trackingIdOf(QUrl(paymentB))).toObject()["status"].toString(), "paid");
    EXPECT_EQ(orderStatus(b.id), "paid");
    // Confirming an order that is already paid succeeds again, with already_paid set, instead of
    // failing.
    EXPECT_TRUE(confirm(b.id, trackingIdOf(QUrl(paymentB))).toObject()["already_paid"].toBool());
    const QString reversedCheck = trackingIdOf(QUrl(paymentB));
    // The order stays paid after the gateway's status turns to reversed.
    pesapal_testing::setPaymentStatus(reversedCheck, "reversed");
    EXPECT_EQ(orderStatus(b.id), "paid");
}

TEST_F(Checkout, TheHistorySettlesPaymentsMadeAfterThePageWasLeft) {
    const Order paid = placeOrder();
    const Order failed = placeOrder();
    const Order waiting = placeOrder();
    const Order neverSubmitted = placeOrder();
    // Settled at the gateway only: no notification reaches the backend.
    pesapal_testing::setPaymentStatus(trackingIdOf(QUrl(payFor(paid))), "completed");
    pesapal_testing::setPaymentStatus(trackingIdOf(QUrl(payFor(failed))), "failed");
    // waiting gets a payment that stays unsettled, and neverSubmitted gets none at all.
    payFor(waiting);
    EXPECT_EQ(orderStatus(paid.id), "pending");

    // Opening the history asks the gateway about each order that has a payment and stores the
    // completed and failed results.
    auto* history = new OrderHistoryScreen;
    nav->push(history, "/orders");
    ASSERT_TRUE(waitUntil([&] { return !history->isLoading(); }, std::chrono::seconds(20)));
    settle();
    EXPECT_EQ(orderStatus(paid.id), "paid");
    EXPECT_EQ(orderStatus(failed.id), "failed");
    EXPECT_EQ(orderStatus(waiting.id), "pending");
    EXPECT_EQ(orderStatus(neverSubmitted.id), "pending");
    for (const QString& chip : {"PAID", "FAILED", "PENDING"}) EXPECT_TRUE(showsText(history, chip)) << chip.toStdString();
    // That makes three status requests, for paid, failed and waiting. neverSubmitted has no
    // tracking id to ask about.
    EXPECT_EQ(pesapal_testing::requestsTo("/api/Transactions/GetTransactionStatus").size(), 3)
        << "only the orders with a payment were asked about, once each";
}

TEST_F(Checkout, ThePageSaysWhyAConfirmationFailedAndTheCartKeepsItsLines) {
    const Order a = placeOrder();
    const Order b = placeOrder();
    const QString paymentB = payFor(b);
    pesapal_testing::setPaymentStatus(trackingIdOf(QUrl(paymentB)), "completed");
    CartService::instance().addToCart(line(sensor, 250'50, 1));
    // The line count before the refused confirmation. It must not change.
    const int lines = int(CartService::instance().getCartItems().size());

    // The gateway says completed, but for another order: no success.
    auto* page = new PaymentWebViewScreen(paymentB, a.id);
    nav->push(page, "/payment");
    pressIn(page, "Check Payment Status");
    QDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, "Payment Status"));
    const QStringList texts = visibleTexts(dialog);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains("This payment belongs to another order"); }))
        << texts.join(" | ").toStdString();
    pressIn(dialog, "OK");
    EXPECT_EQ(nav->currentPage(), page) << "the page stays; the user can check again";
    EXPECT_FALSE(page->paymentCompleted());
    EXPECT_EQ(orderStatus(a.id), "pending");
    EXPECT_EQ(CartService::instance().getCartItems().size(), lines);

    // A failed payment: "Close" leaves the page with false.
    const QString paymentA = payFor(a);
    pesapal_testing::setPaymentStatus(trackingIdOf(QUrl(paymentA)), "failed");
    auto* failing = new PaymentWebViewScreen(paymentA, a.id);
    QVariant result = QStringLiteral("unset");
    // push returns a task carrying the page's result. It runs detached so the test can keep
    // driving the open page, and "unset" shows that it has not finished.
    base::startDetached([](ui::Navigator* n, QWidget* p, QVariant* out) -> QCoro::Task<void> {
        *out = co_await n->push(p, "/payment-2");
    }(nav, failing, &result));
    pressIn(failing, "Check Payment Status");
    dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, "Payment Failed"));
    pressIn(dialog, "Close");
    ASSERT_TRUE(waitUntil([&] { return result != QVariant(QStringLiteral("unset")); }));
    // Closing after a failed payment ends the push with false.
    EXPECT_EQ(result, QVariant(false));
}

TEST_F(Checkout, StatusPairsAndPaymentPageAddresses) {
    using O = PaymentWebViewScreen::Outcome;
    // Each row gives a description, a code and the expected outcome. Code 1 gives completed even
    // with "Failed" or no description. "Completed" with 0 is completed. Code 3 gives failed only
    // with "Failed". Other spellings with 3 or null are unclear, and 0 without "Completed" is
    // pending.
    const QList<std::tuple<QJsonValue, QJsonValue, O>> pairs = {
        {"Completed", 0, O::completed}, {"Failed", 1, O::completed},   {"completed", 3, O::unclear},
        {"COMPLETED", QJsonValue::Null, O::unclear}, {"Pending", 2, O::pending}, {"Something", 0, O::pending},
        {"Something", 3, O::unclear},   {"Failed", 3, O::failed},      {QJsonValue::Null, 5, O::unclear},
        {"INVALID", 0, O::pending},     {QJsonValue::Null, 1, O::completed},
    };
    for (const auto& [description, code, outcome] : pairs)
        EXPECT_EQ(PaymentWebViewScreen::outcomeFor(description, code), outcome)
            << description.toString().toStdString() << " " << code.toDouble();

    const QUrl sandbox("https://cybqa.pesapal.com/pesapalv3");
    const QUrl local("http://127.0.0.1:4000/pesapalv3");
    const QList<std::tuple<QString, QUrl, bool>> pages = {
        {"https://cybqa.pesapal.com/pesapaliframe/PesapalIframe3/Index?OrderTrackingId=1", sandbox, true},
        {"http://cybqa.pesapal.com/pesapaliframe/PesapalIframe3/Index?OrderTrackingId=1", sandbox, false},
        {"https://evil.example.org/pay?OrderTrackingId=1", sandbox, false},
        {"file:///etc/passwd", sandbox, false},
        {"javascript:alert(1)", sandbox, false},
        {"tallowyn-pay://open?OrderTrackingId=1", sandbox, false},
        {"http://127.0.0.1:4000/pesapalv3/pesapaliframe/PesapalIframe3/Index?OrderTrackingId=1", local, true},
        {"http://localhost:4000/pay", local, false},
        {"https://cybqa.pesapal.com.evil.org/pay", sandbox, false},
    };
    for (const auto& [address, gateway, allowed] : pages)
        EXPECT_EQ(PaymentWebViewScreen::isAllowedPaymentPage(QUrl(address), gateway), allowed) << address.toStdString();

    // A refused address is never handed to the browser.
    auto* page = new PaymentWebViewScreen("file:///etc/passwd?OrderTrackingId=1", "x");
    nav->push(page, "/payment");
    QDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(showsText(dialog, "Could not open payment page. Please try again."));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(console.contains("❌ Failed to open browser: "));
}

TEST_F(Checkout, CheckoutStopsWhereItMustAndSaysWhy) {
    // A physical line without an address.
    CartService::instance().addToCart(line(kit, 1500'00, 1));
    CartScreen* cartPage = openCart();
    // An address of spaces only counts as no address for a physical line.
    cartPage->addressField()->setPlainText("   ");
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    EXPECT_TRUE(waitForBar("Please enter shipping address for physical products"));
    EXPECT_EQ(orders(), 0);

    // More than 100,000 asks first; Cancel (or a click outside) stops.
    CartService::instance().updateQuantity(CartService::instance().getCartItems().first().id, 60);
    cartPage->addressField()->setPlainText("Plot 9");
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    QDialog* large = waitForDialog();
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(showsText(large, "Large Transaction"));
    // Rejecting acts as Cancel: no order row is made and processing ends.
    large->reject();
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    EXPECT_FALSE(cartPage->isProcessing());
    EXPECT_EQ(orders(), 0);

    // The gateway's amount limit: a red bar with the message and HELP.
    pesapal_testing::scenario(QJsonObject{{"amount_limit", 50000}});
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    QDialog* again = waitForDialog();
    ASSERT_NE(again, nullptr);
    // This must be a new dialog, not the one rejected earlier.
    ASSERT_NE(again, large);
    pressIn(again, "Continue");
    ASSERT_TRUE(waitUntil([&] {
        return anyBar( [](const QString& t) { return t.startsWith("Transaction limit exceeded ("); });
    }, std::chrono::seconds(20)));
    QWidget* bar = ui::MessageBarHost::of(window.get())->currentBar();
    ASSERT_NE(bar, nullptr);
    QPushButton* help = nullptr;
    // Looks for the HELP button inside the bar. If several match, the last one is kept.
    for (QPushButton* b : bar->findChildren<QPushButton*>())
        if (b->text() == "HELP") help = b;
    ASSERT_NE(help, nullptr);
    click(help);
    QDialog* advice = waitForDialog();
    ASSERT_NE(advice, nullptr);
    EXPECT_TRUE(showsText(advice, "Try Smaller Amount"));
    advice->reject();
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    EXPECT_EQ(orders(), 1);
    ASSERT_TRUE(waitUntil([&] { return !cartPage->isProcessing(); }));
    EXPECT_EQ(CartService::instance().getCartItems().size(), 1) << "the cart keeps its lines";

    // No token: one more pending row, and the cart stays.
    pesapal_testing::scenario(QJsonObject{{"token", "500"}, {"amount_limit", 0}});
    // The quantity goes back to 1. The token scenario makes the payment URL unobtainable, yet the
    // order row is still written, which gives two pending rows.
    CartService::instance().updateQuantity(CartService::instance().getCartItems().first().id, 1);
    ui::MessageBarHost::of(window.get())->clear();
    // Both the shown bar and the bars recorded so far are cleared before this checkout.
    bars->clear();
    click(cartPage->findChild<QPushButton*>("checkoutButton"));
    EXPECT_TRUE(waitForBar("Failed to get payment URL from Pesapal"));
    EXPECT_EQ(orders(), 2);
    EXPECT_EQ(backend().sql("select count(*) from public.orders where status = 'pending'"), "2");

    // Clearing asks first.
    pesapal_testing::scenario(QJsonObject{{"token", ""}});
    ASSERT_TRUE(waitUntil([&] { return !cartPage->isProcessing(); }));
    click(byAccessibleName<QToolButton>(cartPage, "Clear Cart"));
    QDialog* clear = waitForDialog();
    ASSERT_NE(clear, nullptr);
    pressIn(clear, "Clear All");
    ASSERT_TRUE(waitUntil([&] { return CartService::instance().getCartItems().isEmpty(); }));
    settle();
    EXPECT_TRUE(showsText(cartPage, "Your cart is empty"));
    // Once the cart is empty, the Clear Cart button is gone.
    EXPECT_EQ(byAccessibleName<QToolButton>(cartPage, "Clear Cart"), nullptr);
}

TEST_F(Checkout, BackNavigationAsksUnlessACheckRuns) {
    const Order a = placeOrder();
    const QString payment = payFor(a);
    auto* page = new PaymentWebViewScreen(payment, a.id);
    nav->push(page, "/payment");
    settle();
    // With no check running, Escape asks first, and Stay keeps the page open.
    QTest::keyClick(page, Qt::Key_Escape);
    QDialog* ask = waitForDialog();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(showsText(ask, "Close Payment?"));
    pressIn(ask, "Stay");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    EXPECT_EQ(nav->currentPage(), page);
    QTest::keyClick(page, Qt::Key_Escape);
    pressIn(waitForDialog(), "Close");
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() != "/payment"; }));

    // While a check runs, back leaves at once; two presses start one check.
    const int before = int(recordedRequests().size());
    pesapal_testing::scenario(QJsonObject{{"status", "no_answer"}, {"no_answer_ms", 1500}});
    auto* checking = new PaymentWebViewScreen(payment, a.id);
    nav->push(checking, "/payment");
    settle();
    pressIn(checking, "Check Payment Status");
    // The second click reaches the button after it is disabled, so it starts no second check.
    QTest::mouseClick(checking->findChild<QPushButton*>("checkStatus"), Qt::LeftButton);
    ASSERT_TRUE(checking->isChecking());
    EXPECT_FALSE(checking->findChild<QPushButton*>("checkStatus")->isEnabled());
    EXPECT_EQ(checking->findChild<QPushButton*>("checkStatus")->text(), "Checking...");
    QTest::keyClick(checking, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return nav->currentRouteName() != "/payment"; }));
    EXPECT_EQ(ui::activeModal(), nullptr) << "no dialog asks while a check runs";
    // 2500 ms is longer than the 1500 ms delay, so the check has ended by now.
    QTest::qWait(2500);
    EXPECT_EQ(ui::activeModal(), nullptr) << "a check that ends after the page closed shows nothing";
    EXPECT_EQ(int(recordedRequests().size()), before + 3)
        << "one check of the merchant's token, then the status function's token and query";
    // Turns the delayed status answer off again.
    pesapal_testing::scenario(QJsonObject{{"status", ""}});
}

} // namespace
