// The course analytics screen against the local backend: the figures of one
// course's row, the edge cases of its bars and the missing or hidden row.
#include "features/social_feed/profile/course_analytics_screen.h"
#include "profile_fixture.h"

#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

#include <cmath>

using namespace profile_testing;
using namespace testing_support;

namespace {

// Builds the model the screen is opened with; topics becomes the lesson count, as in "5 lessons".
CourseModel courseFor(const QString& id, qint64 topics) {
    CourseModel course;
    course.id = id;
    course.title = "Robot Building Basics";
    course.imageUrl = "http://127.0.0.1:9/course.jpg";
    course.topicsCount = topics;
    return course;
}

// Finds the earnings card tagged with the stat property and reads its value label, or its caption
// when part says so. It returns "(none)" when no card matches, so a missing card shows in the
// failure.
QString statValue(QWidget* root, const QString& stat, const char* part = "statValue") {
    for (QWidget* card : root->findChildren<QWidget*>("earningsCard"))
        if (card->property("stat").toString() == stat) return card->findChild<QLabel*>(part)->text();
    return "(none)";
}

// Reads an engagement row as its value text and its bar's fraction, e.g. "0.0% | 0".
QString engagement(QWidget* root, const QString& row) {
    for (QWidget* w : root->findChildren<QWidget*>("engagementRow"))
        if (w->property("label").toString() == row)
            return w->findChild<QLabel*>("engagementValue")->text() + " | " +
                   QString::number(w->findChild<QProgressBar*>("analyticsBar")->property("fraction").toDouble());
    return "(none)";
}

} // namespace

class CourseAnalyticsScreens : public ProfileScreens {
protected:
    // Pushes the screen onto the navigator, waits until loading ends and lets the layout settle
    // before tests read labels.
    CourseAnalyticsScreen* open(const CourseModel& course) {
        auto* screen = new CourseAnalyticsScreen(course);
        (void)nav->push(screen, "/course-analytics");
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        testing_support::settle();
        return screen;
    }
    // values lists views, unique viewers, minutes, completion rate, enrollments and revenue in
    // column order.
    QString addRow(const QString& course, const QString& owner, const QString& values) {
        return sql(QStringLiteral("insert into public.course_analytics (course_id, user_id, total_views, unique_viewers, "
                                  "total_watch_time_minutes, avg_completion_rate, total_enrollments, revenue_generated) "
                                  "values ('%1', '%2', %3) returning id")
                       .arg(course, owner, values));
    }
};

