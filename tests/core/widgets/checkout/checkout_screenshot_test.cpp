// The cart (with lines, and empty), the payment page and their dialogs on a real X display
// with the application theme, wide and narrow. Set TALLOWYN_SCREENSHOT_DIR to
// keep the pictures.
#include "core/screens/makerspace_products/store_fixture.h"
#include "core/widgets/checkout/cart_screen.h"
#include "core/widgets/checkout/payment_web_view_screen.h"
#include "platform/supabase/storage_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/url_opener.h"
#include "support/screenshot.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace store_testing;
using testing_support::saveScreenshot;

namespace {

// Points the settings at the backend's payment settings file, then loads the bundled fonts and
// applies the theme before the base fixture sets up, so the pictures show the application's own
// look.
class CheckoutScreenshots : public StoreBackendTest {
protected:
    void SetUp() override {
        qputenv("TALLOWYN_SETTINGS", backend().pesapalSettingsFile().toLocal8Bit());
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        StoreBackendTest::SetUp();
        // The opener reports success without opening anything, so a checkout step that opens the
        // payment page never reaches a real browser.
        ui::setUrlOpener([](const QUrl&) { return true; });
    }
    void TearDown() override {
        // Restores the default opener so that later tests do not inherit the no-op one.
        ui::setUrlOpener({});
        StoreBackendTest::TearDown();
    }
    // The modal dialog on screen, once it is laid out.
    QWidget* shownDialog() {
        // Waits up to 15 seconds for a modal. settle() then lets the layout finish so the picture
        // is not taken half laid out. On a timeout the test records a failure and the result may
        // be null.
        EXPECT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }, std::chrono::seconds(15)));
        settle();
        return ui::activeModal();
    }
    // Holds the picture written for the product image. The directory is removed together with the
    // fixture.
    QTemporaryDir pictures;
};

TEST_F(CheckoutScreenshots, CartAndPaymentPage) {
    signUpAs("management");
    // The picture is uploaded to the bucket so that the kit line loads a real image over the
    // network.
    const QString file = writePicture(pictures, "kit.png", QColor(0x00, 0x87, 0x8F), "PNG");
    const supa::StorageFileApi bucket = client().storage().from("product-images");
    const supa::FileOptions options;
    runTask(bucket.upload("products/cart_1.png", file, options));
    const QStringList kinds{"kit", "course", "service"};
    CartItem kit;
    kit.id = "1";
    kit.productId = "p1";
    kit.name = "Microcontroller Starter Board";
    kit.description = "An 8-bit board with 14 digital pins, 6 analogue inputs and a USB port for robotics clubs.";
    // Prices are in hundredths: 45000'00 is 45000.00, which the cart shows with two decimals.
    kit.price = 45000'00;
    kit.quantity = 2;
    kit.imageUrl = bucket.getPublicUrl("products/cart_1.png");
    // The course and the service start as copies and then change fields. The course drops the
    // image URL, so its line has no picture, and the service inherits that.
    CartItem course = kit;
    course.id = "2";
    course.productId = "c1";
    course.name = "Robotics Basics Course";
    course.description = "Eight online lessons";
    course.price = 15000'00;
    course.quantity = 1;
    course.type = CartItemType::course;
    course.imageUrl.reset();
    CartItem service = course;
    service.id = "3";
    service.productId = "s1";
    service.name = "Workshop Setup";
    service.type = CartItemType::service;
    service.price = 30000'50;

    // Each pass renders at 1400 and then 480 pixels wide, 900 high, and the suffix goes into every
    // file name.
    for (const auto& [width, suffix] : QList<QPair<int, QString>>{{1400, "wide"}, {480, "narrow"}}) {
        window->resize(width, 900);
        nav->resize(width, 900);
        // The cart is reset on each pass, so the narrow pass starts from the same three lines and
        // not from the cart cleared in the wide pass.
        CartService::resetForTests();
        for (const CartItem& item : {kit, course, service}) CartService::instance().addToCart(item);
        auto* cart = new CartScreen;
        nav->push(cart, "/cart");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        cart->addressField()->setPlainText("Plot 12, Mikocheni, Dar es Salaam");
        // Waits until no network image is still loading, so the kit picture has arrived or failed
        // before the capture.
        ASSERT_TRUE(waitUntil([&] {
            const auto images = cart->findChildren<ui::NetworkImage*>();
            return std::all_of(images.begin(), images.end(),
                               [](ui::NetworkImage* i) { return i->state() != ui::NetworkImage::State::loading; });
        }));
        settle();
        saveScreenshot(window.get(), "cart-" + suffix + ".png");
        // The lines come to more than 100,000: checking out asks first.
        click(cart->findChild<QPushButton*>("checkoutButton"));
        // The lines sum to 2 × 45000.00 + 15000.00 + 30000.50 = 135000.50, and that total brings
        // up this question.
        saveScreenshot(shownDialog(), "cart-large-transaction-" + suffix + ".png");
        // Rejecting acts as Cancel, so no order is placed. The wait makes sure the dialog is gone
        // before the cart is cleared.
        ui::activeModal()->reject();
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
        CartService::instance().clearCart();
        settle();
        saveScreenshot(window.get(), "cart-empty-" + suffix + ".png");
        nav->pop();

        // The address is built on the backend's gateway URL so that the page accepts it. "o" is
        // the order id given to the page.
        auto* page = new PaymentWebViewScreen(backend().pesapalUrl() + "/pesapaliframe/PesapalIframe3/Index?OrderTrackingId=x", "o");
        nav->push(page, "/payment");
        settle();
        // Clears the bar that opening the page shows, so the picture holds only the page.
        ui::MessageBarHost::of(window.get())->clear();
        settle();
        saveScreenshot(window.get(), "payment-" + suffix + ".png");
        // Escape asks to close the payment page. That brings up the confirm dialog captured next.
        QTest::keyClick(page, Qt::Key_Escape);
        saveScreenshot(shownDialog(), "payment-close-" + suffix + ".png");
        ui::activeModal()->reject();
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
        nav->pop();
    }
}

} // namespace
