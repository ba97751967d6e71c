/*
 * Shows the cart and runs checkout. The screen mirrors CartService: each changed signal runs
 * _rebuild, which rebuilds the view from the service's current items and amounts. _rebuild either
 * shows the empty page (index 0) or recreates the line cards, summary and checkout button on the
 * list page (index 1). _proceedToCheckout first settles followed orders and validates the cart,
 * the total and the address. It then creates the order, gets a payment URL from PesapalService,
 * makes the cart follow the order, and pushes the payment web view. A true result marks the order
 * paid and replaces this page with the success screen. isProcessing_ disables editing while
 * checkout runs and is cleared at the end if the screen still exists.
 */
#include "core/widgets/checkout/cart_screen.h"

#include "core/models/money.h"
#include "core/services/payments/pesapal_service.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/cart/order_success_screen.h"
#include "core/widgets/checkout/checkout_dialog.h"
#include "core/widgets/checkout/payment_web_view_screen.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using base::consolePrint;

namespace {

// The look of a line by item type: chip text, accent colour, and the fallback icon for a missing
// image.
struct TypeLook {
    QString chip;
    QColor colour;
    QString icon;
};

TypeLook lookOf(CartItemType type) {
    switch (type) {
    case CartItemType::course: return {QStringLiteral("COURSE"), ui::Colors::blue(), QStringLiteral("school")};
    case CartItemType::physicalProduct: return {QStringLiteral("PHYSICAL"), ui::Colors::orange(), QStringLiteral("inventory_2")};
    case CartItemType::service: return {QStringLiteral("SERVICE"), QColor(0x9C, 0x27, 0xB0), QStringLiteral("handshake")};
    case CartItemType::subscription: return {QStringLiteral("SUBSCRIPTION"), QColor(0xFF, 0xC1, 0x07), QStringLiteral("workspace_premium")};
    }
    // Reached only for a value outside the four cases; it gives empty strings and an invalid
    // colour.
    return {};
}

// A 32 px circular icon button (radius 16) owned by parent. Its accessible name and tooltip are
// both set to name.
QToolButton* roundButton(const QString& icon, const QString& name, const QColor& colour, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setIcon(ui::materialIcon(icon, colour, 20));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(32, 32);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid rgba(0,0,0,40); border-radius: 16px; background: white; }"
                                    "QToolButton:disabled { border-color: rgba(0,0,0,15); }"));
    return b;
}

} // namespace

