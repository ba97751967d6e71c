/*
 * Dashboard for a creator's monetization. It loads the signed-in user's monetization row and
 * payment history, and rebuilds its whole body through _redraw after every change to isLoading_,
 * isChecking_, monetization_ or paymentHistory_. A stacked widget shows a centred spinner (index
 * 0) while loading and the pull-to-refresh scroll page (index 1) otherwise. An account that is not
 * monetized gets requirement cards and a Check Eligibility button; a monetized one gets earnings
 * cards, a withdraw button and stats. The coroutines check a QPointer after each co_await because
 * the page can be destroyed while they wait.
 */
#include "features/monetization/monetization_dashboard.h"

#include "features/monetization/earnings_style.h"
#include "features/monetization/payment_withdrawal_screen.h"
#include "core/models/money.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/number_text.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_layout.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using base::consolePrint;
using namespace earnings;

namespace {

const QColor kOrange = ui::Colors::orange();
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kDarkGrey(0x42, 0x42, 0x42);

// The widest the content column grows in a wide window.
constexpr int kMaxContentWidth = 820;

// A month's estimate in cents: 0.70 dollars per 1000 views, over 30 days,
// rounded to the cent.
qint64 estimatedMonthlyCents(qint64 views) {
    const qint64 tenths = std::max<qint64>(views, 0) * 7;  // tenths of a cent per 1000 views a month
    // views × 7 / 3000 equals views × 70 cents / 1000 / 30 days. Adding 1500, half the divisor,
    // rounds half up: 10,000 views give (70,000 + 1,500) / 3000 = 23 cents. Negative views count
    // as 0.
    return (tenths + 1500) / 3000;
}

// A green circle with a white check mark: a requirement that is met.
QLabel* checkMark() {
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("requirementMet"));
    mark->setFixedSize(24, 24);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(ui::materialIcon(QStringLiteral("check"), Qt::white, 16).pixmap(16, 16));
    // A 12 px radius on the 24 px square makes the round badge.
    mark->setStyleSheet(QStringLiteral("QLabel#requirementMet { background: %1; border-radius: 12px; }").arg(kGreen.name()));
    return mark;
}

// A header card: an icon, a title and one line, white on `colour`.
QWidget* headerCard(const QString& icon, const QString& title, const QString& line, const QColor& colour) {
    // Uses a 16 px corner instead of the card default of 12, and no border.
    QFrame* header = card(colour, Qt::transparent, 0, 16);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(ui::materialIcon(icon, Qt::white, 48).pixmap(48, 48));
    layout->addWidget(iconLabel, 0, Qt::AlignHCenter);
    QLabel* titleLabel = text(title, 24, QFont::Bold, Qt::white);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    QLabel* lineLabel = text(line, 15, QFont::Normal, QColor(255, 255, 255, 230));
    lineLabel->setAlignment(Qt::AlignCenter);
    lineLabel->setWordWrap(true);
    layout->addWidget(lineLabel);
    return header;
}

// A view named `name`: a column without margins that opens with a header
// card and the space below it.
QVBoxLayout* headedView(const QString& name, const QString& icon, const QString& title, const QString& line,
                        const QColor& colour) {
    // The view widget is reached by callers through parentWidget() on the returned layout, as the
    // two dashboard builders do when they return it.
    auto* view = new QWidget;
    view->setObjectName(name);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(headerCard(icon, title, line, colour));
    layout->addSpacing(24);
    return layout;
}

