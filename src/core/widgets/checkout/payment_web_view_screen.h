#pragma once
// The page shown while the user pays in the external browser. It opens the
// gateway's payment page (only an https address on the configured gateway's
// host, plain http only when that host is this machine), and checks the
// payment on request: when the gateway reports it completed, the backend's
// confirm-order-payment function confirms it with the gateway itself and the
// page closes with true only once the order's row reads "paid". Closes with
// false from its close button or after a failed payment, and with no result
// through back navigation (Escape, Alt+Left, the mouse's back button). A
// check tells the cart while it runs and as soon as the order reads paid,
// whether or not the page is still open.

#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QWidget>

class QPushButton;
namespace ui {
class CircularProgressIndicator;
}

class PaymentWebViewScreen : public QWidget {
    Q_OBJECT
public:
    enum class Outcome { completed, pending, failed, unclear };

    PaymentWebViewScreen(QString paymentUrl, QString orderId, QWidget* parent = nullptr);

    // The outcome of a status reply's description and code; the first match wins.
    static Outcome outcomeFor(const QJsonValue& description, const QJsonValue& code);
    // Whether `page` may be opened for a gateway at `gatewayBase`.
    static bool isAllowedPaymentPage(const QUrl& page, const QUrl& gatewayBase);

    bool isChecking() const { return isChecking_; }
    bool paymentCompleted() const { return paymentCompleted_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<void> _openPaymentInBrowser();
    QCoro::Task<void> _checkPaymentStatus();
    // Asks the backend to confirm the payment and re-reads the order; the
    // reason when the order is not paid afterwards.
    static QCoro::Task<std::optional<QString>> _confirmOrderPaid(QString orderId, QString trackingId);
    QCoro::Task<void> _showErrorDialog(QString message);
    QCoro::Task<void> _onBackRequested();
    void _close(const QVariant& result);
    void _redraw();

    QString paymentUrl;
    QString orderId;
    bool isChecking_ = false;
    bool paymentCompleted_ = false;
    bool m_askingToLeave = false;

    QPushButton* m_check = nullptr;
    ui::CircularProgressIndicator* m_checkSpinner = nullptr;
};
