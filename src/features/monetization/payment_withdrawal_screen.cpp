/*
 * Shows a page where a monetized creator asks for a payout. It has a balance card, an amount field
 * guarded by a validator, two method cards, a mobile-money form with four provider cards, a bank
 * form, an information card and a submit button. The choices live in selectedMethod_ and
 * selectedProvider_; each tap changes one of them and calls _redraw, which restyles every card and
 * shows only the matching form. Submitting validates the form, saves the entered details as a new
 * default payout method, then requests the withdrawal against that method's id. On success the
 * page pops itself, runs the completion callback and shows the transaction id in a success bar.
 */
#include "features/monetization/payment_withdrawal_screen.h"

#include "features/monetization/earnings_style.h"
#include "features/monetization/monetization_service.h"
#include "core/models/money.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/number_text.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_layout.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tap_frame.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QValidator>
#include <QVBoxLayout>

using namespace earnings;

namespace {

// Used as MTN's card colour. kErrorText colours the message under each field.
const QColor kDarkYellow(0xF9, 0xA8, 0x25);
const QColor kErrorText(0xD3, 0x2F, 0x2F);

// The widest the form column may grow inside the scroll area.
constexpr int kMaxContentWidth = 720;

// `code` is stored as the card's "value" and sent as the provider. `label` is only shown.
struct Provider {
    const char* code;
    const char* label;
    QColor colour;
};

// The order sets grid places: row index/2, column index%2. M-Pesa and Airtel form row 0; MTN and
// Tigo form row 1.
const Provider kProviders[] = {
    {"mpesa", "M-Pesa", kGreen},
    {"airtel", "Airtel Money", kRed},
    {"mtn", "MTN Mobile", kDarkYellow},
    {"tigo", "Tigo Pesa", kBlue},
};

// Digits, then at most one point and two decimals, matched from the start.
const QRegularExpression& amountPattern() {
    // The pattern is anchored only at the start. isAcceptedAmountText adds the end check by
    // comparing match length with text length. "12." and "12.5" match fully; "12.345" matches only
    // "12.34" (5 of 6 characters) and is refused; "." has no leading digit and never matches.
    static const QRegularExpression pattern(QStringLiteral(R"(^\d+\.?\d{0,2})"));
    return pattern;
}

// Keeps the amount field to what the pattern allows: a keystroke or paste
// that would make anything else is dropped.
class AmountValidator : public QValidator {
public:
    using QValidator::QValidator;
    // It returns Invalid, never Intermediate, so the edit refuses the keystroke or paste outright
    // rather than keeping a half-typed value.
    State validate(QString& input, int&) const override {
        return PaymentWithdrawalScreen::isAcceptedAmountText(input) ? Acceptable : Invalid;
    }
};

QString fieldStyle() {
    return QStringLiteral("QLineEdit { background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 10px;"
                          " padding: 10px 12px; font-size: 15px; color: #212121; }"
                          "QLineEdit:focus { border: 2px solid %1; }")
        .arg(kGreen.name());
}

} // namespace

// Empty text is allowed so the field can be cleared. _validateForm then reports "Please enter
// amount".
bool PaymentWithdrawalScreen::isAcceptedAmountText(const QString& text) {
    if (text.isEmpty()) return true;
    const QRegularExpressionMatch match = amountPattern().match(text);
    return match.hasMatch() && match.capturedLength() == text.size();
}

