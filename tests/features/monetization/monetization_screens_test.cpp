// The monetization dashboard and the withdrawal screen against the local
// backend, under the offscreen platform: what the creator sees and clicks.
#include "features/monetization/monetization_dashboard.h"
#include "features/monetization/payment_withdrawal_screen.h"
#include "monetization_fixture.h"
#include "platform/base/console.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/pull_to_refresh.h"

#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace monetization_testing;
using namespace testing_support;

namespace {

// Fixture for the screen tests. Each test gets its own navigator with a blank root page, so the
// screen under test is always the page pushed on top of it.
class MonetizationScreens : public MonetizationTest {
protected:
    // The base SetUp runs first, so the backend data is in place before any screen loads. The 900
    // by 1000 size gives every screen a fixed layout to query.
    void SetUp() override {
        MonetizationTest::SetUp();
        nav = std::make_unique<ui::Navigator>();
        nav->resize(900, 1000);
        nav->setRootBuilder([] { return new QWidget; });
        nav->show();
    }
    // The open modal and the message bar are both reached through the navigator, so they are
    // closed while it still exists. settle() then lets any pending events and deletions run before
    // the next test starts.
    void TearDown() override {
        if (QDialog* d = ui::activeModal()) d->reject();
        ui::MessageBarHost::of(nav.get())->clear();
        nav.reset();
        settle();
    }

    // Waits until the dashboard has finished loading and then settles, so callers read finished
    // widgets. The wait uses EXPECT rather than ASSERT, so a timeout is reported as a failure but
    // the dashboard is still returned.
    MonetizationDashboard* openDashboard() {
        auto* dashboard = new MonetizationDashboard;
        (void)nav->push(dashboard, "/monetization");
        EXPECT_TRUE(waitUntil([&] { return !dashboard->isLoading(); }));
        settle();
        return dashboard;
    }

    // Builds the monetization record in memory and hands it straight to the screen, so the balance
    // the screen checks against comes from here and not from the backend. Amounts are in cents:
    // 57'50 is shown as "$57.50".
    PaymentWithdrawalScreen* openWithdrawal(qint64 balanceCents, std::function<void()> done = {}) {
        CreatorMonetization m;
        m.id = "m";
        m.userId = creatorId;
        m.isMonetized = true;
        m.pendingEarnings = balanceCents;
        auto* screen = new PaymentWithdrawalScreen(m, std::move(done));
        (void)nav->push(screen, "/payment-withdrawal");
        settle();
        return screen;
    }

    // The requirement card titled `title`: its value line, its percentage
    // and whether it shows the check mark.
    static QString requirement(QWidget* root, const QString& title) {
        // Only visible cards whose "requirement" property equals the title are used. The result
        // joins the value text and the percentage text, and adds " | met" when a requirementMet
        // label exists, for example "12,345 / 10,000 | 100% | met". "(no card)" stands in the list
        // when nothing matches, so a missing card shows up as a mismatch rather than a crash.
        for (QWidget* card : root->findChildren<QWidget*>("earningsCard")) {
            if (card->property("requirement").toString() != title || !card->isVisibleTo(root)) continue;
            const auto* value = card->findChild<QLabel*>("requirementValue");
            const auto* percent = card->findChild<QLabel*>("requirementPercent");
            const bool mark = card->findChild<QLabel*>("requirementMet") != nullptr;
            return value->text() + " | " + percent->text() + (mark ? " | met" : "");
        }
        return "(no card)";
    }

    // Same lookup as requirement(), but keyed on the "stat" property. It returns only the
    // statValue label's text.
    static QString statValue(QWidget* root, const QString& label) {
        for (QWidget* card : root->findChildren<QWidget*>("earningsCard"))
            if (card->property("stat").toString() == label && card->isVisibleTo(root))
                return card->findChild<QLabel*>("statValue")->text();
        return "(no row)";
    }

    // Gives the first visible button with that object name, or nullptr. An ASSERT on the result
    // therefore also fails when the button exists but is hidden.
    static QPushButton* button(QWidget* root, const QString& name) {
        for (QPushButton* b : root->findChildren<QPushButton*>(name))
            if (b->isVisibleTo(root)) return b;
        return nullptr;
    }