// cart is bound to CartService's single instance; every read and every change in this screen goes
// through it.
CartScreen::CartScreen(QWidget* parent) : QWidget(parent), cart(CartService::instance()) {
    setObjectName(QStringLiteral("cartScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#cartScreen { background: #F5F6FA; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const ui::ScreenBar bar = ui::screenBar(this, QStringLiteral("arrow_back"), QStringLiteral("Back"));
    bar.row->setContentsMargins(8, 4, 12, 4);
    // Back removes this page specifically, through popPage with this screen.
    connect(bar.leading, &QToolButton::clicked, this, [this] {
        if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    m_title = bar.title;
    m_clear = ui::appBarButton(QStringLiteral("delete"), QStringLiteral("Clear Cart"), bar.bar, ui::Colors::red());
    // The confirmation alert runs as a detached coroutine, so the click handler returns at once.
    connect(m_clear, &QToolButton::clicked, this, [this] { base::startDetached(_confirmClearCart()); });
    bar.row->addWidget(m_clear);
    column->addWidget(bar.bar);

    m_pages = new QStackedWidget(this);
    // The empty page is added first, so it is index 0, and the list page added below is index 1.
    m_pages->addWidget(_buildEmptyCart());

    auto* listPage = new QWidget;
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto* scroll = new QScrollArea(listPage);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cartContent"));
    content->setStyleSheet(QStringLiteral("QWidget#cartContent { background: #F5F6FA; }"));
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* holder = new QWidget(content);
    holder->setMaximumWidth(820);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    // m_lines and m_summaryHolder start empty and are filled by _rebuild.
    m_lines = new QVBoxLayout;
    m_lines->setSpacing(12);
    stack->addLayout(m_lines);
    // The shipping section is built only once, so a typed address survives every rebuild.
    m_shipping = _buildShippingSection();
    stack->addWidget(m_shipping);
    m_summaryHolder = new QVBoxLayout;
    stack->addLayout(m_summaryHolder);
    stack->addStretch();
    outer->addWidget(holder);
    scroll->setWidget(content);
    listColumn->addWidget(scroll, 1);

    auto* footer = new QFrame(listPage);
    footer->setObjectName(QStringLiteral("checkoutBar"));
    footer->setStyleSheet(QStringLiteral("QFrame#checkoutBar { background: white; border-top: 1px solid rgba(0,0,0,25); }"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 12, 16, 12);
    m_checkout = new QPushButton(footer);
    m_checkout->setObjectName(QStringLiteral("checkoutButton"));
    m_checkout->setFixedHeight(56);
    m_checkout->setMaximumWidth(820);
    m_checkout->setCursor(Qt::PointingHandCursor);
    m_checkout->setFont(wstyle::inter(17, QFont::Bold));
    m_checkout->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; }"
                                             "QPushButton:disabled { background: %2; }")
                                  .arg(wstyle::primary().name(), wstyle::primary().lighter(130).name()));
    // The spinner is laid out inside the button itself. While processing, the text and icon are
    // cleared so only the centred spinner shows.
    auto* spinnerRow = new QHBoxLayout(m_checkout);
    m_checkoutSpinner = new ui::CircularProgressIndicator(m_checkout, 24);
    m_checkoutSpinner->setColor(Qt::white);
    m_checkoutSpinner->setStrokeWidth(2.5);
    m_checkoutSpinner->hide();
    spinnerRow->addWidget(m_checkoutSpinner, 0, Qt::AlignCenter);
    connect(m_checkout, &QPushButton::clicked, this, [this] { base::startDetached(_proceedToCheckout()); });
    footerRow->addWidget(m_checkout);
    listColumn->addWidget(footer);
    m_pages->addWidget(listPage);
    column->addWidget(m_pages, 1);

    // The signal is connected before the first build, so every later cart change triggers
    // _rebuild.
    connect(&cart, &CartService::changed, this, &CartScreen::_onCartChanged);
    _rebuild();
    consolePrint(QStringLiteral("📦 CartScreen opened"));
    consolePrint(QStringLiteral("   Items in cart: %1").arg(cart.getItemCount()));
    for (const CartItem& item : cart.getCartItems())
        consolePrint(QStringLiteral("   - %1 x%2").arg(item.name).arg(item.quantity));
}

CartScreen::~CartScreen() = default;

QWidget* CartScreen::_buildEmptyCart() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->addStretch();
    col->addWidget(wstyle::iconLabel(QStringLiteral("shopping_cart"), QColor(0xBD, 0xBD, 0xBD), 96), 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* title = wstyle::text(QStringLiteral("Your cart is empty"), 22, QFont::Bold, ui::Colors::black54());
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* hint = wstyle::text(QStringLiteral("Add items to get started"), 15, QFont::Normal, ui::Colors::grey());
    hint->setAlignment(Qt::AlignCenter);
    col->addWidget(hint);
    col->addSpacing(16);
    auto* shop = new QPushButton(QStringLiteral("Continue Shopping"), page);
    shop->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), Qt::white, 20));
    shop->setFixedHeight(48);
    shop->setCursor(Qt::PointingHandCursor);
    shop->setFont(wstyle::inter(15, QFont::DemiBold));
    shop->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; padding: 0 24px; }")
                            .arg(wstyle::primary().name()));
    connect(shop, &QPushButton::clicked, this, [this] {
        if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    col->addWidget(shop, 0, Qt::AlignHCenter);
    col->addStretch();
    return page;
}

QWidget* CartScreen::_buildCartItem(const CartItem& item) {
    const TypeLook look = lookOf(item.type);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("cartLine"));
    card->setAccessibleName(item.name);
    card->setStyleSheet(QStringLiteral("QFrame#cartLine { background: white; border-radius: 12px; border: 1px solid rgba(0,0,0,18); }"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);

    auto* tile = new ui::NetworkImage(card);
    tile->setFixedSize(80, 80);
    tile->setCornerRadius(10);
    tile->setFit(ui::NetworkImage::Fit::cover);
    tile->setFallbackIcon(look.icon, look.colour, wstyle::withOpacity(look.colour, 0.12), 36);
    tile->setUrl(item.imageUrl.value_or(QString()));
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* details = new QVBoxLayout;
    details->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* name = wstyle::text(item.name, 16, QFont::Bold);
    name->setWordWrap(true);
    top->addWidget(name, 1);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("removeLine"));
    remove->setAccessibleName(QStringLiteral("Remove ") + item.name);
    remove->setIcon(ui::materialIcon(QStringLiteral("close"), ui::Colors::red(), 20));
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    remove->setCursor(Qt::PointingHandCursor);
    // Remove, plus and minus are disabled while processing. _rebuild runs whenever isProcessing_
    // changes, so fresh cards pick up the new state.
    remove->setEnabled(!isProcessing_);
    const QString id = item.id;
    // Only the id is captured, not the item, because the list the card was built from is gone
    // after _rebuild returns.
    connect(remove, &QToolButton::clicked, this, [this, id] { cart.removeFromCart(id); });
    top->addWidget(remove, 0, Qt::AlignTop);
    details->addLayout(top);
    details->addWidget(wstyle::chip(look.chip, look.colour, wstyle::withOpacity(look.colour, 0.14), 10), 0, Qt::AlignLeft);
    auto* description = new ui::ElidedLabel(item.description, 2);
    description->setFont(wstyle::inter(13));
    description->setStyleSheet(QStringLiteral("color: rgba(0,0,0,150);"));
    details->addWidget(description);

    auto* bottom = new QHBoxLayout;
    auto* price = wstyle::text(money::tzs(item.price), 16, QFont::Bold, QColor(0x2E, 0x7D, 0x32));
    price->setObjectName(QStringLiteral("unitPrice"));
    bottom->addWidget(price);
    bottom->addStretch();
    QToolButton* minus = roundButton(QStringLiteral("remove"), QStringLiteral("Decrease ") + item.name, ui::Colors::black87(), card);
    QToolButton* plus = roundButton(QStringLiteral("add"), QStringLiteral("Increase ") + item.name, ui::Colors::black87(), card);
    auto* quantity = wstyle::text(QString::number(item.quantity), 16, QFont::Bold);
    quantity->setObjectName(QStringLiteral("lineQuantity"));
    quantity->setAlignment(Qt::AlignCenter);
    quantity->setMinimumWidth(32);
    // The quantity is captured at build time, so buttons send the shown value ±1: at 2, minus
    // sends 1 and plus sends 3. Each change rebuilds the cards, so the captured value is
    // refreshed.
    const qint64 count = item.quantity;
    minus->setEnabled(!isProcessing_);
    plus->setEnabled(!isProcessing_);
    connect(minus, &QToolButton::clicked, this, [this, id, count] { cart.updateQuantity(id, count - 1); });
    connect(plus, &QToolButton::clicked, this, [this, id, count] { cart.updateQuantity(id, count + 1); });
    bottom->addWidget(minus);
    bottom->addWidget(quantity);
    bottom->addWidget(plus);
    details->addLayout(bottom);
    row->addLayout(details, 1);
    return card;
}

