// The catalogue as a user sees it: framework cards with their counts, the
// details dialog, the role check behind "Add Course", a framework's page with
// its counts and grid, owners' edit buttons, and offline reads from the cache.
#include "catalogue_fixture.h"

#include "features/edtech_hub/courses/course_card.h"
#include "features/edtech_hub/courses/course_list_screen.h"
#include "features/edtech_hub/courses/framework_courses_screen.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace catalogue_testing;
using testing_support::click;
using testing_support::settle;
using testing_support::showsText;
using testing_support::visibleTexts;
using testing_support::waitUntil;

namespace {

// Returns the first label with this object name; when besideName is given, a label only counts if
// it or one of its ancestors carries that accessible name, which tells apart the identically named
// count chips on different framework cards. Yields null when nothing matches.
QLabel* namedLabel(const QWidget* root, const QString& objectName, const QString& besideName = QString()) {
    for (QLabel* label : root->findChildren<QLabel*>(objectName)) {
        if (besideName.isEmpty()) return label;
        for (QWidget* w = label; w; w = w->parentWidget())
            if (w->accessibleName() == besideName) return label;
    }
    return nullptr;
}

// Matches exact text and visibility relative to root, so a hidden button with the same text is
// passed over; the first match in findChildren order wins and null comes back when there is none.
QPushButton* buttonIn(const QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == text && button->isVisibleTo(root)) return button;
    return nullptr;
}

// The wait records a non-fatal failure on timeout, and settle() then lets layout finish so cards
// exist before they are inspected; the argument is returned so the call can wrap open().
CourseListScreen* waitForList(CourseListScreen* list) {
    EXPECT_TRUE(waitUntil([&] { return !list->isLoading(); }));
    settle();
    return list;
}

} // namespace

// An empty subclass that only gives the cases below their suite name; all setup comes from
// CatalogueTest.
class CourseCatalogue : public CatalogueTest {};