// A dialog with a title (or title row), content and one closing button.
QDialog* simpleDialog(QWidget* parent, QWidget* title, QWidget* content, const QString& buttonLabel) {
    // Parenting to the window rather than the widget lets the dialog sit over the whole window. A
    // null parent makes it top-level.
    auto* dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(QStringLiteral("earningsDialog"));
    dialog->setStyleSheet(QStringLiteral("QDialog#earningsDialog { background: white; border-radius: 16px; }"));
    dialog->setMinimumWidth(320);
    dialog->setMaximumWidth(520);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(content, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* button = new QPushButton(buttonLabel);
    button->setObjectName(QStringLiteral("dialogButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; font-size: 14px; padding: 8px 16px;"
                                         " border: none; }")
                              .arg(kBlue.name()));
    // The dialog is the context object, so the connection ends when the dialog is destroyed.
    QObject::connect(button, &QPushButton::clicked, dialog, [button] { ui::closeDialog(button, true); });
    buttons->addWidget(button);
    layout->addLayout(buttons);
    // As the default button it is also triggered by Enter.
    button->setDefault(true);
    return dialog;
}

// Returns the same label so the call can wrap text() inline.
QLabel* wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

} // namespace

MonetizationDashboard::MonetizationDashboard(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* root = ui::plainPage(this, QStringLiteral("monetizationDashboard"), QColor(0xF5, 0xF5, 0xF5));
    auto* bar = new ui::PageAppBar(QStringLiteral("Monetization"), this);
    bar->showBackButton();
    QToolButton* help = bar->addIconButton(QStringLiteral("help_outline"), QStringLiteral("Help"), QStringLiteral("helpButton"));
    // Not awaited: the help dialog runs on its own while the click handler returns.
    connect(help, &QToolButton::clicked, this, [this] { base::startDetached(_showHelpDialog()); });
    root->addWidget(bar);

    m_stack = new QStackedWidget(this);
    // Index 0 is the loading spinner; _redraw switches to it while isLoading_ is set.
    m_stack->addWidget(ui::centeredProgress());
    m_scroll = new ui::PullToRefresh;
    m_scroll->setObjectName(QStringLiteral("monetizationScroll"));
    // A pull runs the same load as the first one, including its spinner and redraw.
    m_scroll->setOnRefresh([this]() -> QCoro::Task<void> { return _loadMonetizationData(); });
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("monetizationBody"));
    // Centres m_body in the scroll area and caps it at 820 px in wide windows.
    ui::centredColumn(m_scroll, QStringLiteral("monetizationPage"), m_body, kMaxContentWidth, QMargins(16, 16, 16, 24));
    // Index 1 is the content page.
    m_stack->addWidget(m_scroll);
    root->addWidget(m_stack, 1);

    // Builds the first view from the initial state before any data arrives.
    _redraw();
    // Started from the event loop, once the page sits in its window.
    QTimer::singleShot(0, this, [this] { base::startDetached(_loadMonetizationData()); });
}

MonetizationDashboard::~MonetizationDashboard() = default;

// ---- formats ----

QString MonetizationDashboard::_formatCurrency(qint64 cents) {
    return QStringLiteral("$") + money::twoDecimals(cents);
}

QString MonetizationDashboard::_formatNumber(qint64 value) {
    // Digits are grouped from the right on the absolute value and the sign is added back: 1234567
    // has 7 digits, so commas go before index 1 (6 left) and index 4 (3 left), giving "1,234,567".
    const QString digits = QString::number(value < 0 ? -value : value);
    QString grouped;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return value < 0 ? QStringLiteral("-") + grouped : grouped;
}