PaymentWithdrawalScreen::PaymentWithdrawalScreen(CreatorMonetization monetization_,
                                                 std::function<void()> onWithdrawalComplete_, QWidget* parent)
    : QWidget(parent), monetization(std::move(monetization_)), onWithdrawalComplete(std::move(onWithdrawalComplete_)) {
    // The app bar sits above the scroll area, so it stays in place while the form scrolls. The
    // scroll area takes all remaining height (stretch 1).
    QVBoxLayout* root = ui::plainPage(this, QStringLiteral("paymentWithdrawalScreen"), QColor(0xFA, 0xFA, 0xFA));
    auto* bar = new ui::PageAppBar(QStringLiteral("Withdraw Earnings"), this);
    bar->showBackButton();
    root->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("withdrawalScroll"));
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("withdrawalForm"));
    QVBoxLayout* layout = ui::centredColumn(scroll, QStringLiteral("withdrawalPage"), form, kMaxContentWidth, QMargins(16, 16, 16, 24));
    root->addWidget(scroll, 1);

    // 1. Balance card.
    QFrame* balance = card(kGreen, Qt::transparent, 0, 16);
    auto* balanceLayout = new QVBoxLayout(balance);
    balanceLayout->setContentsMargins(24, 24, 24, 24);
    balanceLayout->setSpacing(8);
    balanceLayout->addWidget(text(QStringLiteral("Available Balance"), 15, QFont::Normal, QColor(255, 255, 255, 230)));
    // The amount comes from pendingEarnings in cents, written with two decimals after a "$" added
    // here.
    QLabel* balanceAmount =
        text(QStringLiteral("$") + money::twoDecimals(monetization.pendingEarnings), 34, QFont::Bold, Qt::white);
    balanceAmount->setObjectName(QStringLiteral("balanceAmount"));
    balanceLayout->addWidget(balanceAmount);
    // This text and the 10'00-cent check in _validateForm are separate literals. Change them
    // together.
    balanceLayout->addWidget(text(QStringLiteral("Minimum withdrawal: $10.00"), 13, QFont::Normal, QColor(255, 255, 255, 200)));
    layout->addWidget(balance);
    layout->addSpacing(24);

    // 2. Amount.
    layout->addWidget(heading(QStringLiteral("Withdrawal Amount")));
    layout->addSpacing(12);
    m_amount = _buildField(QStringLiteral("amountField"), QStringLiteral("Amount (USD)"), QString());
    {
        // The action is parented to the edit and has no handler. It only carries the "$" icon
        // drawn below.
        auto* prefix = new QAction(m_amount.edit);
        // The "$ " prefix, drawn as the field's leading icon.
        QPixmap dollar(32, 32);
        // A transparent 32×32 pixmap with a 28-pixel "$" centred in it, so only the glyph shows as
        // the icon.
        dollar.fill(Qt::transparent);
        QPainter painter(&dollar);
        QFont font = m_amount.edit->font();
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(QColor(0x21, 0x21, 0x21));
        painter.drawText(dollar.rect(), Qt::AlignCenter, QStringLiteral("$"));
        painter.end();
        prefix->setIcon(QIcon(dollar));
        m_amount.edit->addAction(prefix, QLineEdit::LeadingPosition);
    }
    m_amount.edit->setValidator(new AmountValidator(m_amount.edit));
    m_amount.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The field starts at the full pending balance, so submitting it unchanged asks for
    // everything.
    m_amount.edit->setText(money::twoDecimals(monetization.pendingEarnings));
    layout->addWidget(m_amount.box);
    layout->addSpacing(24);

    // 3. Method cards.
    layout->addWidget(heading(QStringLiteral("Payment Method")));
    layout->addSpacing(12);
    // The first argument is the value compared with selectedMethod_ in _redraw, _validateForm and
    // _submitWithdrawal.
    layout->addWidget(_buildMethodCard(QStringLiteral("mobile_money"), QStringLiteral("Mobile Money"),
                                       QStringLiteral("M-Pesa, Airtel Money, etc."), kBlue, QStringLiteral("phone_android")));
    layout->addSpacing(12);
    layout->addWidget(_buildMethodCard(QStringLiteral("bank_transfer"), QStringLiteral("Bank Transfer"),
                                       QStringLiteral("Direct to your bank account"), kGreen,
                                       QStringLiteral("account_balance")));
    layout->addSpacing(24);

    // 4. The selected method's details.
    m_mobileForm = _buildMobileMoneyForm();
    m_bankForm = _buildBankTransferForm();
    layout->addWidget(m_mobileForm);
    layout->addWidget(m_bankForm);
    layout->addSpacing(24);

    // 5. Information.
    QVBoxLayout* infoLayout = infoCard(QStringLiteral("Important Information"));
    QLabel* infoText = text(QStringLiteral("• Processing time: 3-5 business days\n• No withdrawal fees\n"
                                           "• Ensure details are correct\n• You'll receive a confirmation email"),
                            13, QFont::Normal, QColor(0x42, 0x42, 0x42));
    infoText->setObjectName(QStringLiteral("importantInformation"));
    infoText->setWordWrap(true);
    infoLayout->addWidget(infoText);
    // infoCard returns the card's inner layout; its parent widget is the card added here.
    layout->addWidget(infoLayout->parentWidget());
    layout->addSpacing(24);

    // 6. Submit.
    m_submit = filledButton(QStringLiteral("Submit Withdrawal Request"), kGreen);
    m_submit->setObjectName(QStringLiteral("submitWithdrawalButton"));
    m_submit->setMinimumHeight(52);
    // The spinner is laid out inside the button itself. _redraw blanks the button text while
    // submitting, so only the spinner shows.
    auto* spinnerLayout = new QHBoxLayout(m_submit);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_submitSpinner = buttonSpinner(m_submit);
    spinnerLayout->addWidget(m_submitSpinner, 0, Qt::AlignCenter);
    // The coroutine runs detached, with nothing awaiting it. A second click is stopped by the
    // disabled button and the isSubmitting_ check in _submitWithdrawal.
    connect(m_submit, &QPushButton::clicked, this, [this] { base::startDetached(_submitWithdrawal()); });
    layout->addWidget(m_submit);
    layout->addStretch(1);

    // Needed once here: until it runs, every card is unstyled, both check marks show, both forms
    // are visible and the provider warning is empty.
    _redraw();
}