    // Unlike the other helpers this one ignores visibility, so a field hidden by switching method
    // can still be read. The bank-transfer check relies on this to read the phone field.
    static QLineEdit* field(QWidget* root, const QString& name) { return root->findChild<QLineEdit*>(name); }

    // Looks for a label named after the field plus "Error". It returns an empty string when that
    // label is missing or hidden, so "" in an expectation means no visible error.
    static QString fieldError(QWidget* root, const QString& name) {
        auto* label = root->findChild<QLabel*>(name + "Error");
        return label && label->isVisibleTo(root) ? label->text() : QString();
    }

    // Clicks every card with that object name whose "value" property matches, then settles so the
    // screen has redrawn before the next check.
    static void tapCard(QWidget* root, const QString& objectName, const QString& value) {
        for (QWidget* card : root->findChildren<QWidget*>(objectName))
            if (card->property("value").toString() == value) click(card);
        settle();
    }

    // The text currently shown in the navigator's message bar. Tests poll this until it is
    // non-empty to learn that a request has finished.
    QString bar() const { return ui::MessageBarHost::of(nav.get())->currentText(); }

    std::unique_ptr<ui::Navigator> nav;
};

} // namespace

// Currency amounts go in as cents and always come out with two decimals and no thousands
// separators. A negative sign goes after the dollar sign: -3'00 gives "$-3.00". Whole numbers get
// comma separators, and dates drop the time and write the day without a leading zero.
TEST(MonetizationFormats, MoneyNumbersAndDates) {
    const QList<QPair<qint64, QString>> money = {
        {12'50, "$12.50"}, {0, "$0.00"}, {-3'00, "$-3.00"}, {2000'00, "$2000.00"}, {70, "$0.70"}, {1234567'89, "$1234567.89"},
        {1, "$0.01"}, {9'99, "$9.99"}, {99999999999999, "$999999999999.99"},
    };
    for (const auto& [amount, text] : money) EXPECT_EQ(MonetizationDashboard::_formatCurrency(amount), text) << amount;
    const QList<QPair<qint64, QString>> numbers = {
        {0, "0"}, {500, "500"}, {999, "999"}, {1000, "1,000"}, {10000, "10,000"}, {1234567, "1,234,567"}, {-1500, "-1,500"},
    };
    for (const auto& [value, text] : numbers) EXPECT_EQ(MonetizationDashboard::_formatNumber(value), text) << value;
    EXPECT_EQ(MonetizationDashboard::_formatDate(QDateTime(QDate(2024, 6, 10), QTime(9, 30))), "Jun 10, 2024");
    EXPECT_EQ(MonetizationDashboard::_formatDate(QDateTime(QDate(2025, 12, 1), QTime(0, 0))), "Dec 1, 2025");
}

// Relies on the followers and courses the base fixture provides (300 and 2). Percentages are
// rounded for display: 2 of 3 is 66.7%, shown as 67%. A figure that rounds to 100% without
// reaching the threshold still gets no mark. For example 9,990 views shows "100%", and 999.9 hours
// shows "999h" and "100%", but neither is marked met.
TEST_F(MonetizationScreens, EligibilityViewForNoRowAndForAnUnmonetizedCreator) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QStringList cards;  // views, hours, followers, courses
    };
    const QList<Case> cases = {
        {"no row", [] {},
         {"0 / 10,000 | 0%", "0h / 1,000h | 0%", "300 / 500 | 60%", "2 / 3 | 67%"}},
        {"9,990 views and 999.9 hours", [] { setMonetization(creatorId, false, "0", "10", 9990, 999.9); },
         {"9,990 / 10,000 | 100%", "999h / 1,000h | 100%", "300 / 500 | 60%", "2 / 3 | 67%"}},
        {"12,345 views", [] { setMonetization(creatorId, false, "0", "10", 12345, 1000); },
         {"12,345 / 10,000 | 100% | met", "1,000h / 1,000h | 100% | met", "300 / 500 | 60%", "2 / 3 | 67%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base SetUp runs again before each case, so each case's data starts from the
        // fixture's starting state.
        MonetizationTest::SetUp();
        c.prepare();
        MonetizationDashboard* dashboard = openDashboard();
        EXPECT_TRUE(showsText(dashboard, "Start Earning"));
        EXPECT_FALSE(showsText(dashboard, "Monetization Active"));
        QStringList cards;
        for (const char* title : {"Total Views", "Watch Hours", "Followers", "Active Courses"})
            cards << requirement(dashboard, title);
        EXPECT_EQ(cards, c.cards);
        EXPECT_FALSE(showsText(dashboard, "Payment History"));
        ASSERT_TRUE(button(dashboard, "checkEligibilityButton"));
        EXPECT_EQ(button(dashboard, "checkEligibilityButton")->text(), "Check Eligibility");
        // Pops the dashboard before the next case pushes a new one, so each case inspects only its
        // own dashboard.
        nav->pop();
        settle();
    }
}

// The withdraw button switches at the $10 minimum passed to setMonetization. 9.99 leaves it
// disabled and labelled with the minimum; 10.00 enables it. Watch hours are shown with one
// decimal: 12.34 becomes "12.3h".
TEST_F(MonetizationScreens, MonetizedViewFiguresAndTheWithdrawButton) {
    struct Case {
        const char* pending;
        QString label;
        bool enabled;
    };
    for (const Case& c : {Case{"9.99", "Minimum $10 required", false}, Case{"10.00", "Withdraw Earnings", true}}) {
        SCOPED_TRACE(c.pending);
        setMonetization(creatorId, true, c.pending, "10", 30000, 12.34, "2000");
        MonetizationDashboard* dashboard = openDashboard();
        EXPECT_TRUE(showsText(dashboard, "Monetization Active"));
        EXPECT_TRUE(showsText(dashboard, "You're earning from your courses!"));
        EXPECT_TRUE(showsText(dashboard, QString("$") + c.pending));
        EXPECT_TRUE(showsText(dashboard, "$2000.00"));
        EXPECT_EQ(statValue(dashboard, "Total Views"), "30,000");
        EXPECT_EQ(statValue(dashboard, "Watch Hours"), "12.3h");
        EXPECT_EQ(statValue(dashboard, "Est. Monthly Earnings"), "$0.70");
        QPushButton* withdraw = button(dashboard, "withdrawButton");
        ASSERT_TRUE(withdraw);
        EXPECT_EQ(withdraw->text(), c.label);
        EXPECT_EQ(withdraw->isEnabled(), c.enabled);
        nav->pop();
        settle();
    }
}

// Rows are inserted out of date order, so matching chips and dates show the dashboard sorts by
// request date, newest first, rather than by insert order. Status and method appear in upper case.
TEST_F(MonetizationScreens, PaymentHistoryCardsNewestFirst) {
    setMonetization(creatorId, true, "0");
    const QList<QPair<const char*, const char*>> rows = {
        {"completed", "2024-06-10 09:00"}, {"pending", "2024-07-01 09:00"}, {"processing", "2024-06-20 09:00"},
        {"failed", "2024-05-02 09:00"}};
    for (const auto& [status, at] : rows)
        sql(QStringLiteral("insert into public.payment_history (user_id, amount, net_amount, payment_method, status, "
                           "requested_at) values ('%1', 12.5, 12.5, 'mobile_money', '%2', '%3')")
                .arg(creatorId, status, at));
    MonetizationDashboard* dashboard = openDashboard();
    ASSERT_TRUE(showsText(dashboard, "Payment History"));
    QStringList chips;
    for (QLabel* chip : dashboard->findChildren<QLabel*>("statusChip")) chips << chip->text();
    EXPECT_EQ(chips, (QStringList{"PENDING", "PROCESSING", "COMPLETED", "FAILED"}));
    EXPECT_TRUE(showsText(dashboard, "MOBILE_MONEY"));
    EXPECT_TRUE(showsText(dashboard, "$12.50"));
    QStringList dates;
    for (QLabel* date : dashboard->findChildren<QLabel*>("paymentDate")) dates << date->text();
    EXPECT_EQ(dates, (QStringList{"Jul 1, 2024", "Jun 20, 2024", "Jun 10, 2024", "May 2, 2024"}));
    // An unknown status is drawn in red.
    EXPECT_TRUE(dashboard->findChildren<QLabel*>("statusChip").last()->styleSheet().contains("rgba(244, 67, 54"));
}

// With only the fixture's data, the check shows the refusal dialog, and the checking flag is
// already cleared by then. The three courses added afterwards bring 3 × 5,000 = 15,000 views and 3
// × 30,000 minutes = 1,500 hours. The second check then monetizes the creator, and the reload
// shows 15,000 views.
TEST_F(MonetizationScreens, EligibilityCheckOpensItsDialogAndReloads) {
    MonetizationDashboard* dashboard = openDashboard();
    click(button(dashboard, "checkEligibilityButton"));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_TRUE(showsText(ui::activeModal(), "Not Yet Eligible"));
    EXPECT_FALSE(dashboard->isChecking());
    click(ui::activeModal()->findChild<QPushButton*>("dialogButton"));
    settle();
    EXPECT_EQ(ui::activeModal(), nullptr);

    for (int i = 0; i < 3; ++i) addAnalytics(addCourse(creatorId), creatorId, "5000", "30000");
    click(button(dashboard, "checkEligibilityButton"));
    // Waits for both the dialog and the loaded monetization record, because the dialog alone does
    // not mean the record has arrived.
    ASSERT_TRUE(waitUntil([&] { return ui::activeModal() != nullptr && dashboard->monetization().has_value(); }));
    EXPECT_TRUE(showsText(ui::activeModal(), "Congratulations! 🎉"));
    EXPECT_TRUE(showsText(ui::activeModal(), "Your account is now monetized! You can start earning from your courses."));
    ASSERT_TRUE(waitUntil([&] { return !dashboard->isLoading(); }));
    settle();
    EXPECT_TRUE(showsText(dashboard, "Monetization Active"));
    EXPECT_EQ(statValue(dashboard, "Total Views"), "15,000");
}

// The help text is read from each section's accessible name. value(2) gives an empty string
// instead of failing when fewer sections exist.
TEST_F(MonetizationScreens, HelpDialogAndPullToRefresh) {
    MonetizationDashboard* dashboard = openDashboard();
    auto* help = dashboard->findChild<QToolButton*>("helpButton");
    ASSERT_TRUE(help);
    EXPECT_EQ(help->toolTip(), "Help");
    click(help);
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_TRUE(showsText(ui::activeModal(), "Monetization Help"));
    QStringList sections;
    for (QWidget* section : ui::activeModal()->findChildren<QWidget*>("helpSection"))
        sections << section->findChild<QLabel*>("helpText")->accessibleName();
    EXPECT_EQ(sections.size(), 4);
    EXPECT_EQ(sections.value(2), "• Mobile Money (M-Pesa, Airtel Money)\n• Bank Transfer\n• PayPal (coming soon)");
    click(ui::activeModal()->findChild<QPushButton*>("dialogButton"));
    settle();

    // Pulling down reloads, with the progress indicator in between.
    setMonetization(creatorId, true, "25");
    // Records every page switch of the dashboard's stack while the refresh task runs to
    // completion. Index 0 is the progress page and index 1 is the content page.
    QList<int> pages;
    auto* body = dashboard->findChild<QStackedWidget*>();
    QObject::connect(body, &QStackedWidget::currentChanged, dashboard, [&](int index) { pages << index; });
    runTask(dashboard->refreshArea()->refresh());
    EXPECT_EQ(pages, (QList<int>{0, 1})) << "the progress indicator, then the content";
    settle();
    EXPECT_TRUE(showsText(dashboard, "Monetization Active"));
    EXPECT_TRUE(showsText(dashboard, "$25.00"));
}

// The amount field starts with the whole balance, written without a currency sign. Tapping another
// provider card changes both the selected provider and the hint text. Bank fields stay hidden
// while mobile money is the method.
TEST_F(MonetizationScreens, WithdrawalScreenOpensWithTheWholeBalance) {
    PaymentWithdrawalScreen* screen = openWithdrawal(57'50);
    EXPECT_TRUE(showsText(screen, "$57.50"));
    EXPECT_EQ(field(screen, "amountField")->text(), "57.50");
    EXPECT_TRUE(showsText(screen, "Ensure this number is registered with MPESA"));
    tapCard(screen, "providerCard", "airtel");
    EXPECT_EQ(screen->selectedProvider(), "airtel");
    EXPECT_TRUE(showsText(screen, "Ensure this number is registered with AIRTEL"));
    EXPECT_FALSE(showsText(screen, "Bank Account Details"));
}

// Keys are typed one at a time, so each rejected keystroke is dropped and the rest are kept. A
// third decimal is refused ("12.345" becomes "12.34"), as are a second dot ("1.2.3" becomes
// "1.23"), a lone leading dot, letters and minus. Leading zeros are kept. "12." is accepted as
// text, because more digits may follow.
TEST_F(MonetizationScreens, AmountFieldKeepsOnlyDigitsAndTwoDecimals) {
    PaymentWithdrawalScreen* screen = openWithdrawal(100'00);
    QLineEdit* amount = field(screen, "amountField");
    const QList<QPair<QString, QString>> typed = {
        {"12.345", "12.34"}, {"a", ""}, {".", ""}, {".5", "5"}, {"1.2.3", "1.23"}, {"12a3", "123"}, {"-5", "5"},
        {"007", "007"},
    };
    for (const auto& [keys, kept] : typed) {
        amount->clear();
        amount->setFocus();
        QTest::keyClicks(amount, keys);
        EXPECT_EQ(amount->text(), kept) << keys.toStdString();
    }
    EXPECT_TRUE(PaymentWithdrawalScreen::isAcceptedAmountText("12."));
    EXPECT_FALSE(PaymentWithdrawalScreen::isAcceptedAmountText("12,5"));
    EXPECT_FALSE(PaymentWithdrawalScreen::isAcceptedAmountText("1e5"));
}

TEST_F(MonetizationScreens, ValidationOfTheShownFieldsOnly) {
    PaymentWithdrawalScreen* screen = openWithdrawal(50'00);
    // Captures console output for the test, so validation problems are not printed to the run's
    // log.
    base::ConsoleCapture console;
    struct Case {
        const char* amount;
        const char* phone;
        const char* amountError;
        const char* phoneError;
    };
    // Judging by these cases, a ten-character phone with letters passes while nine characters
    // fail. The amount limits are the $10 minimum and the $50.00 balance given to the screen: 9.99
    // and 50.01 are refused.
    const QList<Case> cases = {
        {"", "", "Please enter amount", "Please enter phone number"},
        {"9.99", "123456789", "Minimum withdrawal is $10", "Invalid phone number"},
        {"10", "+25571234", "", "Invalid phone number"},
        {"50.01", "abcdefghij", "Insufficient balance", ""},
        {"12.", "", "", "Please enter phone number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        field(screen, "amountField")->setText(c.amount);
        field(screen, "phoneField")->setText(c.phone);
        // A case expecting no error at all is not submitted, so a valid form never sends a request
        // from this loop.
        if (QString(c.amountError).isEmpty() && QString(c.phoneError).isEmpty()) continue;
        click(button(screen, "submitWithdrawalButton"));
        settle();
        EXPECT_EQ(fieldError(screen, "amountField"), c.amountError);
        EXPECT_EQ(fieldError(screen, "phoneField"), c.phoneError);
        EXPECT_FALSE(screen->isSubmitting());
    }
    // No payout method row exists, which shows that every refused submit stopped on the screen
    // before reaching the backend.
    EXPECT_EQ(sql("select count(*) from public.creator_payment_methods"), "0") << "nothing is sent";

    // Bank transfer: its own fields; the branch is optional. The phone typed before stays.
    field(screen, "amountField")->setText("20");
    field(screen, "phoneField")->setText("0712345678");
    tapCard(screen, "methodCard", "bank_transfer");
    EXPECT_TRUE(showsText(screen, "Bank Account Details"));
    EXPECT_FALSE(field(screen, "phoneField")->isVisibleTo(screen));
    click(button(screen, "submitWithdrawalButton"));
    settle();
    EXPECT_EQ(fieldError(screen, "accountHolderField"), "Please enter account holder name");
    EXPECT_EQ(fieldError(screen, "accountNumberField"), "Please enter account number");
    EXPECT_EQ(fieldError(screen, "bankNameField"), "Please enter bank name");
    EXPECT_EQ(fieldError(screen, "branchNameField"), "");
    tapCard(screen, "methodCard", "mobile_money");
    EXPECT_EQ(field(screen, "phoneField")->text(), "0712345678");
    EXPECT_EQ(screen->selectedMethod(), "mobile_money");
}

// The backend holds a different balance or minimum than the record the screen was given. The
// screen's own checks pass, and the refusal must come from the backend: $40 against a $5 balance,
// or $20 against a $25 minimum.
TEST_F(MonetizationScreens, RefusedRequestsKeepTheScreenOpen) {
    struct Case {
        const char* balance;
        const char* minimum;
        const char* amount;
        const char* bar;
    };
    const QList<Case> cases = {
        {"5", "10", "40", "Error: Exception: Insufficient balance"},
        {"100", "25", "20", "Error: Exception: Amount below minimum payout threshold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        // The base SetUp runs again per case, so the payout-method and history counts below see
        // only this case's rows.
        MonetizationTest::SetUp();
        setMonetization(creatorId, true, c.balance, c.minimum);
        // The screen checks against the balance the dashboard loaded earlier.
        PaymentWithdrawalScreen* screen = openWithdrawal(100'00);
        field(screen, "amountField")->setText(c.amount);
        field(screen, "phoneField")->setText("+255712345678");
        base::ConsoleCapture console;
        click(button(screen, "submitWithdrawalButton"));
        ASSERT_TRUE(waitUntil([&] { return !bar().isEmpty(); }));
        EXPECT_EQ(bar(), c.bar);
        // mid(18) strips the 18-character "Error: Exception: " prefix, and the same prefix is
        // added back. The console must therefore contain exactly the text shown in the bar.
        EXPECT_TRUE(console.contains(QString("Error: Exception: ") + QString(c.bar).mid(18)));
        ASSERT_TRUE(waitUntil([&] { return !screen->isSubmitting(); }));
        EXPECT_EQ(nav->currentPage(), screen);
        EXPECT_EQ(field(screen, "amountField")->text(), c.amount);
        EXPECT_EQ(sql("select concat_ws('|', count(*), bool_and(is_default)) from public.creator_payment_methods"), "1|t")
            << "the payout method was registered before the request";
        EXPECT_EQ(sql("select count(*) from public.payment_history"), "0");
        // Clears the bar before the next case, whose wait for a non-empty bar would otherwise pass
        // at once on the old message.
        ui::MessageBarHost::of(nav.get())->clear();
        nav->pop();
        settle();
    }
}

// A full request from the dashboard. After $40 of $57.50 the reloaded dashboard shows $17.50, and
// the new row's chip comes first because history is newest first.
TEST_F(MonetizationScreens, SuccessfulRequestClosesReloadsAndShowsTheTransaction) {
    setMonetization(creatorId, true, "57.50", "10", 12000, 1200, "57.50");
    MonetizationDashboard* dashboard = openDashboard();
    click(button(dashboard, "withdrawButton"));
    settle();
    auto* screen = qobject_cast<PaymentWithdrawalScreen*>(nav->currentPage());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(showsText(screen, "$57.50"));
    tapCard(screen, "methodCard", "bank_transfer");
    field(screen, "amountField")->setText("40");
    // The surrounding spaces are typed on purpose. The stored holder name and account name come
    // back trimmed.
    field(screen, "accountHolderField")->setText("  Asha Mollel ");
    field(screen, "accountNumberField")->setText("0150123456");
    field(screen, "bankNameField")->setText("CRDB Bank");
    click(button(screen, "submitWithdrawalButton"));
    ASSERT_TRUE(waitUntil([&] { return bar().startsWith("Withdrawal requested: TXN_"); }));
    EXPECT_EQ(nav->currentPage(), dashboard);
    ASSERT_TRUE(waitUntil([&] { return !dashboard->isLoading() && !dashboard->paymentHistory().isEmpty(); }));
    settle();
    EXPECT_TRUE(showsText(dashboard, "$17.50"));
    ASSERT_FALSE(dashboard->findChildren<QLabel*>("statusChip").isEmpty());
    EXPECT_EQ(dashboard->findChildren<QLabel*>("statusChip").first()->text(), "PENDING");
    EXPECT_TRUE(showsText(dashboard, "BANK_TRANSFER"));
    // Everything after "Withdrawal requested: " in the bar is the transaction id, which must match
    // the stored history row.
    const QString transaction = bar().mid(QString("Withdrawal requested: ").size());
    EXPECT_EQ(sql("select transaction_id from public.payment_history"), transaction);
    // concat_ws skips NULL arguments, so the empty slot between the two pipes means the branch is
    // stored as an empty string, not as NULL.
    EXPECT_EQ(sql("select concat_ws('|', account_holder_name, account_details ->> 'account_name', "
                  "account_details ->> 'bank_branch', provider) from public.creator_payment_methods"),
              "Asha Mollel|Asha Mollel||bank");
}