QWidget* CartScreen::_buildShippingSection() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("shippingSection"));
    box->setStyleSheet(QStringLiteral("QFrame#shippingSection { background: white; border-radius: 12px; border: 1px solid rgba(0,0,0,18); }"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(wstyle::iconLabel(QStringLiteral("local_shipping"), wstyle::primary(), 22));
    head->addWidget(wstyle::text(QStringLiteral("Shipping Address"), 17, QFont::Bold));
    head->addStretch();
    col->addLayout(head);
    addressController = new QPlainTextEdit(box);
    addressController->setAccessibleName(QStringLiteral("Shipping Address"));
    addressController->setPlaceholderText(QStringLiteral("Enter your full address..."));
    addressController->setTabChangesFocus(true);
    // The height fits three lines of text in the edit's font, plus 28 px for padding and frame.
    addressController->setFixedHeight(QFontMetrics(addressController->font()).lineSpacing() * 3 + 28);
    col->addWidget(addressController);
    return box;
}

QWidget* CartScreen::_buildSummaryRow(const QString& label, qint64 amount, bool emphasised) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(wstyle::text(label, emphasised ? 19 : 15, emphasised ? QFont::Bold : QFont::Normal,
                                   emphasised ? ui::Colors::black87() : ui::Colors::black54()));
    layout->addStretch();
    auto* value = wstyle::text(money::tzs(amount), emphasised ? 20 : 15, emphasised ? QFont::Bold : QFont::DemiBold,
                               emphasised ? wstyle::primary() : ui::Colors::black87());
    // The value label's object name is "summary:" plus the row label, e.g. "summary:Total", so it
    // can be found by its row.
    value->setObjectName(QStringLiteral("summary:") + label);
    layout->addWidget(value);
    return row;
}