QString MonetizationDashboard::_formatDate(const QDateTime& time) {
    // A fixed English (US) locale keeps month abbreviations the same on every system. Converting
    // to local time first picks the user's calendar day.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time.toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

// ---- data ----

std::optional<QString> MonetizationDashboard::_currentUserId() const {
    // Gives nullopt when the client is not initialised or nobody is signed in. The loaders then
    // skip the service and keep the current data.
    if (!supa::SupabaseClient::isInitialized()) return std::nullopt;
    const auto user = supa::SupabaseClient::instance().auth().currentUser();
    if (!user) return std::nullopt;
    return user->id;
}

QCoro::Task<void> MonetizationDashboard::_loadMonetizationData() {
    QPointer<MonetizationDashboard> self(this);
    // Shows the spinner page and empties the body before the first request.
    isLoading_ = true;
    _redraw();
    try {
        if (const std::optional<QString> userId = _currentUserId()) {
            // The service is copied into the coroutine frame, so the awaited calls do not reach it
            // through this, which may be destroyed while they run.
            const MonetizationService data = service;
            const std::optional<CreatorMonetization> loaded = co_await data.getCreatorMonetization(*userId);
            // Stops before the second request when the page is gone.
            if (!self) co_return;
            const QList<PaymentHistory> history = co_await data.getPaymentHistory(*userId);
            if (self) {
                // Both values are stored together and only while the page exists, so the view
                // never mixes a new row with old history.
                monetization_ = loaded;
                paymentHistory_ = history;
            }
        }
    } catch (const std::exception& e) {
        // A failed load is only printed: no bar is shown, and the previously loaded data stays on
        // screen.
        consolePrint(QStringLiteral("Error loading monetization data: ") + base::errorText(e));
    }
    if (!self) co_return;
    // Runs on success, on failure and with no signed-in user alike, so the spinner always gives
    // way to content while the page exists.
    isLoading_ = false;
    _redraw();
}

QCoro::Task<void> MonetizationDashboard::_checkEligibility() {
    QPointer<MonetizationDashboard> self(this);
    // The redraw rebuilds the button disabled, with a spinner and "Checking...".
    isChecking_ = true;
    _redraw();
    try {
        const std::optional<QString> userId = _currentUserId();
        if (userId) {
            const MonetizationService data = service;
            const bool enabled = co_await data.checkAndEnableMonetization(*userId);
            if (!self) co_return;
            if (enabled) {
                // Neither task is awaited, so isChecking_ is cleared below while the dialog is
                // still open. The reload sets isLoading_ before its first await, so the redraw at
                // the end shows the spinner page.
                base::startDetached(_showSuccessDialog());
                base::startDetached(_loadMonetizationData());
            } else {
                base::startDetached(_showIneligibleDialog());
            }
        }
    } catch (const std::exception& e) {
        // self turns into a null pointer once the page is gone, so only the console line is
        // written then.
        reportError(self, QStringLiteral("Error checking eligibility: "), e);
    }
    if (!self) co_return;
    isChecking_ = false;
    _redraw();
}

void MonetizationDashboard::_openWithdrawal() {
    // The withdraw button exists only in the monetized view, which needs monetization_. Without a
    // navigator nothing happens.
    if (!monetization_) return;
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    QPointer<MonetizationDashboard> self(this);
    // The callback holds the QPointer rather than this, so a report from the withdrawal screen
    // after the dashboard is gone does nothing.
    auto* screen = new PaymentWithdrawalScreen(*monetization_, [self] {
        if (self) base::startDetached(self->_loadMonetizationData());
    });
    // The dashboard neither waits for the screen nor uses its result.
    (void)nav->push(screen, QStringLiteral("/payment-withdrawal"));
}

// ---- dialogs ----

QCoro::Task<void> MonetizationDashboard::_showSuccessDialog() {
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("check_circle"), kGreen, 32).pixmap(32, 32));
    row->addWidget(icon);
    QLabel* heading = wrapped(text(QStringLiteral("Congratulations! 🎉"), 20, QFont::Bold));
    heading->setObjectName(QStringLiteral("dialogTitle"));
    row->addWidget(heading, 1);
    QLabel* body = wrapped(text(QStringLiteral("Your account is now monetized! You can start earning from your courses."), 15));
    body->setObjectName(QStringLiteral("dialogText"));
    // The coroutine finishes when ui::showDialog's task completes.
    co_await ui::showDialog(simpleDialog(this, title, body, QStringLiteral("Got it!")));
}