TEST_F(CourseAnalyticsScreens, FiguresOfOneCourse) {
    struct Case {
        const char* values;  // views, unique, minutes, rate, enrollments, revenue
        QStringList cards;   // views, enrollments, watch time, revenue
        QString rate;
        QString message;
        QString colour;
    };
    // 1000 enrollments read 1.0K and 90 minutes read 1.5h. 999999 views stay in thousands as
    // 1000.0K while 1000000 becomes 1.0M. A rate of 50 is orange but 49.9 is red with the same
    // message, and 120 is shown as it is, in green.
    const QList<Case> cases = {
        {"999, 500, 90, 70, 1000, 10", {"999", "1.0K", "1.5h", "$10.00"}, "70.0%", "👍 Good engagement, keep improving", "#4caf50"},
        {"999999, 0, 0, 50, 0, 0", {"1000.0K", "0", "0.0h", "$0.00"}, "50.0%", "💡 Consider adding more engaging content", "#ff9800"},
        {"1000000, 10, 60, 49.9, 5, 1.5", {"1.0M", "5", "1.0h", "$1.50"}, "49.9%", "💡 Consider adding more engaging content", "#f44336"},
        {"100, 40, 600, 120, 3, 0", {"100", "3", "10.0h", "$0.00"}, "120.0%", "🎉 Excellent! Students love your content", "#4caf50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        // Each case runs the fixture's SetUp again before adding its own course and row, and pops
        // the screen when done.
        SetUp();
        const QString course = addCourse(memberId, "Robots", 5);
        addRow(course, memberId, c.values);
        CourseAnalyticsScreen* screen = open(courseFor(course, 5));
        ASSERT_TRUE(screen->analytics().has_value());
        QStringList cards;
        for (const char* stat : {"Views", "Enrollments", "Watch Time", "Revenue"}) cards << statValue(screen, stat);
        EXPECT_EQ(cards, c.cards);
        EXPECT_EQ(screen->findChild<QLabel*>("completionPill")->text(), c.rate);
        EXPECT_EQ(screen->findChild<QLabel*>("completionPill")->property("colour").value<QColor>().name(), c.colour);
        EXPECT_EQ(screen->findChild<QLabel*>("completionMessage")->text(), c.message);
        nav->pop();
    }
}

TEST_F(CourseAnalyticsScreens, RevenueSplitCaptionsAndHeader) {
    const QString course = addCourse(memberId, "Robots", 5);
    // Revenue of 10 splits 70/30 into 7.00 and 3.00. 1500 views read as 1.5K, and the course line
    // starts on the 7-day period.
    addRow(course, memberId, "1500, 700, 90, 72.5, 40, 10");
    CourseAnalyticsScreen* screen = open(courseFor(course, 5));
    EXPECT_EQ(screen->findChild<QLabel*>("totalRevenue")->text(), "$10.00");
    EXPECT_EQ(screen->findChild<QLabel*>("creatorShare")->text(), "$7.00");
    EXPECT_EQ(screen->findChild<QLabel*>("platformShare")->text(), "$3.00");
    EXPECT_EQ(screen->findChild<QLabel*>("revenueBasis")->text(), "Based on 1.5K views at $1 CPM");
    EXPECT_EQ(statValue(screen, "Watch Time", "statCaption"), "90 min total");
    EXPECT_EQ(statValue(screen, "Views", "statCaption"), "700 unique");
    EXPECT_EQ(statValue(screen, "Revenue", "statCaption"), "Your earnings (70%)");
    EXPECT_EQ(screen->findChild<QLabel*>("courseLine")->text(), "5 lessons • 7 days");

    // The period menu relabels and reloads the same totals.
    auto* menu = screen->findChild<QToolButton*>("periodButton")->menu();
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Last 7 days", "Last 30 days", "Last 90 days", "All time"}));
    // Choosing "All time" reloads the same row, so the revenue is unchanged and only the period
    // text in the course line differs.
    menu->actions().last()->trigger();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    EXPECT_EQ(screen->selectedPeriod(), "All time");
    EXPECT_TRUE(menu->actions().last()->isChecked());
    EXPECT_EQ(screen->findChild<QLabel*>("courseLine")->text(), "5 lessons • All time");
    EXPECT_EQ(screen->findChild<QLabel*>("totalRevenue")->text(), "$10.00");
}

TEST_F(CourseAnalyticsScreens, TheSharesAddUpToTheRevenueToTheCent) {
    // The platform share is what remains after the creator's rounded share. 10.05 gives 7.04 (from
    // 7.035) and 3.01, and 0.01 gives its one cent to the creator.
    const QList<std::tuple<const char*, QString, QString, QString>> revenues = {
        {"10.05", "$10.05", "$7.04", "$3.01"},
        {"0.01", "$0.01", "$0.01", "$0.00"},
        {"1234567.89", "$1234567.89", "$864197.52", "$370370.37"},
    };
    for (const auto& [revenue, total, creator, platform] : revenues) {
        SCOPED_TRACE(revenue);
        SetUp();
        const QString course = addCourse(memberId, "Robots", 5);
        addRow(course, memberId, QStringLiteral("1500, 700, 90, 72.5, 40, %1").arg(revenue));
        CourseAnalyticsScreen* screen = open(courseFor(course, 5));
        EXPECT_EQ(screen->findChild<QLabel*>("totalRevenue")->text(), total);
        EXPECT_EQ(screen->findChild<QLabel*>("creatorShare")->text(), creator);
        EXPECT_EQ(screen->findChild<QLabel*>("platformShare")->text(), platform);
        nav->pop();
    }
}

TEST_F(CourseAnalyticsScreens, BarsStayFiniteWithZeroViewsOrNoLessons) {
    const QString course = addCourse(memberId, "Robots", 0);
    // With zero views and zero lessons, the average duration shows 0.0, and retention reads 300.0%
    // while its bar's fraction stays at 1.
    addRow(course, memberId, "0, 3, 50, 0, 0, 0");
    CourseAnalyticsScreen* screen = open(courseFor(course, 0));
    EXPECT_EQ(engagement(screen, "Average View Duration"), "0.0 min | 0");
    EXPECT_EQ(engagement(screen, "Viewer Retention"), "300.0% | 1");
    EXPECT_EQ(engagement(screen, "Completion Rate"), "0.0% | 0");

    // engagementBars is called directly to check its clamps. Completion above 100 caps at 1 and
    // below 0 sits at 0. With no lessons the duration bar is empty, while the average stays
    // finite.
    CourseAnalytics a;
    a.totalViews = 10;
    a.totalWatchTimeMinutes = 500;  // 50 minutes a view
    a.avgCompletionRate = 120;
    const auto withLessons = CourseAnalyticsScreen::engagementBars(a, 5);
    EXPECT_DOUBLE_EQ(withLessons.viewDuration, 1.0) << "ten minutes a lesson fill the bar";
    EXPECT_DOUBLE_EQ(withLessons.completion, 1.0);
    const auto withoutLessons = CourseAnalyticsScreen::engagementBars(a, 0);
    EXPECT_DOUBLE_EQ(withoutLessons.viewDuration, 0.0);
    EXPECT_TRUE(std::isfinite(withoutLessons.averageMinutes));
    a.avgCompletionRate = -5;
    EXPECT_DOUBLE_EQ(CourseAnalyticsScreen::engagementBars(a, 5).completion, 0.0);
}

// With no row for the course, or a row owned by another member, analytics() is empty and the
// screen shows its empty state.
TEST_F(CourseAnalyticsScreens, NoRowOrAnotherCreatorsRowShowsNoAnalyticsYet) {
    const QString mine = addCourse(memberId, "Mine", 2);
    CourseAnalyticsScreen* screen = open(courseFor(mine, 2));
    EXPECT_FALSE(screen->analytics().has_value());
    EXPECT_TRUE(showsText(screen, "No Analytics Yet"));
    EXPECT_TRUE(showsText(screen, "Analytics will appear once your course gets views"));
    nav->pop();

    const QString theirs = addCourse(otherId, "Theirs", 2);
    addRow(theirs, otherId, "5000, 100, 100, 80, 10, 99");
    screen = open(courseFor(theirs, 2));
    EXPECT_FALSE(screen->analytics().has_value());
    EXPECT_TRUE(showsText(screen, "No Analytics Yet"));
}