PaymentWithdrawalScreen::~PaymentWithdrawalScreen() = default;  // the controllers are children of the screen

// ---- building ----

PaymentWithdrawalScreen::Field PaymentWithdrawalScreen::_buildField(const QString& name, const QString& label,
                                                                   const QString& icon, const QString& hint) {
    // A Field groups caption, edit and error label under `box`. The box owns them through its
    // layout, and the caller must place the box.
    Field field;
    field.box = new QWidget;
    auto* layout = new QVBoxLayout(field.box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* caption = text(label, 13, QFont::Medium, QColor(0x61, 0x61, 0x61));
    caption->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(caption);
    field.edit = new QLineEdit;
    field.edit->setObjectName(name);
    field.edit->setAccessibleName(label);
    field.edit->setStyleSheet(fieldStyle());
    if (!hint.isEmpty()) field.edit->setPlaceholderText(hint);
    // The amount field passes no icon, because it draws its own "$" action.
    if (!icon.isEmpty()) field.edit->addAction(ui::materialIcon(icon, kGrey, 20), QLineEdit::LeadingPosition);
    layout->addWidget(field.edit);
    field.error = text(QString(), 12, QFont::Normal, kErrorText);
    field.error->setObjectName(name + QStringLiteral("Error"));
    // The error label stays hidden until _validateForm gives it a message.
    field.error->hide();
    layout->addWidget(field.error);
    // A message shown after a submit stays until the next submit checks again.
    return field;
}

QWidget* PaymentWithdrawalScreen::_buildMethodCard(const QString& value, const QString& title, const QString& subtitle,
                                                   const QColor& colour, const QString& icon) {
    auto* frame = new ui::TapFrame;
    frame->setObjectName(QStringLiteral("methodCard"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // These two properties are all _redraw reads back from a card. `value` is also what a tap
    // stores as the selection.
    frame->setProperty("value", value);
    frame->setProperty("colour", colour);
    frame->setAccessibleName(title);
    const auto [row, texts] = iconRow(frame, icon, colour, 14, 14);
    texts->addWidget(text(title, 16, QFont::Bold));
    texts->addWidget(text(subtitle, 13, QFont::Normal, kGrey));
    auto* check = new QLabel;
    check->setObjectName(QStringLiteral("selectedMark"));
    check->setPixmap(ui::materialIcon(QStringLiteral("check_circle"), colour, 24).pixmap(24, 24));
    row->addWidget(check);
    connect(frame, &ui::TapFrame::tapped, this, [this, value] {
        selectedMethod_ = value;
        _redraw();
    });
    // _redraw restyles only cards in this list.
    m_methodCards.append(frame);
    return frame;
}

QWidget* PaymentWithdrawalScreen::_buildProviderCard(const QString& code, const QString& label, const QColor& colour) {
    auto* frame = new ui::TapFrame;
    frame->setObjectName(QStringLiteral("providerCard"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setProperty("value", code);
    frame->setProperty("colour", colour);
    frame->setAccessibleName(label);
    frame->setMinimumHeight(64);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 10, 8, 10);
    column->setSpacing(4);
    column->addStretch(1);
    auto* check = new QLabel;
    check->setObjectName(QStringLiteral("selectedMark"));
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(ui::materialIcon(QStringLiteral("check_circle"), colour, 20).pixmap(20, 20));
    column->addWidget(check);
    // "providerLabel" and "selectedMark" are looked up by name in _redraw, which uses the results
    // without a null check. Renaming either breaks restyling.
    QLabel* name = text(label, 14);
    name->setObjectName(QStringLiteral("providerLabel"));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    column->addStretch(1);
    connect(frame, &ui::TapFrame::tapped, this, [this, code] {
        selectedProvider_ = code;
        _redraw();
    });
    m_providerCards.append(frame);
    return frame;
}

QWidget* PaymentWithdrawalScreen::_buildMobileMoneyForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("mobileMoneyForm"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(heading(QStringLiteral("Mobile Money Details")));
    layout->addSpacing(12);
    layout->addWidget(text(QStringLiteral("Select Provider"), 14, QFont::Medium, QColor(0x61, 0x61, 0x61)));
    layout->addSpacing(8);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    int index = 0;
    for (const Provider& provider : kProviders) {
        // Codes are plain ASCII, read as Latin-1. Labels are read as UTF-8.
        grid->addWidget(_buildProviderCard(QString::fromLatin1(provider.code), QString::fromUtf8(provider.label),
                                           provider.colour),
                        index / 2, index % 2);
        ++index;
    }
    layout->addLayout(grid);
    layout->addSpacing(16);
    // m_phone is set only here, so this form must be built before _validateForm or
    // _submitWithdrawal reads the phone field. The constructor does so.
    m_phone = _buildField(QStringLiteral("phoneField"), QStringLiteral("Phone Number"), QStringLiteral("phone"),
                          QStringLiteral("e.g., +255712345678"));
    m_phone.edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    layout->addWidget(m_phone.box);
    layout->addSpacing(12);

    QFrame* warning = card(QColor(0xFF, 0xF3, 0xE0), QColor(0xFF, 0xCC, 0x80), 1, 10);
    auto* row = new QHBoxLayout(warning);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("warning"), QColor(0xEF, 0x6C, 0x00), 20).pixmap(20, 20));
    row->addWidget(icon, 0, Qt::AlignTop);
    // Its text is written by _redraw from the selected provider.
    m_providerWarning = text(QString(), 13, QFont::Normal, QColor(0xE6, 0x51, 0x00));
    m_providerWarning->setObjectName(QStringLiteral("providerWarning"));
    m_providerWarning->setWordWrap(true);
    row->addWidget(m_providerWarning, 1);
    layout->addWidget(warning);
    return form;
}

QWidget* PaymentWithdrawalScreen::_buildBankTransferForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("bankTransferForm"));
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(heading(QStringLiteral("Bank Account Details")));
    m_accountName = _buildField(QStringLiteral("accountHolderField"), QStringLiteral("Account Holder Name"),
                                QStringLiteral("person"));
    m_accountNumber = _buildField(QStringLiteral("accountNumberField"), QStringLiteral("Account Number"),
                                  QStringLiteral("account_balance_wallet"));
    m_accountNumber.edit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_bankName = _buildField(QStringLiteral("bankNameField"), QStringLiteral("Bank Name"), QStringLiteral("account_balance"));
    m_branchName = _buildField(QStringLiteral("branchNameField"), QStringLiteral("Branch Name (Optional)"),
                               QStringLiteral("location_on"));
    // Fields appear in this order, branch name last. Branch name is the only one _validateForm
    // does not require.
    for (const Field* field : {&m_accountName, &m_accountNumber, &m_bankName, &m_branchName}) layout->addWidget(field->box);
    return form;
}