QWidget* CartScreen::_buildOrderSummary(qint64 subtotal, qint64 tax, qint64 shippingFee, qint64 total) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("orderSummary"));
    box->setStyleSheet(QStringLiteral("QFrame#orderSummary { background: white; border-radius: 12px; border: 1px solid rgba(0,0,0,18); }"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(6);
    col->addWidget(wstyle::text(QStringLiteral("Order Summary"), 17, QFont::Bold));
    col->addWidget(_buildSummaryRow(QStringLiteral("Subtotal"), subtotal));
    col->addWidget(_buildSummaryRow(QStringLiteral("Tax (16%)"), tax));
    // The shipping row appears only for a positive fee; a zero fee hides it.
    if (shippingFee > 0) col->addWidget(_buildSummaryRow(QStringLiteral("Shipping"), shippingFee));
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(0,0,0,25);"));
    col->addWidget(divider);
    col->addWidget(_buildSummaryRow(QStringLiteral("Total"), total, true));
    return box;
}

void CartScreen::_buildCheckoutButton(qint64 total) {
    // During processing the button is disabled and left without text or icon, leaving the spinner
    // alone visible.
    m_checkout->setEnabled(!isProcessing_);
    m_checkout->setText(isProcessing_ ? QString() : QStringLiteral("Checkout - ") + money::tzs(total));
    m_checkout->setIcon(isProcessing_ ? QIcon() : ui::materialIcon(QStringLiteral("lock"), Qt::white, 22));
    m_checkout->setIconSize(QSize(22, 22));
    m_checkoutSpinner->setVisible(isProcessing_);
}

// The title count is the number of lines, not units.
void CartScreen::_rebuild() {
    const QList<CartItem> items = cart.getCartItems();
    m_title->setText(QStringLiteral("Shopping Cart (%1)").arg(items.size()));
    // The clear button is hidden when the cart is empty.
    m_clear->setVisible(!items.isEmpty());
    // An empty cart switches to page 0 without deleting the old cards; they are replaced on the
    // next non-empty rebuild.
    if (items.isEmpty()) {
        m_pages->setCurrentIndex(0);
        return;
    }
    // Old cards are deleted later, not at once, because a rebuild may start from a click on one of
    // those cards' own buttons.
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const CartItem& item : items) m_lines->addWidget(_buildCartItem(item));
    // The address section shows only when the cart holds a physical product.
    m_shipping->setVisible(cart.hasPhysicalProduct());
    // The previous summary is deleted later and a new one is built from the current amounts.
    if (m_summary) m_summary->deleteLater();
    m_summary = _buildOrderSummary(cart.getSubtotal(), cart.getTax(), cart.getShippingFee(), cart.getTotal());
    m_summaryHolder->addWidget(m_summary);
    _buildCheckoutButton(cart.getTotal());
    m_pages->setCurrentIndex(1);
}

