#pragma once
// The sign-in and sign-up screen: two forms on two pages (0: sign-in,
// 1: sign-up) that only its buttons move between. Sign-up records the
// consents; sign-in opens onboarding for a user who has not finished it.

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class LegalCheckboxWidget;
class PaymentConsentWidget;

namespace ui {
class CircularProgressIndicator;
class PageView;
}

class AuthScreen : public QWidget {
    Q_OBJECT
public:
    explicit AuthScreen(QWidget* parent = nullptr);
    ~AuthScreen() override;

    // Role readings of the current session's user metadata.
    std::optional<QString> userRole() const;
    bool isStudent() const { return userRole() == QStringLiteral("student"); }
    bool isCommunity() const { return userRole() == QStringLiteral("community"); }
    bool isManagement() const { return userRole() == QStringLiteral("management"); }
    bool isEmployee() const { return userRole() == QStringLiteral("employee"); }
    bool isEmployer() const { return userRole() == QStringLiteral("employer"); }
    bool isAuthenticated() const;

    // What a test (or accessibility) reads: the page shown and its controls.
    int currentPage() const;
    QWidget* page(int index) const;
    QString selectedRole() const { return m_selectedRole; }
    bool isLoading() const { return m_isLoading; }
    bool acceptedLegalTerms() const { return m_acceptedLegalTerms; }
    bool acceptedPaymentNotice() const { return m_acceptedPaymentNotice; }

private:
    struct Form {
        QLineEdit* fullName = nullptr;
        QComboBox* role = nullptr;
        QLineEdit* email = nullptr;
        QLineEdit* password = nullptr;
        QAction* visibility = nullptr;
        LegalCheckboxWidget* legal = nullptr;
        PaymentConsentWidget* payment = nullptr;
        QPushButton* mainButton = nullptr;
        ui::CircularProgressIndicator* spinner = nullptr;
        QPushButton* switchButton = nullptr;
    };

    QWidget* _buildAuthForm(bool isLogin);
    QCoro::Task<void> _signIn();
    QCoro::Task<void> _signUp();
    static QCoro::Task<void> _verifyUserCreation(QString userId);
    static QCoro::Task<void> _recordLegalConsent(QString userId);

    void setLoading(bool loading);
    void setLegalTerms(bool accepted);
    void setPaymentNotice(bool accepted);
    void togglePasswordVisibility();
    void switchPage();
    void refreshRoleLines();
    void showErrorColourBar(const QString& text);

    QString emailText() const;
    QString passwordText() const;

    ui::PageView* pageController = nullptr;
    Form m_forms[2];
    QLabel* m_roleLine = nullptr;
    QLabel* m_roleDashboardLine = nullptr;
    QString m_selectedRole = QStringLiteral("employee");
    bool m_isLoading = false;
    bool m_obscurePassword = true;
    bool m_acceptedLegalTerms = false;
    bool m_acceptedPaymentNotice = false;
};
