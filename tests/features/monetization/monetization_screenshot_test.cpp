// The monetization dashboard (both views) and the withdrawal screen (both
// payout methods) on a real X display with the application theme, wide and
// narrow. Set TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "features/monetization/monetization_dashboard.h"
#include "features/monetization/payment_withdrawal_screen.h"
#include "monetization_fixture.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "support/screenshot.h"

#include <QDir>
#include <QImage>
#include <QTest>

using namespace monetization_testing;
using namespace testing_support;

namespace {

// Fixture for screenshots. It loads the bundled fonts and applies the application theme to the
// whole app, so the pictures use the real look.
class MonetizationScreenshots : public MonetizationTest {
protected:
    void SetUp() override {
        MonetizationTest::SetUp();
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
    }

    // Captures each page at a wide and a narrow width (1400 and 480, both 1500 high). make() is
    // called once per width because each page is pushed into that pass's own navigator. Dashboards
    // are waited on until loaded, prepare() runs on the page, and after settling a short 50 ms
    // wait comes before saving. The file name joins the name and the width, for example
    // "withdrawal-bank-480.png".
    void shoot(const std::function<QWidget*()>& make, const QString& name,
               const std::function<void(QWidget*)>& prepare = {}) {
        for (int width : {1400, 480}) {
            ui::Navigator nav;
            nav.resize(width, 1500);
            nav.setRootBuilder([] { return new QWidget; });
            QWidget* page = make();
            (void)nav.push(page, "/page");
            nav.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
            if (auto* dashboard = qobject_cast<MonetizationDashboard*>(page)) {
                ASSERT_TRUE(waitUntil([&] { return !dashboard->isLoading(); }));
            }
            if (prepare) prepare(page);
            settle();
            QTest::qWait(50);
            saveScreenshot(&nav, QStringLiteral("%1-%2.png").arg(name).arg(width));
        }
    }
};

} // namespace

TEST_F(MonetizationScreenshots, DashboardViews) {
    // The eligibility view with progress partway to each threshold.
    setMonetization(creatorId, false, "0", "10", 7420, 612.4);
    shoot([] { return new MonetizationDashboard; }, "monetization-eligibility");

    setMonetization(creatorId, true, "57.50", "10", 30000, 1043.5, "152.40");
    // Three history rows with different statuses and methods. No request date is given, so each
    // row takes the column default.
    for (const auto& [status, amount, method] : {std::tuple{"pending", "40", "bank_transfer"},
                                                 std::tuple{"completed", "50", "mobile_money"},
                                                 std::tuple{"failed", "12.5", "mobile_money"}})
        sql(QStringLiteral("insert into public.payment_history (user_id, amount, net_amount, payment_method, status) "
                           "values ('%1', %2, %2, '%3', '%4')")
                .arg(creatorId, amount, method, status));
    shoot([] { return new MonetizationDashboard; }, "monetization-active");
}

TEST_F(MonetizationScreenshots, WithdrawalMethods) {
    CreatorMonetization m;
    m.id = "m";
    m.userId = creatorId;
    m.isMonetized = true;
    m.pendingEarnings = 57'50;
    // The lambda copies the record, so each width's screen gets the same $57.50 balance.
    shoot([m] { return new PaymentWithdrawalScreen(m, {}); }, "withdrawal-mobile");
    // The bank picture differs only in the method card tapped before capture.
    shoot([m] { return new PaymentWithdrawalScreen(m, {}); }, "withdrawal-bank", [](QWidget* page) {
        for (QWidget* card : page->findChildren<QWidget*>("methodCard"))
            if (card->property("value").toString() == "bank_transfer") click(card);
    });
}