void CartScreen::_onCartChanged() { _rebuild(); }

QCoro::Task<void> CartScreen::_confirmClearCart() {
    QPointer<CartScreen> self(this);
    const QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Clear All")};
    const int choice = co_await ui::showAlert(this, QStringLiteral("Clear Cart"),
                                              QStringLiteral("Are you sure you want to remove all items?"), buttons);
    // Index 1 is "Clear All". Cancel or dismissal leaves the cart as it is. self is checked
    // because the screen may close while the alert is open.
    if (self && choice == 1) cart.clearCart();
}

// The red bar lasts 5 seconds. Only texts containing "limit exceeded" or "exceeds" get a HELP
// action.
void CartScreen::_showCheckoutError(const QString& text) {
    ui::MessageBarSpec bar;
    bar.text = text;
    bar.background = ui::Colors::red();
    bar.durationMs = 5000;
    if (text.contains(QLatin1String("limit exceeded")) || text.contains(QLatin1String("exceeds"))) {
        QPointer<CartScreen> self(this);
        bar.action = ui::MessageBarAction{QStringLiteral("HELP"), [self] {
                                              if (!self) return;
                                              // The page pointer is passed as a coroutine
                                              // argument, not captured, so it lives in the
                                              // coroutine frame. A capturing lambda temporary is
                                              // destroyed right after the call while the coroutine
                                              // may still be suspended.
                                              base::startDetached([](QPointer<CartScreen> page) -> QCoro::Task<void> {
                                                  if (!page) co_return;
                                                  const QStringList ok{QStringLiteral("OK")};
                                                  co_await ui::showAlert(page, QStringLiteral("Try Smaller Amount"),
                                                                         QStringLiteral("Would you like to:\n• Purchase items individually\n"
                                                                                        "• Remove expensive items\n• Contact support for limit increase"),
                                                                         ok);
                                              }(self));
                                          }};
    }
    ui::MessageBarHost::of(this)->show(bar);
}