void PaymentWithdrawalScreen::_redraw() {
    for (QWidget* cardWidget : std::as_const(m_methodCards)) {
        // A card is highlighted only when its stored value equals the current selection. If the
        // selection matches no card, none is highlighted.
        const bool selected = cardWidget->property("value").toString() == selectedMethod_;
        const QColor colour = cardWidget->property("colour").value<QColor>();
        // The selected style is a 10% tint of the card colour with a 2px border in that colour.
        // The unselected style is white with a 1px grey border.
        cardWidget->setStyleSheet(selected ? QStringLiteral("QFrame#methodCard { background: %1; border: 2px solid %2;"
                                                            " border-radius: 12px; }")
                                                 .arg(rgba(colour, 0.1), colour.name())
                                           : QStringLiteral("QFrame#methodCard { background: white; border: 1px solid"
                                                            " #E0E0E0; border-radius: 12px; }"));
        cardWidget->findChild<QLabel*>(QStringLiteral("selectedMark"))->setVisible(selected);
    }
    for (QWidget* cardWidget : std::as_const(m_providerCards)) {
        const bool selected = cardWidget->property("value").toString() == selectedProvider_;
        const QColor colour = cardWidget->property("colour").value<QColor>();
        cardWidget->setStyleSheet(selected ? QStringLiteral("QFrame#providerCard { background: %1; border: 2px solid %2;"
                                                            " border-radius: 10px; }")
                                                 .arg(rgba(colour, 0.1), colour.name())
                                           : QStringLiteral("QFrame#providerCard { background: white; border: 1px solid"
                                                            " #E0E0E0; border-radius: 10px; }"));
        cardWidget->findChild<QLabel*>(QStringLiteral("selectedMark"))->setVisible(selected);
        auto* label = cardWidget->findChild<QLabel*>(QStringLiteral("providerLabel"));
        QFont font = label->font();
        font.setWeight(selected ? QFont::Bold : QFont::Normal);
        label->setFont(font);
        QPalette palette = label->palette();
        // Unselected labels are near-black (alpha 222 of 255). The selected one takes its
        // provider's colour.
        palette.setColor(QPalette::WindowText, selected ? colour : QColor(0, 0, 0, 222));
        label->setPalette(palette);
    }
    // The warning uses the code, not the label. For "mpesa" it reads "Ensure this number is
    // registered with MPESA".
    m_providerWarning->setText(QStringLiteral("Ensure this number is registered with ") + selectedProvider_.toUpper());
    // If selectedMethod_ matches neither value, both forms are hidden.
    m_mobileForm->setVisible(selectedMethod_ == QLatin1String("mobile_money"));
    m_bankForm->setVisible(selectedMethod_ == QLatin1String("bank_transfer"));
    m_submit->setEnabled(!isSubmitting_);
    m_submit->setText(isSubmitting_ ? QString() : QStringLiteral("Submit Withdrawal Request"));
    m_submitSpinner->setVisible(isSubmitting_);
}

