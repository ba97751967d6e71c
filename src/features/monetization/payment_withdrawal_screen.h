#pragma once
// The payout request of a monetized creator: the available balance, the
// amount, the payout method (mobile money with its provider, or a bank
// account) and its details. Each submission registers the entered details as
// the creator's new default payout method, then asks the backend for the
// withdrawal; on success the screen closes and the opener reloads.

#include "features/monetization/creator_monetization.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class CircularProgressIndicator;
}

class PaymentWithdrawalScreen : public QWidget {
    Q_OBJECT
public:
    PaymentWithdrawalScreen(CreatorMonetization monetization, std::function<void()> onWithdrawalComplete,
                            QWidget* parent = nullptr);
    ~PaymentWithdrawalScreen() override;

    // State, for tests.
    const QString& selectedMethod() const { return selectedMethod_; }
    const QString& selectedProvider() const { return selectedProvider_; }
    bool isSubmitting() const { return isSubmitting_; }

    // The amount field's filter: whether `text` may stand in the field (digits,
    // then at most one point and two decimals; empty allowed).
    static bool isAcceptedAmountText(const QString& text);

private:
    struct Field {
        QWidget* box = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* error = nullptr;
    };

    QCoro::Task<void> _submitWithdrawal();
    // Validates the shown fields; shows each failure under its field.
    bool _validateForm();
    QWidget* _buildMethodCard(const QString& value, const QString& title, const QString& subtitle, const QColor& colour,
                              const QString& icon);
    QWidget* _buildProviderCard(const QString& code, const QString& label, const QColor& colour);
    QWidget* _buildMobileMoneyForm();
    QWidget* _buildBankTransferForm();
    Field _buildField(const QString& name, const QString& label, const QString& icon, const QString& hint = {});
    void _redraw();

    CreatorMonetization monetization;
    std::function<void()> onWithdrawalComplete;
    QString selectedMethod_ = QStringLiteral("mobile_money");
    QString selectedProvider_ = QStringLiteral("mpesa");
    bool isSubmitting_ = false;

    Field m_amount;
    Field m_phone;
    Field m_accountName;
    Field m_accountNumber;
    Field m_bankName;
    Field m_branchName;
    QWidget* m_mobileForm = nullptr;
    QWidget* m_bankForm = nullptr;
    QLabel* m_providerWarning = nullptr;
    QList<QWidget*> m_methodCards;
    QList<QWidget*> m_providerCards;
    QPushButton* m_submit = nullptr;
    ui::CircularProgressIndicator* m_submitSpinner = nullptr;
};
