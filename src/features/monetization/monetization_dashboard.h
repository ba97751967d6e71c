#pragma once
// The creator's earnings screen: for a creator who is not monetized yet, the
// four requirements and the eligibility check; for a monetized creator, the
// pending and lifetime earnings, the withdraw button and performance figures;
// below either, the payment history. Pushed as a page; loads the signed-in
// creator's data when it opens and on pull-to-refresh.

#include "features/monetization/creator_monetization.h"
#include "features/monetization/monetization_service.h"
#include "features/monetization/payment_history.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;
namespace ui {
class PullToRefresh;
}

class MonetizationDashboard : public QWidget {
    Q_OBJECT
public:
    explicit MonetizationDashboard(QWidget* parent = nullptr);
    ~MonetizationDashboard() override;

    // Money: "$" and two decimals, never grouped, the minus after the "$"
    // ("$-3.00"). The course analytics screen shows its amounts the same way.
    // "$" and the amount of `cents` with two decimals.
    static QString _formatCurrency(qint64 cents);
    // Thousands grouped with commas ("10,000").
    static QString _formatNumber(qint64 value);
    // "MMM d, yyyy" in English, in local time ("Jun 10, 2024").
    static QString _formatDate(const QDateTime& time);

    // Reloads the creator's data (also what the withdrawal screen calls back).
    QCoro::Task<void> _loadMonetizationData();

    // State, for tests.
    bool isLoading() const { return isLoading_; }
    bool isChecking() const { return isChecking_; }
    const std::optional<CreatorMonetization>& monetization() const { return monetization_; }
    const QList<PaymentHistory>& paymentHistory() const { return paymentHistory_; }
    ui::PullToRefresh* refreshArea() const { return m_scroll; }

private:
    QCoro::Task<void> _checkEligibility();
    QCoro::Task<void> _showSuccessDialog();
    QCoro::Task<void> _showIneligibleDialog();
    QCoro::Task<void> _showHelpDialog();
    void _openWithdrawal();

    void _redraw();
    QWidget* _buildEligibilityDashboard();
    QWidget* _buildRequirementCard(const QString& title, qint64 current, qint64 target, const QString& icon,
                                   const QColor& colour, const QString& suffix = {});
    QWidget* _buildInfoItem(const QString& text);
    QWidget* _buildMonetizedDashboard();
    QWidget* _buildEarningsCard(const QString& label, qint64 cents, const QString& icon, const QColor& colour);
    QWidget* _buildStatRow(const QString& label, const QString& value, const QString& icon, const QColor& colour);
    QWidget* _buildPaymentHistory();
    QWidget* _buildPaymentCard(const PaymentHistory& payment);
    QWidget* _buildHelpSection(const QString& title, const QString& content);
    std::optional<QString> _currentUserId() const;

    MonetizationService service;
    std::optional<CreatorMonetization> monetization_;
    QList<PaymentHistory> paymentHistory_;
    bool isLoading_ = true;
    bool isChecking_ = false;

    QStackedWidget* m_stack = nullptr;
    ui::PullToRefresh* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_checkButton = nullptr;
};