// Courses split two, one and none across the three built-in frameworks exercise singular and
// plural wording wherever a count appears: the card chip, the framework page's app bar and its
// header.
TEST_F(CourseCatalogue, CountsOnCardsAppBarAndHeader) {
    signUp(QStringLiteral("learner@example.org"));
    addCourse(kCustom, QStringLiteral("Electronics"));
    addCourse(kCustom, QStringLiteral("Sensors"));
    addCourse(kWro, QStringLiteral("Robots"));
    auto* list = waitForList(open<CourseListScreen>([] { return new CourseListScreen; }));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(showsText(list, "Choose Your Learning Path"));

    // Each row pairs a card's accessible name with its expected wordings; for example Custom
    // Curriculum with two courses gives "2 Courses" on the card, lower-case "2 courses" in the app
    // bar and "2 Courses Available" in the header, and a count of one drops the plural s.
    const struct { const char* name; const char* card; const char* bar; const char* header; } cases[] = {
        {"Custom Curriculum", "2 Courses", "2 courses", "2 Courses Available"},
        {"World Robot Olympiad", "1 Course", "1 course", "1 Course Available"},
        {"FIRST LEGO League", "0 Courses", "0 courses", "0 Courses Available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel* chip = namedLabel(list, "frameworkCourseCount", c.name);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->text(), c.card);
        // "View Courses" opens the framework's page.
        QWidget* card = nullptr;
        // Keeps the last card whose accessible name matches, which assumes card names are unique.
        for (QWidget* w : list->findChildren<QWidget*>("frameworkCard"))
            if (w->accessibleName() == c.name) card = w;
        ASSERT_NE(card, nullptr);
        click(buttonIn(card, "View Courses"));
        settle();
        auto* page = qobject_cast<FrameworkCoursesScreen*>(window->currentPage());
        ASSERT_NE(page, nullptr);
        // Both counts are read before the page has finished loading, so they come from the stats
        // handed to the page rather than from its grid.
        EXPECT_EQ(page->findChild<QLabel*>("appBarCount")->text(), c.bar);
        EXPECT_EQ(page->findChild<QLabel*>("headerCount")->text(), c.header);
        // Waiting for the load before popping keeps a pending fetch from finishing against a page
        // that has been removed.
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        window->pop();
        settle();
    }
    // An empty framework says so.
    (void)window->push(new FrameworkCoursesScreen(FrameworkStats(kFll, "FIRST LEGO League", "FLL", 0, "")));
    // The page is pushed directly with a zero count and no courses in that framework, so once
    // loading ends the empty-state texts must show.
    auto* empty = qobject_cast<FrameworkCoursesScreen*>(window->currentPage());
    ASSERT_TRUE(waitUntil([&] { return !empty->isLoading(); }));
    settle();
    EXPECT_TRUE(showsText(empty, "No Courses Yet"));
    EXPECT_TRUE(showsText(empty, "Courses for this framework will appear here."));

    // The app bar keeps the count it was given, whatever the grid shows later.
    (void)window->push(new FrameworkCoursesScreen(FrameworkStats(kCustom, "Custom Curriculum", "CUSTOM", 5, "")));
    // Stats claiming five courses while only the two Custom courses added above exist: the app bar
    // keeps "5 courses" while the grid shows two cards.
    auto* stale = qobject_cast<FrameworkCoursesScreen*>(window->currentPage());
    ASSERT_TRUE(waitUntil([&] { return !stale->isLoading(); }));
    EXPECT_EQ(stale->findChild<QLabel*>("appBarCount")->text(), "5 courses");
    EXPECT_EQ(stale->cards().size(), 2);
}

TEST_F(CourseCatalogue, DetailsTextByCodeAndExploreOpensTheFramework) {
    signUp(QStringLiteral("learner@example.org"));
    auto* list = waitForList(open<CourseListScreen>([] { return new CourseListScreen; }));
    // The three built-in codes get fixed texts; the Maker Track row expects its whole text to
    // start with and contain the same line.
    const struct { const char* name; const char* firstLine; const char* mustHold; } cases[] = {
        {"Custom Curriculum", "🎓 Custom STEM Curriculum",
         "• Explorers (10-13): Discovery & Wonder\n  Focus on hands-on learning with immediate results\n\n"},
        {"World Robot Olympiad", "🤖 World Robot Olympiad (WRO)", "\n🎯 Benefits:\n✓ International competition experience"},
        {"FIRST LEGO League", "🎮 FIRST LEGO League (FLL)", "1. Robot Game (33%)\n   Autonomous robot missions on themed mat"},
        {"Maker Track", "Our own maker track", "Our own maker track"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* card = nullptr;
        for (QWidget* w : list->findChildren<QWidget*>("frameworkCard"))
            if (w->accessibleName() == c.name) card = w;
        ASSERT_NE(card, nullptr);
        click(buttonIn(card, "Details"));
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        QDialog* dialog = ui::activeModal();
        const QString text = dialog->findChild<QLabel*>("frameworkDetailsText")->text();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.firstLine)));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.mustHold))) << text.toStdString();
        // Every dialog, whatever the framework, must show these same figures.
        for (const char* figure : {"Courses", "0", "Enrolled", "4.8", "Rating"})
            EXPECT_TRUE(showsText(dialog, figure)) << figure;
        // Only the last row presses Explore, because that leaves a framework page on top; the
        // other rows close the dialog and must land back on the list so the next row can find its
        // card.
        if (QString(c.name) == "Maker Track") {
            click(dialog->findChild<QPushButton*>("exploreCourses"));
            ASSERT_TRUE(waitUntil([&] { return qobject_cast<FrameworkCoursesScreen*>(window->currentPage()); }));
            EXPECT_EQ(qobject_cast<FrameworkCoursesScreen*>(window->currentPage())->framework().name, "Maker Track");
        } else {
            click(dialog->findChild<QToolButton*>("closeDetails"));
            ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
            EXPECT_EQ(window->currentPage(), list);
        }
    }
    // The custom text verbatim, blank lines and leading spaces kept.
    const QString custom = CourseListScreen::frameworkDetailsText("CUSTOM", "ignored");
    // Splitting on newlines counts lines exactly, so the texts are pinned verbatim; entry 22 of
    // the custom text keeps its two leading spaces, and an added or dropped blank line would
    // change the count.
    EXPECT_EQ(custom.split('\n').size(), 25);
    EXPECT_EQ(custom.split('\n').at(22), "  Complex systems, professional standards");
    EXPECT_EQ(CourseListScreen::frameworkDetailsText("FLL", "").split('\n').size(), 33);
    EXPECT_EQ(CourseListScreen::frameworkDetailsText("WRO", "").split('\n').size(), 23);
}