// The order of steps matters. Followed orders are refreshed before the cart is checked, and the
// order is created before payment begins. The cart follows the order before the payment page
// opens.
QCoro::Task<void> CartScreen::_proceedToCheckout() {
    QPointer<CartScreen> self(this);
    consolePrint(QStringLiteral("🛒 Checkout initiated"));
    // Lines whose earlier order got paid meanwhile leave the cart first.
    co_await cart.refreshFollowedOrders();
    // The screen may have closed during the refresh; nothing is shown then.
    if (!self) co_return;
    // Checkout is refused while any line still awaits a payment check, so the same items are not
    // ordered twice.
    if (cart.hasLinesInPaymentCheck()) {
        ui::showMessageBar(this, QStringLiteral("A payment for these items is still being checked. Please wait a moment."));
        co_return;
    }
    // Emptiness is checked after the refresh, since the refresh can remove lines whose order was
    // paid.
    if (cart.getCartItems().isEmpty()) {
        ui::showMessageBar(this, QStringLiteral("Your cart is empty"));
        co_return;
    }
    const qint64 total = cart.getTotal();
    // Only totals strictly above kLargeTransactionCents ask for confirmation; the dialog shows the
    // amount in whole shillings.
    if (total > kLargeTransactionCents) {
        const QList<CheckoutDialogButton> buttons{
            {QStringLiteral("Cancel"), false, QStringLiteral("QPushButton { border: none; padding: 8px 14px; color: rgba(0,0,0,160); }")},
            {QStringLiteral("Continue"), true,
             QStringLiteral("QPushButton { border: none; border-radius: 10px; padding: 8px 16px; color: white; background: %1; }")
                 .arg(ui::Colors::orange().name())}};
        QDialog* dialog = checkoutDialog(this, QStringLiteral("Large Transaction"),
                                         QStringLiteral("Your order total (%1 TZS) may exceed your Pesapal transaction limit.\n\n"
                                                        "For testing, we recommend using amounts under 50,000 TZS.\n\nContinue anyway?")
                                             .arg(money::wholeShillings(total)),
                                         buttons, QStringLiteral("warning"), ui::Colors::orange(), 340);
        const QVariant answer = co_await ui::showDialog(dialog);
        // Only an answer of exactly true ("Continue") proceeds; Cancel or closing the dialog
        // returns with nothing changed.
        if (!self || answer != QVariant(true)) co_return;
    }
    // The address is trimmed, so whitespace alone counts as empty. It is required only with a
    // physical product, but it is always passed to createOrder.
    const QString address = addressController->toPlainText().trimmed();
    if (cart.hasPhysicalProduct() && address.isEmpty()) {
        ui::showMessageBar(this, QStringLiteral("Please enter shipping address for physical products"));
        co_return;
    }

    // Processing starts before any order is written, and the rebuild disables the cart controls
    // and shows the spinner.
    isProcessing_ = true;
    _rebuild();
    // Any std::exception raised from the awaited calls or thrown here lands in the catch below,
    // which logs it and shows it in the error bar.
    try {
        consolePrint(QStringLiteral("📦 Step 1: Creating order..."));
        const std::optional<Order> order = co_await cart.createOrder(address);
        if (!order) throw base::AppException(QStringLiteral("Failed to create order in database"));
        consolePrint(QStringLiteral("✅ Order created: ") + order->id);
        consolePrint(QStringLiteral("💰 Total: ") + money::twoDecimals(order->total) + QStringLiteral(" TZS"));
        consolePrint(QStringLiteral("💳 Step 2: Initiating Pesapal payment..."));
        std::optional<QString> paymentUrl;
        {
            // The service object exists only inside this block and gets its own copy of the order.
            PesapalService pesapal;
            const Order placed = *order;
            paymentUrl = co_await pesapal.initiatePayment(placed);
        }
        if (!paymentUrl) throw base::AppException(QStringLiteral("Failed to get payment URL from Pesapal"));
        consolePrint(QStringLiteral("✅ Payment URL received: ") + *paymentUrl);
        // From here on the cart learns the order's outcome whichever page is open.
        cart.followOrder(*order);
        consolePrint(QStringLiteral("🌐 Opening payment page..."));
        QVariant result;
        // The payment page is pushed only if the screen and a navigator still exist. Otherwise
        // result stays invalid and counts as not paid.
        if (self) {
            auto* nav = ui::Navigator::of(this);
            if (nav) result = co_await nav->push(new PaymentWebViewScreen(*paymentUrl, order->id), QStringLiteral("/payment"));
        }
        // Only exactly true counts as paid. Any other result takes the cancelled branch, and the
        // cart keeps following the order.
        if (result == QVariant(true)) {
            consolePrint(QStringLiteral("✅ Payment completed successfully!"));
            // Exactly what was ordered leaves the cart (once); anything added meanwhile stays.
            CartService::instance().orderPaid(order->id);
            if (self) {
                if (auto* nav = ui::Navigator::of(this)) {
                    const Order confirmed = *order;
                    // pushReplacement swaps this cart page for the success screen, so going back
                    // from the confirmation does not return here.
                    nav->pushReplacement(new OrderSuccessScreen(confirmed), QStringLiteral("/order-success"));
                }
            }
        } else {
            consolePrint(QStringLiteral("❌ Payment was cancelled or failed"));
        }
    } catch (const std::exception& e) {
        // The full text is always logged. Only a screen that still exists shows it to the user.
        const QString text = base::errorText(e);
        consolePrint(QStringLiteral("❌ Checkout error: ") + text);
        if (self) {
            QString shown = text;
            // The first "Exception: " (11 characters) is cut wherever it appears: "Exception:
            // limit exceeded" becomes "limit exceeded".
            const qsizetype prefix = shown.indexOf(QLatin1String("Exception: "));
            if (prefix >= 0) shown.remove(prefix, 11);
            _showCheckoutError(shown);
        }
    }
    // After a successful replacement this screen may already be gone. Otherwise processing ends
    // and the rebuild re-enables the controls.
    if (!self) co_return;
    isProcessing_ = false;
    _rebuild();
}