QCoro::Task<void> MonetizationDashboard::_showIneligibleDialog() {
    QLabel* heading = wrapped(text(QStringLiteral("Not Yet Eligible"), 20, QFont::Bold));
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QLabel* body = wrapped(text(QStringLiteral("You haven't met all requirements yet. Keep creating great content and check "
                                               "back soon!"),
                                15));
    body->setObjectName(QStringLiteral("dialogText"));
    co_await ui::showDialog(simpleDialog(this, heading, body, QStringLiteral("OK")));
}

QWidget* MonetizationDashboard::_buildHelpSection(const QString& title, const QString& content) {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("helpSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(6);
    layout->addWidget(text(title, 15, QFont::Bold));
    // Line height 1.5: rich text with the content escaped.
    auto* body = new QLabel;
    body->setObjectName(QStringLiteral("helpText"));
    body->setTextFormat(Qt::RichText);
    body->setWordWrap(true);
    body->setText(QStringLiteral("<div style=\"line-height: 150%; color: %1; font-size: 14px;\">%2</div>")
                      .arg(kDarkGrey.name(), content.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"))));
    // The label holds HTML, so the plain content is given to screen readers.
    body->setAccessibleName(content);
    layout->addWidget(body);
    return section;
}

QCoro::Task<void> MonetizationDashboard::_showHelpDialog() {
    QLabel* heading = wrapped(text(QStringLiteral("Monetization Help"), 20, QFont::Bold));
    heading->setObjectName(QStringLiteral("dialogTitle"));
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildHelpSection(QStringLiteral("Eligibility Requirements"),
                                        QStringLiteral("• 10,000 total views\n• 1,000 watch hours\n• 500 followers\n"
                                                       "• 3 active courses")));
    layout->addWidget(_buildHelpSection(QStringLiteral("How You Earn"),
                                        QStringLiteral("You earn $1 per 1,000 views (CPM). Platform keeps 30%, you "
                                                       "receive 70%.")));
    layout->addWidget(_buildHelpSection(QStringLiteral("Payment Methods"),
                                        QStringLiteral("• Mobile Money (M-Pesa, Airtel Money)\n• Bank Transfer\n"
                                                       "• PayPal (coming soon)")));
    layout->addWidget(_buildHelpSection(QStringLiteral("Payout Terms"),
                                        QStringLiteral("• Minimum payout: $10\n• Processing time: 3-5 business days\n"
                                                       "• No fees for withdrawals")));
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("helpScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    // Short help fits without scrolling; anything taller than 420 px starts at 420 and scrolls.
    scroll->setMinimumHeight(std::min(column->sizeHint().height(), 420));
    co_await ui::showDialog(simpleDialog(this, heading, scroll, QStringLiteral("Got it")));
}

// ---- building ----

void MonetizationDashboard::_redraw() {
    // Switches page first, so the spinner is visible even though the body is cleared next.
    m_stack->setCurrentIndex(isLoading_ ? 0 : 1);
    auto* layout = static_cast<QVBoxLayout*>(m_body->layout());
    // The old content may hold the button whose click runs this: hide it now,
    // delete it from the event loop.
    ui::clearLayout(layout);
    // The old button is part of the cleared content; only the eligibility view sets this pointer
    // again.
    m_checkButton = nullptr;
    // While loading, the body stays empty behind the spinner page.
    if (isLoading_) return;

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("monetizationContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A missing row counts as not monetized, so the eligibility view shows zero progress.
    const bool monetized = monetization_ && monetization_->isMonetized;
    column->addWidget(monetized ? _buildMonetizedDashboard() : _buildEligibilityDashboard());
    // The history section and its gap appear only when there is at least one payment.
    if (!paymentHistory_.isEmpty()) {
        column->addSpacing(24);
        column->addWidget(_buildPaymentHistory());
    }
    column->addStretch(1);
    layout->addWidget(content);
}

QWidget* MonetizationDashboard::_buildEligibilityDashboard() {
    QVBoxLayout* layout = headedView(QStringLiteral("eligibilityDashboard"), QStringLiteral("star"), QStringLiteral("Start Earning"),
                                     QStringLiteral("Meet these requirements to monetize"), kBlue);
    layout->addWidget(heading(QStringLiteral("Monetization Requirements")));
    layout->addSpacing(16);

    const qint64 views = monetization_ ? monetization_->totalViews : 0;
    // Hours are truncated, so 999.9 watch hours show as 999h and do not meet the 1000 target.
    const qint64 hours = monetization_ ? qint64(std::trunc(monetization_->totalWatchHours)) : 0;
    layout->addWidget(_buildRequirementCard(QStringLiteral("Total Views"), views, 10000, QStringLiteral("visibility"), kBlue));
    layout->addSpacing(12);
    layout->addWidget(_buildRequirementCard(QStringLiteral("Watch Hours"), hours, 1000, QStringLiteral("access_time"),
                                            kOrange, QStringLiteral("h")));
    layout->addSpacing(12);
    // Fixed figures: no follower or course data is read for the cards.
    layout->addWidget(_buildRequirementCard(QStringLiteral("Followers"), 300, 500, QStringLiteral("people"), kGreen));
    layout->addSpacing(12);
    layout->addWidget(_buildRequirementCard(QStringLiteral("Active Courses"), 2, 3, QStringLiteral("school"), kPurple));
    layout->addSpacing(24);

    m_checkButton = filledButton(isChecking_ ? QStringLiteral("Checking...") : QStringLiteral("Check Eligibility"), kBlue,
                                 isChecking_ ? QString() : QStringLiteral("check_circle"));
    m_checkButton->setObjectName(QStringLiteral("checkEligibilityButton"));
    m_checkButton->setEnabled(!isChecking_);
    // The button text stays centred. The stretch, spinner, gap and text-width spacer form one
    // centred block, so the spinner ends up 8 px left of the text.
    if (isChecking_) {
        ui::CircularProgressIndicator* spinner = buttonSpinner(m_checkButton);
        auto* inner = new QHBoxLayout(m_checkButton);
        inner->setContentsMargins(16, 0, 16, 0);
        inner->addStretch(1);
        inner->addWidget(spinner);
        inner->addSpacing(8 + m_checkButton->fontMetrics().horizontalAdvance(m_checkButton->text()));
        inner->addStretch(1);
    }
    // The check runs detached. Its first redraw clears this button, and the deletion waits for the
    // event loop.
    connect(m_checkButton, &QPushButton::clicked, this, [this] { base::startDetached(_checkEligibility()); });
    layout->addWidget(m_checkButton);
    layout->addSpacing(24);

    QVBoxLayout* infoLayout = infoCard(QStringLiteral("How It Works"));
    for (const QString& line : {QStringLiteral("• You earn $1 per 1,000 views (CPM)"),
                                QStringLiteral("• Platform keeps 30%, you get 70%"), QStringLiteral("• Minimum payout: $10"),
                                QStringLiteral("• Payments via Mobile Money or Bank")})
        infoLayout->addWidget(_buildInfoItem(line));
    // The info card, the parent widget of the layout infoCard returned.
    layout->addWidget(infoLayout->parentWidget());
    return layout->parentWidget();
}

QWidget* MonetizationDashboard::_buildRequirementCard(const QString& title, qint64 current, qint64 target,
                                                      const QString& icon, const QColor& colour, const QString& suffix) {
    // The clamp caps progress at 1: 12,000 of 10,000 views fills the bar and reads 100%. 300 of
    // 500 gives 0.6.
    const double progress = std::clamp(double(current) / double(target), 0.0, 1.0);
    // Compared on the raw values, so a card is marked met only from the exact target up.
    const bool met = current >= target;
    QColor border = met ? colour : kLightGrey;
    // A met card gets a 2 px border in its colour at half opacity; an unmet one gets a 1 px
    // light-grey border.
    if (met) border.setAlphaF(0.5);
    QFrame* frame = card(Qt::white, border, met ? 2 : 1);
    frame->setProperty("requirement", title);
    frame->setProperty("met", met);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(iconSquare(icon, colour));
    QLabel* titleLabel = text(title, 16, QFont::DemiBold);
    titleLabel->setObjectName(QStringLiteral("requirementTitle"));
    top->addWidget(titleLabel, 1);
    if (met) top->addWidget(checkMark());
    layout->addLayout(top);
    QProgressBar* bar = ui::roundedProgressBar(progress, colour, 8);
    bar->setObjectName(QStringLiteral("progressBar"));
    layout->addWidget(bar);
    auto* bottom = new QHBoxLayout;
    // Reads, for example, "999h / 1,000h": the suffix follows both numbers.
    QLabel* value = text(_formatNumber(current) + suffix + QStringLiteral(" / ") + _formatNumber(target) + suffix, 14,
                         QFont::Normal, kGrey);
    value->setObjectName(QStringLiteral("requirementValue"));
    bottom->addWidget(value, 1);
    // Rounded to whole percent: 0.6 gives "60%".
    QLabel* percent = text(base::fixedText(progress * 100, 0) + QStringLiteral("%"), 14, QFont::Bold, colour);
    percent->setObjectName(QStringLiteral("requirementPercent"));
    bottom->addWidget(percent);
    layout->addLayout(bottom);
    return frame;
}

QWidget* MonetizationDashboard::_buildInfoItem(const QString& line) {
    QLabel* label = wrapped(text(line, 13, QFont::Normal, kDarkGrey));
    label->setObjectName(QStringLiteral("infoItem"));
    return label;
}

QWidget* MonetizationDashboard::_buildMonetizedDashboard() {
    // Only called from _redraw when monetization_ holds a monetized row.
    const CreatorMonetization& m = *monetization_;
    QVBoxLayout* layout = headedView(QStringLiteral("monetizedDashboard"), QStringLiteral("attach_money"),
                                     QStringLiteral("Monetization Active"), QStringLiteral("You're earning from your courses!"), kGreen);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(_buildEarningsCard(QStringLiteral("Pending"), m.pendingEarnings, QStringLiteral("pending"), kOrange), 1);
    cards->addWidget(_buildEarningsCard(QStringLiteral("Lifetime"), m.lifetimeEarnings,
                                        QStringLiteral("account_balance_wallet"), kGreen),
                     1);
    layout->addLayout(cards);
    layout->addSpacing(24);

    // 10'00 is 1000 cents, the $10 minimum payout; below it the button stays disabled and shows
    // why.
    const bool canWithdraw = m.pendingEarnings >= 10'00;
    QPushButton* withdraw = filledButton(canWithdraw ? QStringLiteral("Withdraw Earnings")
                                                     : QStringLiteral("Minimum $10 required"),
                                         kBlue, QStringLiteral("payment"));
    withdraw->setObjectName(QStringLiteral("withdrawButton"));
    withdraw->setEnabled(canWithdraw);
    connect(withdraw, &QPushButton::clicked, this, [this] { _openWithdrawal(); });
    layout->addWidget(withdraw);
    layout->addSpacing(24);

    layout->addWidget(heading(QStringLiteral("Performance Overview")));
    layout->addSpacing(16);
    layout->addWidget(_buildStatRow(QStringLiteral("Total Views"), _formatNumber(m.totalViews), QStringLiteral("visibility"),
                                    kBlue));
    layout->addSpacing(12);
    // One decimal place, for example 12.5h.
    layout->addWidget(_buildStatRow(QStringLiteral("Watch Hours"), base::fixedText(m.totalWatchHours, 1) + QStringLiteral("h"),
                                    QStringLiteral("access_time"), kOrange));
    layout->addSpacing(12);
    // Estimated from lifetime total views through estimatedMonthlyCents, not from earnings.
    layout->addWidget(_buildStatRow(QStringLiteral("Est. Monthly Earnings"),
                                    _formatCurrency(estimatedMonthlyCents(m.totalViews)), QStringLiteral("trending_up"),
                                    kGreen));
    return layout->parentWidget();
}

QWidget* MonetizationDashboard::_buildEarningsCard(const QString& label, qint64 amount, const QString& icon,
                                                   const QColor& colour) {
    QFrame* frame = card(Qt::white, kLightGrey, 1);
    frame->setProperty("earnings", label);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 20, 16, 20);
    layout->setSpacing(8);
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(ui::materialIcon(icon, colour, 32).pixmap(32, 32));
    layout->addWidget(iconLabel);
    QLabel* value = text(_formatCurrency(amount), 24, QFont::Bold, colour);
    value->setObjectName(QStringLiteral("earningsAmount"));
    layout->addWidget(value);
    layout->addWidget(text(label, 14, QFont::Normal, kGrey));
    return frame;
}

QWidget* MonetizationDashboard::_buildStatRow(const QString& label, const QString& value, const QString& icon,
                                              const QColor& colour) {
    QFrame* frame = card(Qt::white, kLightGrey, 1);
    frame->setProperty("stat", label);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(iconSquare(icon, colour));
    row->addWidget(text(label, 15, QFont::Normal, kDarkGrey), 1);
    QLabel* valueLabel = text(value, 17, QFont::Bold, colour);
    valueLabel->setObjectName(QStringLiteral("statValue"));
    row->addWidget(valueLabel);
    return frame;
}

QWidget* MonetizationDashboard::_buildPaymentHistory() {
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("paymentHistory"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(heading(QStringLiteral("Payment History")));
    layout->addSpacing(4);
    // std::as_const keeps the range-for from detaching the implicitly shared list.
    for (const PaymentHistory& payment : std::as_const(paymentHistory_)) layout->addWidget(_buildPaymentCard(payment));
    return section;
}

QWidget* MonetizationDashboard::_buildPaymentCard(const PaymentHistory& payment) {
    // Red with the error icon is the fallback for any status other than completed, pending or
    // processing.
    QColor colour = kRed;
    QString icon = QStringLiteral("error");
    if (payment.status == QLatin1String("completed")) {
        colour = kGreen;
        icon = QStringLiteral("check_circle");
    } else if (payment.status == QLatin1String("pending")) {
        colour = kOrange;
        icon = QStringLiteral("pending");
    } else if (payment.status == QLatin1String("processing")) {
        colour = kBlue;
        icon = QStringLiteral("sync");
    }
    QFrame* frame = card(Qt::white, kLightGrey, 1);
    frame->setProperty("payment", payment.id);
    // The frame gets its row layout here; the amount, method and date go into texts, and the chip
    // follows the texts in row.
    const auto [row, texts] = iconRow(frame, icon, colour, 12, 12);
    QLabel* amount = text(_formatCurrency(payment.amount), 16, QFont::Bold);
    amount->setObjectName(QStringLiteral("paymentAmount"));
    texts->addWidget(amount);
    QLabel* method = text(payment.paymentMethod.toUpper(), 12, QFont::Normal, kGrey);
    method->setObjectName(QStringLiteral("paymentMethod"));
    texts->addWidget(method);
    QLabel* date = text(_formatDate(payment.requestedAt), 11, QFont::Normal, QColor(0x9E, 0x9E, 0x9E));
    date->setObjectName(QStringLiteral("paymentDate"));
    texts->addWidget(date);
    QLabel* chip = text(payment.status.toUpper(), 12, QFont::Bold, colour);
    chip->setObjectName(QStringLiteral("statusChip"));
    chip->setStyleSheet(QStringLiteral("QLabel#statusChip { background: %1; border-radius: 10px; padding: 3px 12px; }")
                            .arg(rgba(colour, 0.1)));
    // Fixing the height at the chip's size hint stops it stretching to the row's height, so the
    // pill stays vertically centred.
    chip->setFixedHeight(chip->sizeHint().height());
    row->addWidget(chip, 0, Qt::AlignVCenter);
    return frame;
}