// Management and employer, with any capitalisation as "Employer" shows, see "Add Course"; a
// student and an account with no role do not.
TEST_F(CourseCatalogue, AddCourseOnlyAfterTheRoleCheckForCreators) {
    const struct { const char* role; bool sees; } cases[] = {
        {"management", true}, {"employer", true}, {"Employer", true}, {"student", false}, {nullptr, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role ? c.role : "no role");
        // Each pass signs up a fresh address such as user1, user2, so accounts never collide; a
        // null role becomes an undefined JSON value.
        signUp(QStringLiteral("user%1@example.org").arg(++n), c.role ? QJsonValue(c.role) : QJsonValue());
        // A new navigator per pass replaces the previous window, so each list runs its own role
        // check.
        window = std::make_unique<ui::Navigator>();
        CourseListScreen* list = nullptr;
        // The builder stores into list by reference, so the pointer is set when show() builds the
        // root page.
        window->setRootBuilder([&list] { return list = new CourseListScreen; });
        window->resize(900, 700);
        window->show();
        ASSERT_NE(list, nullptr);
        // The button's visibility is only meaningful once the role check has finished.
        ASSERT_TRUE(waitUntil([&] { return !list->isCheckingRole(); }));
        EXPECT_EQ(list->addCourseButton()->isVisible(), c.sees);
        if (c.sees) {
            click(list->addCourseButton());
            settle();
            EXPECT_TRUE(showsText(window->currentPage(), "Create New Course"));
        }
        // Signing out ends each pass so the next sign-up starts without a session.
        runTask(client().auth().signOut());
    }
}

TEST_F(CourseCatalogue, OnlyTheOwnersCardsShowTheEditButtonBelowTheVideoBadge) {
    const QString me = signUp(QStringLiteral("creator@example.org"), QStringLiteral("employer"));
    const QString other = signUp(QStringLiteral("other@example.org"));
    // Signing back in as the creator makes that account the viewer against whom card ownership is
    // judged.
    signInAs(QStringLiteral("creator@example.org"));
    addCourse(kCustom, QStringLiteral("Mine with video"), me, QStringLiteral("https://example.org/v.mp4"));
    addCourse(kCustom, QStringLiteral("Mine"), me);
    addCourse(kCustom, QStringLiteral("Theirs"), other);
    addCourse(kCustom, QStringLiteral("Nobody's"));
    auto* page = open<FrameworkCoursesScreen>(
        [] { return new FrameworkCoursesScreen(FrameworkStats(kCustom, "Custom Curriculum", "CUSTOM", 4, "")); });
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    settle();
    QMap<QString, CourseCard*> byTitle;
    for (CourseCard* card : page->cards()) byTitle.insert(card->course().title, card);
    // Titles are distinct, so four map entries means four cards.
    ASSERT_EQ(byTitle.size(), 4);
    EXPECT_NE(byTitle["Mine"]->editButton(), nullptr);
    EXPECT_EQ(byTitle["Theirs"]->editButton(), nullptr);
    EXPECT_EQ(byTitle["Nobody's"]->editButton(), nullptr);
    CourseCard* withVideo = byTitle["Mine with video"];
    ASSERT_NE(withVideo->editButton(), nullptr);
    ASSERT_NE(withVideo->videoBadge(), nullptr);
    // The badge's last pixel row is y + height - 1, so the edit button must start below it; for a
    // badge at y 8 and 24 high, the last row is 31 and the button's y must be at least 32.
    EXPECT_GT(withVideo->editButton()->y(), withVideo->videoBadge()->y() + withVideo->videoBadge()->height() - 1);
    EXPECT_LT(byTitle["Mine"]->editButton()->y(), 20) << "at the top without a video badge";
    // The edit button opens the editor's place.
    click(byTitle["Mine"]->editButton());
    settle();
    EXPECT_TRUE(showsText(window->currentPage(), "Edit Course"));
    window->pop();
    settle();
    // A tap elsewhere on the card opens the course in a full-height sheet.
    click(byTitle["Theirs"]->picture());
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_TRUE(showsText(ui::activeModal(), "Theirs"));
    // A one-pixel allowance lets the sheet count as full height despite rounding.
    EXPECT_GE(ui::activeModal()->height(), window->height() - 1);
    // Passes the modal's first child widget to closeDialog; value(0) yields null if it has none.
    ui::closeDialog(ui::activeModal()->findChildren<QWidget*>().value(0));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
}

