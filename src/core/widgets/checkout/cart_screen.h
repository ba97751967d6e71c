#pragma once
// The cart page: the lines of the one cart with their quantity controls, the
// shipping address when a physical product is in the cart, the order summary
// and the checkout. The checkout stores a "pending" order, starts the
// Pesapal payment, opens the payment page and, once the payment is confirmed,
// takes exactly the ordered lines out of the cart and puts the confirmation
// in the cart page's place. The line controls are off while a checkout runs.
// The cart follows the order from the moment its payment page exists, so its
// lines leave once it is paid, even when the payment page was left first; a
// checkout does not start while a payment check of the same lines runs.

#include "core/widgets/cart/cart_item.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class CartService;
namespace ui {
class CircularProgressIndicator;
}

class CartScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLargeTransactionCents = 100000'00;

    explicit CartScreen(QWidget* parent = nullptr);
    ~CartScreen() override;

    bool isProcessing() const { return isProcessing_; }
    QPlainTextEdit* addressField() const { return addressController; }

private:
    QCoro::Task<void> _proceedToCheckout();
    QCoro::Task<void> _confirmClearCart();
    void _onCartChanged();
    QWidget* _buildCartItem(const CartItem& item);
    QWidget* _buildShippingSection();
    QWidget* _buildOrderSummary(qint64 subtotal, qint64 tax, qint64 shippingFee, qint64 total);
    QWidget* _buildSummaryRow(const QString& label, qint64 amount, bool emphasised = false);
    void _buildCheckoutButton(qint64 total);
    QWidget* _buildEmptyCart();
    void _rebuild();
    void _showCheckoutError(const QString& text);

    CartService& cart;
    QPlainTextEdit* addressController = nullptr;
    bool isProcessing_ = false;

    QLabel* m_title = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedWidget* m_pages = nullptr;
    QVBoxLayout* m_lines = nullptr;
    QWidget* m_shipping = nullptr;
    QWidget* m_summary = nullptr;
    QVBoxLayout* m_summaryHolder = nullptr;
    QPushButton* m_checkout = nullptr;
    ui::CircularProgressIndicator* m_checkoutSpinner = nullptr;
};
