// The monitoring and evaluation page: fixed figures, the statistic grid that
// follows the window's width, the blocks that follow the page's own width,
// and controls without actions.
#include "core/widgets/home/modern_stat_card.h"
#include "core/widgets/widget_test_helpers.h"
#include "features/donor_management/donor_management_screen.h"
#include "features/monitoring_evaluation/monitoring_evaluation_screen.h"
#include "platform/base/console.h"
#include "platform/ui/message_bar.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace testing_support;

namespace {

// A window of `windowWidth` holding the page at `pageWidth` (the rest is
// the side navigation and the margins).
struct Host {
    // The window is sized and shown before the page gets its geometry, so the page lays out with
    // the window already at its width. The page sits at the right edge: window 1400 and page 1024
    // put it at x 376. It is laid out once at height 2400 and again at its heightForWidth, so the
    // blocks are measured at their own height. A non-positive heightForWidth keeps 2400.
    Host(int windowWidth, int pageWidth) {
        window.resize(windowWidth, 2400);
        page = new MonitoringAndEvaluationScreen(&window);
        window.show();
        page->setGeometry(windowWidth - pageWidth, 0, pageWidth, 2400);
        settle();
        page->setGeometry(windowWidth - pageWidth, 0, pageWidth, page->heightForWidth(pageWidth) > 0
                                                                    ? page->heightForWidth(pageWidth)
                                                                    : 2400);
        settle();
    }
    // Maps the widget's top-left into page coordinates, so blocks nested in different layouts can
    // be compared by position.
    QRect rectOf(QWidget* w) const { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }
    QWidget* card(const char* name) const { return page->findChild<QWidget*>(name); }
    // Returns the first child named "placeholderCard" whose "cardKind" property equals `kind`, or
    // nullptr when there is none.
    QWidget* placeholder(const char* kind) const {
        for (QWidget* w : page->findChildren<QWidget*>("placeholderCard"))
            if (w->property("cardKind") == kind) return w;
        return nullptr;
    }
    // The y of each statistic card in page coordinates; cards sharing one row share one y.
    QList<int> statRows() const {
        QList<int> ys;
        for (ModernStatCard* c : page->findChildren<ModernStatCard*>()) ys.append(rectOf(c).y());
        return ys;
    }

    QWidget window;
    MonitoringAndEvaluationScreen* page;
};

// Counts distinct values by sorting and then collapsing equal neighbours: {0, 0, 0} gives 1 and
// {0, 210, 420} gives 3. The list is taken by value, so the caller's order is untouched.
int distinct(QList<int> values) {
    std::sort(values.begin(), values.end());
    return int(std::unique(values.begin(), values.end()) - values.begin());
}

} // namespace

TEST(MonitoringAndEvaluationScreen, ShowsTheFixedFiguresAndReports) {
    Host host(1400, 1200);
    const QStringList texts = visibleTexts(host.page);
    for (const char* t : {"Monitoring & Evaluation", "Track project progress and impact metrics across all operations",
                          "214", "18", "1.2M", "+12%", "+2", "+8%", "Reports Submitted", "Projects Tracked", "Data Points",
                          "Recent Field Reports", "Health Impact Assessment - Kibera", "Education Survey - Mathare",
                          "Water Access Study - Turkana", "Agricultural Training - Meru", "Validated", "Under Review",
                          "Approved", "Pending", "Project Status", "Active Projects", "In Planning", "Completed", "12",
                          "4", "2", "28", "Project Locations", "Interactive Map", "Reports by Category",
                          "Analytics Dashboard"})
        EXPECT_TRUE(texts.contains(t)) << t;
    // Exactly two blocks carry the "Coming Soon" text.
    EXPECT_EQ(texts.count("Coming Soon"), 2);
    // Subtitles are "author • age"; the first author carries the title "Dr.".
    QStringList subtitles;
    // Report subtitles are the only texts expected to hold " • ", so they are collected in the
    // order visibleTexts returns them.
    for (const QString& t : texts)
        if (t.contains(" • ")) subtitles.append(t);
    ASSERT_EQ(subtitles.size(), 4);
    EXPECT_TRUE(subtitles[0].startsWith("Dr. ") && subtitles[0].endsWith(" • 2 hours ago")) << subtitles[0].toStdString();
    EXPECT_TRUE(subtitles[1].endsWith(" • 1 day ago"));
    EXPECT_TRUE(subtitles[2].endsWith(" • 3 days ago"));
    EXPECT_TRUE(subtitles[3].endsWith(" • 1 week ago"));

    QList<double> fractions;
    // One fraction per status bar, in child order; the expected list fixes both the values and
    // their order.
    for (QWidget* bar : host.page->findChildren<QWidget*>("statusBar")) fractions.append(bar->property("fraction").toDouble());
    EXPECT_EQ(fractions, (QList<double>{0.75, 0.25, 0.15, 1.0}));
    for (ModernStatCard* c : host.page->findChildren<ModernStatCard*>()) {
        EXPECT_TRUE(c->isPositive());
        EXPECT_FALSE(c->isTappable());
    }
    // Both placeholders keep height 300 at this width.
    EXPECT_EQ(host.placeholder("map")->height(), 300);
    EXPECT_EQ(host.placeholder("chart")->height(), 300);
}

