#pragma once
// The two consent check boxes of the sign-up page. Neither keeps state: each
// shows the value its owner passes in and reports the user's taps through
// onChanged, whose value is true for a ticked box and empty for a cleared one.

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

// Consent to the terms of service and the privacy policy, with links to both.
class LegalCheckboxWidget : public QWidget {
    Q_OBJECT
public:
    explicit LegalCheckboxWidget(QWidget* parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);

    std::function<void(std::optional<bool>)> onChanged;
    std::function<void()> onTermsTap;
    std::function<void()> onPrivacyTap;

    QCheckBox* checkBox() const { return m_box; }
    QLabel* textLabel() const { return m_text; }

private:
    bool m_value = false;
    QCheckBox* m_box;
    QLabel* m_text;
};

// Acknowledgement of the payment notice, in an amber notice box.
class PaymentConsentWidget : public QWidget {
    Q_OBJECT
public:
    explicit PaymentConsentWidget(QWidget* parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);

    std::function<void(std::optional<bool>)> onChanged;

    QCheckBox* checkBox() const { return m_box; }
    // The notice as shown, with the support number.
    static QString noticeText();

private:
    bool m_value = false;
    QCheckBox* m_box;
};

// The support WhatsApp number from the settings; empty when unset.
QString supportWhatsAppNumber();