TEST_F(CourseCatalogue, OfflineShowsTheCacheWithoutARequestAndEmptyStates) {
    signUp(QStringLiteral("learner@example.org"));
    // Offline with an empty cache.
    goOffline();
    {
        // The request counter is unchanged at the end, which shows both screens answered from the
        // local cache alone.
        const int before = requestsSent();
        auto* list = waitForList(open<CourseListScreen>([] { return new CourseListScreen; }));
        EXPECT_TRUE(showsText(list, "No frameworks available"));
        (void)window->push(new FrameworkCoursesScreen(FrameworkStats(kCustom, "Custom Curriculum", "CUSTOM", 0, "")));
        auto* page = qobject_cast<FrameworkCoursesScreen*>(window->currentPage());
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        settle();
        EXPECT_TRUE(showsText(page, "No Courses Yet"));
        EXPECT_EQ(requestsSent(), before);
    }
    // Online once fills the cache; offline again reads it without a request.
    goOnline();
    addCourse(kCustom, QStringLiteral("Electronics"));
    // Fetching the stats and the Custom courses online fills the cache that the offline reads
    // below depend on.
    runTask(service.getFrameworkStats());
    runTask(service.getCourses(kCustom));
    goOffline();
    const int before = requestsSent();
    auto* list = waitForList(open<CourseListScreen>([] { return new CourseListScreen; }));
    // All four frameworks come from the cache, with the Custom count reflecting the one course
    // fetched.
    EXPECT_EQ(list->frameworks().size(), 4);
    EXPECT_EQ(namedLabel(list, "frameworkCourseCount", "Custom Curriculum")->text(), "1 Course");
    (void)window->push(new FrameworkCoursesScreen(list->frameworks().first()));
    auto* page = qobject_cast<FrameworkCoursesScreen*>(window->currentPage());
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    ASSERT_EQ(page->cards().size(), 1);
    EXPECT_EQ(page->cards().first()->course().title, "Electronics");
    EXPECT_EQ(requestsSent(), before);
}

TEST_F(CourseCatalogue, AGridOfThreeHundredCoursesReadsTheStoreOncePerCardNotPerPaint) {
    signUp(QStringLiteral("learner@example.org"));
    // Three hundred WRO courses with created_at one minute apart give a fixed order and a large
    // grid.
    backend().sql(QStringLiteral("insert into courses (title, description, image_url, framework_id, created_at)"
                                 " select 'Course ' || i, 'About it', 'qrc:/assets/course_placeholder.png', '%1',"
                                 " localtimestamp - i * interval '1 minute' from generate_series(1, 300) i")
                      .arg(kWro));
    QElapsedTimer timer;
    timer.start();
    auto* page = open<FrameworkCoursesScreen>(
        [] { return new FrameworkCoursesScreen(FrameworkStats(kWro, "World Robot Olympiad", "WRO", 300, "")); });
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, std::chrono::seconds(60)));
    // grab() forces a paint; the elapsed time is printed for information only and nothing asserts
    // on it.
    page->grab();
    std::printf("[ timing ] 300-course grid: first painted after %lld ms\n", static_cast<long long>(timer.elapsed()));
    ASSERT_EQ(page->cards().size(), 300);
    // The store-read counter is only snapshotted once every card reports ready, so the reads that
    // fill cards are not counted against painting.
    ASSERT_TRUE(waitUntil([&] {
        for (CourseCard* card : page->cards())
            if (!card->isReady()) return false;
        return true;
    }, std::chrono::seconds(60)));
    // Five repaints and a resize that reflows the grid must all leave this process-wide counter
    // where it was.
    const int reads = CourseCard::storeReads();
    for (int i = 0; i < 5; ++i) {
        page->grab();
        page->repaint();
        settle();
    }
    window->resize(600, 800);
    settle();
    page->grab();
    EXPECT_EQ(CourseCard::storeReads(), reads) << "painting reads nothing from the store";
}