TEST(MonitoringAndEvaluationScreen, StatisticColumnsFollowTheWindowAndBlocksThePageWidth) {
    struct Case {
        int window;
        int page;
        int statColumns;
        bool wide;
    };
    // Most cases use a window 48 wider than the page. The 1400/1024 case separates the two rules:
    // the statistics follow the window and show 3 columns, while the blocks follow the page and
    // stay narrow.
    const Case cases[] = {
        {600, 552, 1, false},    // exactly 600: one column
        {601, 553, 3, false},    // 601: three columns
        {1072, 1024, 3, false},  // content exactly 1024: narrow arrangement
        {1073, 1025, 3, true},   // 1025: reports beside status, map beside chart
        {1400, 1024, 3, false},  // wide window, narrow content (rail and margins)
        {320, 272, 1, false},    // the narrowest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << " page " << c.page);
        Host host(c.window, c.page);
        EXPECT_EQ(host.page->statColumns(), c.statColumns);
        // With three statistic columns the three cards share one y; with one column they stack
        // into three distinct y values.
        EXPECT_EQ(distinct(host.statRows()), c.statColumns == 3 ? 1 : 3);
        EXPECT_EQ(host.page->isWideArrangement(), c.wide);

        const QRect reports = host.rectOf(host.card("reportsListCard"));
        const QRect status = host.rectOf(host.card("projectStatusCard"));
        const QRect map = host.rectOf(host.placeholder("map"));
        const QRect chart = host.rectOf(host.placeholder("chart"));
        // Map and chart always stand side by side at equal widths, 24 apart.
        EXPECT_EQ(map.y(), chart.y());
        EXPECT_NEAR(map.width(), chart.width(), 1);
        // QRect::right() is x + width - 1, so the gap is chart.x() minus (map.right() + 1).
        EXPECT_EQ(chart.x() - map.right() - 1, 24);
        // For page 1025 the two widths share 1025 - 24 = 1001, for example 500 and 501, which is
        // within the tolerance of 1.
        EXPECT_EQ(map.width() + chart.width() + 24, c.page);
        if (c.wide) {
            EXPECT_EQ(reports.y(), status.y());
            // In the wide arrangement the reports take about two thirds of 1001: roughly 667
            // against 334, within 2 of twice the status width.
            EXPECT_NEAR(reports.width(), 2 * status.width(), 2);
            EXPECT_EQ(reports.width() + status.width() + 24, c.page);
            EXPECT_GT(map.y(), std::max(reports.bottom(), status.bottom()));
            // The block named "meMapBlock" is visible only in the wide arrangement.
            EXPECT_TRUE(host.card("meMapBlock")->isVisible());
        } else {
            EXPECT_EQ(reports.width(), c.page);
            EXPECT_EQ(status.width(), c.page);
            // Narrow: reports, status and map stack at full page width with 24 between them.
            EXPECT_EQ(status.y() - reports.bottom() - 1, 24);
            EXPECT_EQ(map.y() - status.bottom() - 1, 24);
            EXPECT_FALSE(host.card("meMapBlock")->isVisible());
        }
    }
}

TEST(MonitoringAndEvaluationScreen, ControlsHaveNoAction) {
    Host host(1400, 1200);
    // Top-level widgets are counted before any click, so a dialog or window opened by a click
    // would raise the count.
    const auto windows = QApplication::topLevelWidgets().size();
    base::ConsoleCapture console;
    for (QPushButton* b : host.page->findChildren<QPushButton*>()) {
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        click(b);
    }
    for (ModernStatCard* c : host.page->findChildren<ModernStatCard*>()) click(c);
    for (QWidget* row : host.page->findChildren<QWidget*>("reportRow")) click(row);
    settle();
    // No console output, no message bar text and no new window together stand for "no action".
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(ui::MessageBarHost::of(host.page)->currentText().isEmpty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);  // nothing opened
}