// ---- validation and submission ----

bool PaymentWithdrawalScreen::_validateForm() {
    // Writes the message, shows the label only for a non-empty message, and returns true when
    // there is none. An empty message therefore also clears an earlier error.
    auto check = [](Field& field, const QString& message) {
        field.error->setText(message);
        field.error->setVisible(!message.isEmpty());
        return message.isEmpty();
    };
    // The checks run in this order: empty, unparsable, under 1000 cents, over the balance. With
    // 2550 cents pending, "9.99" gives 999 and the minimum message; "30" gives 3000 and
    // "Insufficient balance".
    auto amountMessage = [this]() -> QString {
        const QString value = m_amount.edit->text();
        if (value.isEmpty()) return QStringLiteral("Please enter amount");
        const std::optional<qint64> amount = money::parseDecimal(value);
        if (!amount) return QStringLiteral("Invalid amount");
        if (*amount < 10'00) return QStringLiteral("Minimum withdrawal is $10");
        if (*amount > monetization.pendingEarnings) return QStringLiteral("Insufficient balance");
        return {};
    };
    auto required = [](const Field& field, const QString& message) {
        return field.edit->text().isEmpty() ? message : QString();
    };

    // Each later result is written `check(...) && valid`, so every check runs and all messages
    // show at once. With `valid` first, the first failure would skip the remaining checks.
    bool valid = check(m_amount, amountMessage());
    if (selectedMethod_ == QLatin1String("mobile_money")) {
        QString phone = required(m_phone, QStringLiteral("Please enter phone number"));
        // The length test runs only once the field is non-empty. It counts untrimmed characters:
        // "+25571234" has 9 and is refused. Submission sends the trimmed text.
        if (phone.isEmpty() && m_phone.edit->text().size() < 10) phone = QStringLiteral("Invalid phone number");
        valid = check(m_phone, phone) && valid;
    } else {
        valid = check(m_accountName, required(m_accountName, QStringLiteral("Please enter account holder name"))) && valid;
        valid = check(m_accountNumber, required(m_accountNumber, QStringLiteral("Please enter account number"))) && valid;
        valid = check(m_bankName, required(m_bankName, QStringLiteral("Please enter bank name"))) && valid;
    }
    return valid;
}

QCoro::Task<void> PaymentWithdrawalScreen::_submitWithdrawal() {
    // A second click during a submit, or an invalid form, returns before any state changes.
    if (isSubmitting_ || !_validateForm()) co_return;
    // The page may be destroyed during the awaits below. The members touched after an await are
    // reached only while `self` is still set.
    QPointer<PaymentWithdrawalScreen> self(this);
    isSubmitting_ = true;
    _redraw();
    try {
        // The form was just validated, so the value_or(0) fallback is not expected to apply.
        const qint64 amount = money::parseDecimal(m_amount.edit->text()).value_or(0);
        const QString userId = monetization.userId;
        QJsonObject details;
        QString holder;
        QString method;
        QString provider;
        if (selectedMethod_ == QLatin1String("mobile_money")) {
            details.insert(QStringLiteral("phone_number"), m_phone.edit->text().trimmed());
            details.insert(QStringLiteral("provider"), selectedProvider_);
            // Mobile money is saved under a fixed holder name, with the selected provider code as
            // both detail and provider.
            holder = QStringLiteral("Mobile Money User");
            method = QStringLiteral("mobile_money");
            provider = selectedProvider_;
        } else {
            details.insert(QStringLiteral("account_name"), m_accountName.edit->text().trimmed());
            details.insert(QStringLiteral("account_number"), m_accountNumber.edit->text().trimmed());
            details.insert(QStringLiteral("bank_name"), m_bankName.edit->text().trimmed());
            details.insert(QStringLiteral("bank_branch"), m_branchName.edit->text().trimmed());
            holder = m_accountName.edit->text().trimmed();
            method = QStringLiteral("bank_transfer");
            provider = QStringLiteral("bank");
        }

        // A new service per request, each taking the process-wide client when constructed.
        const MonetizationService methods;
        // Every submit inserts a new payout method and makes it the default, even when the details
        // are unchanged.
        const std::optional<QString> methodId = co_await methods.addPaymentMethod(details, holder, method, provider, userId);
        // This reaches the catch below, which reports the error and re-enables the form.
        if (!methodId) throw base::AppException(QStringLiteral("Failed to save payment method"));

        const MonetizationService withdrawals;
        const QJsonObject result = co_await withdrawals.requestWithdrawal(*methodId, userId, amount);
        // Only a boolean true counts as success. Anything else is handled as a refusal.
        if (result.value(QStringLiteral("success")).toBool()) {
            if (self) {
                // The window and callback are copied before popPage, so nothing of the page is
                // read after it is popped. The bar is shown on the window the page belonged to.
                QWidget* window = this->window();
                const std::function<void()> done = onWithdrawalComplete;
                if (ui::Navigator* nav = ui::Navigator::of(this)) nav->popPage(this);
                if (done) done();
                ui::showSuccessBar(window, QStringLiteral("Withdrawal requested: ") +
                                               result.value(QStringLiteral("transaction_id")).toString());
            }
            // On success, isSubmitting_ is left set, and the form is not redrawn, before
            // returning.
            co_return;
        }
        // If the page is gone, the refusal is dropped, and the check after the catch returns.
        if (self) {
            const QString error = result.value(QStringLiteral("error")).toString();
            // Shows the backend's error text, or "Failed to process" when it sent none.
            throw base::AppException(error.isEmpty() ? QStringLiteral("Failed to process") : error);
        }
    } catch (const std::exception& e) {
        // The guard is passed rather than `this`, since the page may no longer exist.
        reportError(self, QStringLiteral("Error: "), e);
    }
    // After a failure, the button and spinner are restored only if the page still exists.
    if (!self) co_return;
    isSubmitting_ = false;
    _redraw();
}
