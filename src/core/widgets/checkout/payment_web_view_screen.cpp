/*
 * Sends the user to the gateway's payment page in the browser and lets them check afterwards
 * whether the payment went through. The constructor builds the page and, one event-loop turn
 * later, opens the payment address, but only if it lies on the configured gateway's host. A status
 * check gets a Pesapal token and reads the OrderTrackingId from the payment address. It maps the
 * gateway's answer to an Outcome and, for a completed payment, has the backend confirm the order
 * before telling CartService. isChecking_ blocks overlapping checks and disables the check button
 * through _redraw; paymentCompleted_ and isChecking_ let the back gestures leave without asking.
 */
#include "core/widgets/checkout/payment_web_view_screen.h"

#include "core/api/supabase_manager.h"
#include "core/services/payments/pesapal_service.h"
#include "core/widgets/cart/cart_service.h"
#include "core/widgets/checkout/checkout_dialog.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/functions_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/url_opener.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using base::consolePrint;

namespace {

// A dialog with an optional icon beside its title, a text and one button.
QDialog* messageDialog(QWidget* parent, const QString& icon, const QColor& iconColour, const QString& title,
                       const QString& text, const QString& button, const QVariant& buttonValue = {}) {
    // One flat button in the primary colour; the dialog's text is kept at least 320 pixels wide.
    const QList<CheckoutDialogButton> buttons{
        {button, buttonValue, QStringLiteral("QPushButton { border: none; color: %1; padding: 8px 14px; }").arg(wstyle::primary().name())}};
    QDialog* dialog = checkoutDialog(parent, title, text, buttons, icon, iconColour, 320);
    dialog->setObjectName(QStringLiteral("paymentDialog"));
    // messageDialog passes a single button spec, so the first QPushButton child is that button,
    // which gets its font here.
    dialog->findChild<QPushButton*>()->setFont(wstyle::inter(14, QFont::DemiBold));
    return dialog;
}

bool isLoopback(const QString& host) {
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

PaymentWebViewScreen::PaymentWebViewScreen(QString paymentUrl_, QString orderId_, QWidget* parent)
    : QWidget(parent), paymentUrl(std::move(paymentUrl_)), orderId(std::move(orderId_)) {
    setObjectName(QStringLiteral("paymentScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#paymentScreen { background: white; }"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const ui::ScreenBar bar = ui::screenBar(this, QStringLiteral("close"), QStringLiteral("Close"),
                                            QStringLiteral("Complete Payment"));
    // The close button leaves at once, without asking.
    connect(bar.leading, &QToolButton::clicked, this, [this] { _close(false); });
    column->addWidget(bar.bar);

    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(24, 24, 24, 24);
    auto* holder = new QWidget(this);
    holder->setMaximumWidth(520);
    auto* col = new QVBoxLayout(holder);
    col->setSpacing(16);
    col->addStretch();
    auto* disc = new QLabel(holder);
    disc->setFixedSize(112, 112);
    disc->setStyleSheet(QStringLiteral("background: #E3F2FD; border-radius: 56px;"));
    auto* discLayout = new QVBoxLayout(disc);
    discLayout->addWidget(wstyle::iconLabel(QStringLiteral("payments"), ui::Colors::blue(), 56), 0, Qt::AlignCenter);
    col->addWidget(disc, 0, Qt::AlignHCenter);
    auto* heading = wstyle::text(QStringLiteral("Complete Your Payment"), 24, QFont::Bold);
    heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    auto* explanation = wstyle::text(QStringLiteral("Payment page opened in your browser.\n\nAfter completing payment, return "
                                                    "here and tap \"Check Payment Status\"."),
                                     15, QFont::Normal, ui::Colors::black54());
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    col->addWidget(explanation);
    col->addSpacing(8);

    m_check = new QPushButton(holder);
    m_check->setObjectName(QStringLiteral("checkStatus"));
    m_check->setFixedHeight(56);
    m_check->setCursor(Qt::PointingHandCursor);
    m_check->setFont(wstyle::inter(17, QFont::Bold));
    m_check->setStyleSheet(QStringLiteral("QPushButton { background: #43A047; color: white; border: none; border-radius: 12px; }"
                                          "QPushButton:disabled { background: #81C784; color: white; }"));
    auto* checkRow = new QHBoxLayout(m_check);
    checkRow->setContentsMargins(0, 0, 0, 0);
    m_checkSpinner = new ui::CircularProgressIndicator(m_check, 20);
    m_checkSpinner->setColor(Qt::white);
    m_checkSpinner->setStrokeWidth(2.5);
    m_checkSpinner->hide();
    checkRow->addStretch();
    checkRow->addWidget(m_checkSpinner);
    checkRow->addStretch();
    // Every click starts a check; a click that arrives while one runs returns at once inside
    // _checkPaymentStatus.
    connect(m_check, &QPushButton::clicked, this, [this] { base::startDetached(_checkPaymentStatus()); });
    col->addWidget(m_check);

    auto* reopen = new QPushButton(QStringLiteral("Re-open Payment Page"), holder);
    reopen->setObjectName(QStringLiteral("reopenPayment"));
    reopen->setIcon(ui::materialIcon(QStringLiteral("open_in_browser"), ui::Colors::blue(), 22));
    reopen->setIconSize(QSize(22, 22));
    reopen->setFixedHeight(56);
    reopen->setCursor(Qt::PointingHandCursor);
    reopen->setFont(wstyle::inter(16, QFont::DemiBold));
    reopen->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #1E88E5; border: 1.5px solid #1E88E5; border-radius: 12px; }"));
    connect(reopen, &QPushButton::clicked, this, [this] { base::startDetached(_openPaymentInBrowser()); });
    col->addWidget(reopen);

    auto* help = new QFrame(holder);
    help->setObjectName(QStringLiteral("paymentHelp"));
    help->setStyleSheet(QStringLiteral("QFrame#paymentHelp { background: #FFF8E1; border: 1px solid #FFE082; border-radius: 12px; }"));
    auto* helpRow = new QHBoxLayout(help);
    helpRow->setContentsMargins(14, 12, 14, 12);
    helpRow->setSpacing(10);
    helpRow->addWidget(wstyle::iconLabel(QStringLiteral("info"), QColor(0xFF, 0x8F, 0x00), 22), 0, Qt::AlignTop);
    auto* helpText = wstyle::text(QStringLiteral("Having trouble? Contact support if money was deducted but status shows pending."),
                                  14, QFont::Normal, QColor(0xE6, 0x51, 0x00));
    helpText->setWordWrap(true);
    helpRow->addWidget(helpText, 1);
    col->addWidget(help);
    col->addStretch();
    centre->addStretch();
    centre->addWidget(holder, 10);
    centre->addStretch();
    column->addLayout(centre, 1);

    // Sets the check button's idle text, icon and enabled state before the first check.
    _redraw();
    // Once the page stands in its window (the message bar belongs to the window).
    QTimer::singleShot(0, this, [this] { base::startDetached(_openPaymentInBrowser()); });
}

// A status matches when either the description text or the numeric code matches, and the cases are
// tried completed, pending, failed in that order. So description "Pending" with code 1 gives
// completed, a null description with code 2 gives failed, and an unknown description with code 3
// gives unclear.
PaymentWebViewScreen::Outcome PaymentWebViewScreen::outcomeFor(const QJsonValue& description, const QJsonValue& code) {
    const auto is = [&](const char* text, int number) {
        return (description.isString() && description.toString() == QLatin1String(text)) ||
               (code.isDouble() && code.toDouble() == number);
    };
    if (is("Completed", 1)) return Outcome::completed;
    if (is("Pending", 0)) return Outcome::pending;
    if (is("Failed", 2)) return Outcome::failed;
    return Outcome::unclear;
}

// The page must have the gateway's host, compared without case; the port is not compared. https is
// always accepted on that host. Plain http is accepted only when that host is loopback, so an http
// page on a public gateway host is refused.
bool PaymentWebViewScreen::isAllowedPaymentPage(const QUrl& page, const QUrl& gatewayBase) {
    if (!page.isValid() || page.host().isEmpty() || gatewayBase.host().isEmpty()) return false;
    if (page.host().compare(gatewayBase.host(), Qt::CaseInsensitive) != 0) return false;
    if (page.scheme() == QLatin1String("https")) return true;
    return page.scheme() == QLatin1String("http") && isLoopback(page.host());
}

void PaymentWebViewScreen::_redraw() {
    m_check->setEnabled(!isChecking_);
    m_check->setText(isChecking_ ? QStringLiteral("Checking...") : QStringLiteral("Check Payment Status"));
    m_check->setIcon(isChecking_ ? QIcon() : ui::materialIcon(QStringLiteral("refresh"), Qt::white, 22));
    m_check->setIconSize(QSize(22, 22));
    m_checkSpinner->setVisible(isChecking_);
    // The spinner sits left of the text while checking.
    if (isChecking_) m_checkSpinner->move(m_check->width() / 2 - 80, (m_check->height() - 20) / 2);
}

// Without a Navigator above this page nothing happens; `result` is what the pushing page receives.
void PaymentWebViewScreen::_close(const QVariant& result) {
    if (auto* nav = ui::Navigator::of(this)) nav->popPage(this, result);
}

QCoro::Task<void> PaymentWebViewScreen::_openPaymentInBrowser() {
    // The page can be destroyed while the error dialog is awaited; `self` becomes null then and
    // `this` must not be touched.
    QPointer<PaymentWebViewScreen> self(this);
    const QUrl page(paymentUrl);
    const QUrl gateway(PesapalSettings::fromAppSettings().baseUrl);
    bool opened = false;
    QString problem;
    // A refused address is never handed to the system; it is logged and reported like a failed
    // open.
    if (!isAllowedPaymentPage(page, gateway)) {
        problem = QStringLiteral("the address is not a payment page of the configured gateway");
    } else {
        opened = ui::openUrlExternally(page);
        if (!opened) problem = QStringLiteral("no application took the address");
    }
    if (!opened) {
        consolePrint(QStringLiteral("❌ Failed to open browser: ") + problem);
        if (self) co_await _showErrorDialog(QStringLiteral("Could not open payment page. Please try again."));
        co_return;
    }
    if (!self) co_return;
    ui::MessageBarSpec bar;
    bar.text = QStringLiteral("Payment page opened in browser. Complete payment and return here.");
    bar.background = ui::Colors::blue();
    bar.durationMs = 6000;
    // The blue bar is shown on the window's message bar host, which is why the constructor delays
    // this call until the page is placed.
    ui::MessageBarHost::of(this)->show(bar);
}

QCoro::Task<void> PaymentWebViewScreen::_showErrorDialog(QString message) {
    QDialog* dialog = messageDialog(this, QString(), QColor(), QStringLiteral("Payment Status"), message, QStringLiteral("OK"));
    co_await ui::showDialog(dialog);
}

// Returns nullopt when the order row reads "paid", otherwise a reason text. A failure of the
// confirm-order-payment function is only recorded, because the row is read anyway and a paid row
// wins over it. The reason kept is the function's error first, then "not marked as paid", then the
// row query's error.
QCoro::Task<std::optional<QString>> PaymentWebViewScreen::_confirmOrderPaid(QString orderId, QString trackingId) {
    consolePrint(QStringLiteral("📝 Confirming the payment of order: ") + orderId);
    supa::SupabaseClient& client = SupabaseManager::instance().client();
    QString reason;
    try {
        const QJsonObject body{{QStringLiteral("order_id"), orderId}, {QStringLiteral("order_tracking_id"), trackingId}};
        const supa::FunctionsClient functions = client.functions();
        co_await functions.invoke(QStringLiteral("confirm-order-payment"), body);
    } catch (const std::exception& e) {
        reason = base::errorText(e);
        consolePrint(QStringLiteral("⚠️ Could not confirm the payment: ") + reason);
    }
    // Only the order's own row says whether it is paid.
    try {
        const supa::Query query = client.from(QStringLiteral("orders")).select(QStringLiteral("status")).eq(QStringLiteral("id"), orderId);
        // maybeSingle gives an empty optional when no order has this id, which leads to the "not
        // marked as paid" reason.
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        if (row && row->value(QStringLiteral("status")).toString() == QLatin1String("paid")) {
            consolePrint(QStringLiteral("✅ Order status updated in database"));
            co_return std::nullopt;
        }
        if (reason.isEmpty()) reason = QStringLiteral("The order is not marked as paid");
    } catch (const std::exception& e) {
        if (reason.isEmpty()) reason = base::errorText(e);
    }
    co_return reason;
}

QCoro::Task<void> PaymentWebViewScreen::_checkPaymentStatus() {
    // Guards against a second check while one is awaiting the gateway or backend.
    if (isChecking_) co_return;
    QPointer<PaymentWebViewScreen> self(this);
    isChecking_ = true;
    _redraw();
    consolePrint(QStringLiteral("🔍 Checking payment status for order: ") + orderId);
    // Kept here: a check goes on to its end even when the page is closed meanwhile.
    const QString order = orderId;
    const QString address = paymentUrl;
    // While the check runs the cart does not order these lines again.
    struct CheckMark {
        QString id;
        explicit CheckMark(QString orderId) : id(std::move(orderId)) { CartService::instance().setPaymentCheck(id, true); }
        ~CheckMark() { end(); }
        void end() { if (!id.isEmpty()) CartService::instance().setPaymentCheck(std::exchange(id, QString()), false); }
    } mark(order);
    try {
        PesapalService pesapal;
        consolePrint(QStringLiteral("🔑 Getting auth token..."));
        const std::optional<QString> token = co_await pesapal.getAuthToken();
        if (!token) throw base::AppException(QStringLiteral("Could not get auth token"));
        consolePrint(QStringLiteral("✅ Token received"));
        consolePrint(QStringLiteral("📊 Checking transaction status..."));
        // The tracking id is the OrderTrackingId query item of the payment address, fully decoded;
        // an address without it ends in the error dialog.
        const QString trackingId = QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("OrderTrackingId"), QUrl::FullyDecoded);
        if (trackingId.isEmpty()) throw base::AppException(QStringLiteral("Could not find order tracking ID"));
        consolePrint(QStringLiteral("🔍 Order Tracking ID: ") + trackingId);
        const QString bearer = *token;
        const std::optional<QJsonObject> status = co_await pesapal.getTransactionStatus(trackingId, bearer);
        if (!status) throw base::AppException(QStringLiteral("Could not get transaction status"));
        consolePrint(QStringLiteral("📥 Status response: ") +
                     QString::fromUtf8(QJsonDocument(*status).toJson(QJsonDocument::Compact)));
        const QJsonValue description = status->value(QStringLiteral("payment_status_description"));
        const QJsonValue code = status->value(QStringLiteral("status_code"));
        // "null" stands in for a non-string description in the log and in the unclear-status
        // dialog.
        const QString descriptionText = description.isString() ? description.toString() : QStringLiteral("null");
        consolePrint(QStringLiteral("💳 Payment Status: ") + descriptionText);
        consolePrint(QStringLiteral("📊 Status Code: ") +
                     (code.isDouble() ? QString::number(code.toDouble(), 'g', 12) : QStringLiteral("null")));
        const Outcome outcome = outcomeFor(description, code);
        if (outcome == Outcome::completed) {
            consolePrint(QStringLiteral("✅ Payment completed successfully!"));
        }
        // A completed payment is confirmed with the backend whether or not the page is still open.
        std::optional<QString> problem;
        // Only a completed outcome is confirmed; `problem` stays nullopt for the other outcomes
        // and after a confirmed payment.
        if (outcome == Outcome::completed) problem = co_await _confirmOrderPaid(order, trackingId);
        // The cart learns a paid order at once, whether or not this page is still open.
        if (outcome == Outcome::completed && !problem) CartService::instance().orderPaid(order);
        // The cart's mark is cleared before any dialog is awaited, so a dialog left open does not
        // keep the cart from checking out again.
        mark.end();
        // After the page is gone only the on-screen reaction is skipped; the confirmation and
        // CartService::orderPaid have already run.
        if (!self) co_return;

        switch (outcome) {
        case Outcome::completed: {
            isChecking_ = false;
            _redraw();
            if (problem) {
                // The gateway said completed, but the backend did not confirm it: no success.
                base::startDetached(_showErrorDialog(QStringLiteral("Your payment could not be confirmed yet.\n\n%1\n\n"
                                                                    "Please check again in a moment, or contact support if "
                                                                    "money was deducted.")
                                                         .arg(*problem)));
                co_return;
            }
            // Lets a back gesture during the closing second leave without the "Close Payment?"
            // question.
            paymentCompleted_ = true;
            ui::MessageBarSpec bar;
            bar.text = QStringLiteral("✅ Payment verified successfully!");
            bar.background = ui::Colors::green();
            bar.durationMs = 2000;
            ui::MessageBarHost::of(this)->show(bar);
            // The second lets the green bar be seen; `self` is rechecked because the page may be
            // closed during the wait.
            co_await base::delay(std::chrono::seconds(1));
            if (self) _close(true);
            co_return;
        }
        case Outcome::pending: {
            consolePrint(QStringLiteral("⏳ Payment is pending..."));
            isChecking_ = false;
            _redraw();
            QDialog* dialog = messageDialog(this, QStringLiteral("hourglass_top"), ui::Colors::orange(),
                                            QStringLiteral("Payment Pending"),
                                            QStringLiteral("Your payment is still being processed.\n\nPlease wait a moment "
                                                           "and try \"Check Status\" again."),
                                            QStringLiteral("OK"));
            co_await ui::showDialog(dialog);
            co_return;
        }
        case Outcome::failed: {
            consolePrint(QStringLiteral("❌ Payment failed"));
            isChecking_ = false;
            _redraw();
            QDialog* dialog = messageDialog(this, QStringLiteral("error"), ui::Colors::red(), QStringLiteral("Payment Failed"),
                                            QStringLiteral("Your payment could not be completed.\n\nPlease try again or "
                                                           "contact support."),
                                            QStringLiteral("Close"), true);
            // Only the Close button carries true, so the page closes only on that button;
            // otherwise it stays for another try.
            const QVariant closed = co_await ui::showDialog(dialog);
            if (self && closed == QVariant(true)) _close(false);
            co_return;
        }
        case Outcome::unclear:
            consolePrint(QStringLiteral("⚠️ Unknown payment status: ") + descriptionText);
            isChecking_ = false;
            _redraw();
            co_await _showErrorDialog(QStringLiteral("Payment status unclear: ") + descriptionText +
                                      QStringLiteral("\n\nPlease contact support if money was deducted."));
            co_return;
        }
    } catch (const std::exception& e) {
        const QString text = base::errorText(e);
        consolePrint(QStringLiteral("❌ Error checking payment status: ") + text);
        if (!self) co_return;
        isChecking_ = false;
        _redraw();
        base::startDetached(_showErrorDialog(QStringLiteral("Could not verify payment status.\n\nError: ") + text +
                                             QStringLiteral("\n\nPlease contact support if money was deducted.")));
    }
}

// After a verified payment or during a check the page closes at once. Otherwise a "Close Payment?"
// dialog asks first, and m_askingToLeave stops repeated back presses from stacking a second one.
// Only the Close button's true value closes the page.
QCoro::Task<void> PaymentWebViewScreen::_onBackRequested() {
    QPointer<PaymentWebViewScreen> self(this);
    if (paymentCompleted_ || isChecking_) {
        _close(QVariant());
        co_return;
    }
    if (m_askingToLeave) co_return;
    m_askingToLeave = true;
    const QList<CheckoutDialogButton> buttons{
        {QStringLiteral("Stay"), false,
         QStringLiteral("QPushButton { border: none; padding: 8px 14px; color: %1; }").arg(wstyle::primary().name())},
        {QStringLiteral("Close"), true,
         QStringLiteral("QPushButton { border: none; padding: 8px 14px; color: %1; font-weight: 600; }").arg(ui::Colors::red().name())}};
    QDialog* dialog = checkoutDialog(this, QStringLiteral("Close Payment?"),
                                     QStringLiteral("Are you sure you want to close?\n\nIf you completed payment, please check status first."),
                                     buttons);
    const QVariant answer = co_await ui::showDialog(dialog);
    if (!self) co_return;
    m_askingToLeave = false;
    if (answer == QVariant(true)) _close(QVariant());
}

// Escape, the Back key and Alt+Left all count as a back request; other keys go to QWidget.
void PaymentWebViewScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back ||
        (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        base::startDetached(_onBackRequested());
        return;
    }
    QWidget::keyPressEvent(event);
}

// The mouse's back button is handled like the back keys; other buttons go to QWidget.
void PaymentWebViewScreen::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        base::startDetached(_onBackRequested());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
