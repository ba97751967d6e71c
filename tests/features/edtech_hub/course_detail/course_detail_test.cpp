// The course detail as a learner and as its creator sees it, against the
// local backend: figures, tabs, notes, completion and offline reading.
#include "viewer_fixture.h"

#include "features/edtech_hub/course_detail/course_figures.h"
#include "features/edtech_hub/lesson/lesson_rich_text.h"
#include "features/edtech_hub/quizzes/quiz_management_screen.h"
#include "platform/base/console.h"
#include "platform/richtext/html_view.h"
#include "platform/ui/progress_indicator.h"

#include <QKeySequence>
#include <QScrollArea>
#include <QScrollBar>

using namespace viewer_testing;

namespace {

// Makes one topic per entry. A negative entry leaves the duration unset, so {30, 45, -1} gives two
// timed topics and one with no duration.
QList<TopicModel> withMinutes(std::initializer_list<int> minutes) {
    QList<TopicModel> topics;
    for (int m : minutes) {
        TopicModel t;
        if (m >= 0) t.duration = std::chrono::minutes(m);
        topics << t;
    }
    return topics;
}

} // namespace

// The total counts only durations that are set. For example, 30 + 45 is 75 minutes, shown as "1h
// 15m"; a total under an hour shows minutes only. No set durations, an empty list and a zero total
// all give "N/A".
TEST(CourseFigures, DurationTexts) {
    const struct { std::initializer_list<int> minutes; const char* text; } cases[] = {
        {{30, 45, -1}, "1h 15m"}, {{20, 25}, "45m"}, {{60}, "1h 0m"}, {{65}, "1h 5m"},
        {{120}, "2h 0m"},         {{-1, -1}, "N/A"}, {{}, "N/A"},    {{0}, "N/A"}};
    for (const auto& c : cases) EXPECT_EQ(CourseDetailScreen::_getTotalDuration(withMinutes(c.minutes)), c.text);
}

// The colour bands are: exactly 100 is green; 50 up to 100, and anything above 100, is blue; above
// 0 and below 50 is orange; 0 is grey. The shown figure is truncated, not rounded, so 99.9 gives
// "99" and 0.5 gives "0".
TEST(CourseFigures, ProgressColoursAndTruncatedPercentages) {
    const struct { double percentage; QColor colour; const char* shown; } cases[] = {
        {100.0, ui::Colors::green(), "100"}, {99.9, ui::Colors::blue(), "99"},  {50.0, ui::Colors::blue(), "50"},
        {125.0, ui::Colors::blue(), "125"},  {49.0, ui::Colors::orange(), "49"}, {0.5, ui::Colors::orange(), "0"},
        {0.0, ui::Colors::grey(), "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(course_figures::progressColor(c.percentage), c.colour) << c.percentage;
        EXPECT_EQ(course_figures::wholePercent(c.percentage), c.shown) << c.percentage;
    }
}

// With no signUp call, the course is opened as the fixture's default user, who sees the creator's
// button. Five topics total 1h 45m, and the third card, whose topic has no positive duration,
// shows no "0 min".
TEST_F(ViewerTest, CreatorSeesManageQuizzesAndTheFigures) {
    CourseDetailScreen* screen = openCourse();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(shows(screen, "Motors and Gears"));
    EXPECT_TRUE(shows(screen, "5 Lessons"));
    EXPECT_TRUE(shows(screen, "1h 45m"));
    EXPECT_TRUE(shows(screen, "Beginner"));
    EXPECT_TRUE(shows(screen, "Manage Quizzes"));
    EXPECT_FALSE(screen->findChild<QWidget*>("progressCircle")->isVisibleTo(screen)) << "no progress yet";
    EXPECT_EQ(screen->findChild<QWidget*>("introPlayButton"), nullptr) << "no introduction video";
    ASSERT_EQ(cards(screen).size(), 5);
    EXPECT_TRUE(shows(cards(screen)[0], "30 min"));
    EXPECT_FALSE(shows(cards(screen)[2], "0 min"));

    click(screen->findChild<QPushButton*>("manageQuizzesButton"));
    // Depth 3 means the quiz manager was pushed on top of the course page rather than replacing
    // it.
    ASSERT_TRUE(waitUntil([&] { return shows(nav->currentPage(), "Manage Quizzes") && nav->depth() == 3; }));
    auto* manager = qobject_cast<QuizManagementScreen*>(nav->currentPage());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->topics.size(), 5);
}

TEST_F(ViewerTest, LearnerSeesNoCreatorButtonAndNotesInTheLessonStyles) {
    signUp("learner@example.org");
    CourseDetailScreen* screen = openCourse();
    EXPECT_FALSE(shows(screen, "Manage Quizzes"));
    screen->tabs()->setCurrentIndex(1);
    settle();
    // The notes tab has one toggle per topic, labelled with the topic's position and title.
    auto toggles = screen->tabPage(1)->findChildren<QPushButton*>("notesRowToggle");
    ASSERT_EQ(toggles.size(), 5);
    EXPECT_EQ(toggles[1]->text(), "2. Topic 2");
    EXPECT_EQ(screen->tabPage(1)->findChild<richtext::HtmlView*>(), nullptr) << "rendered on first expansion only";
    click(toggles[1]);
    settle();
    auto* lesson = screen->tabPage(1)->findChild<richtext::HtmlView*>("lessonView");
    ASSERT_NE(lesson, nullptr);
    EXPECT_TRUE(lesson->isVisibleTo(screen));
    EXPECT_TRUE(lesson->toPlainText().contains("Part 2"));
    // The CSS derived from each sheet is compared, so notes shown in the course tab follow the
    // same rules as the lesson page.
    EXPECT_EQ(richtext::HtmlView::cssFor(lesson->tagStyleSheet()),
              richtext::HtmlView::cssFor(LessonRichText::lessonStyleSheet()));
    EXPECT_EQ(lesson->document()->defaultFont().pixelSize(), 16);
}

TEST_F(ViewerTest, MarkCompleteAsANewLearner) {
    const QString ada = signUp("ada@example.org");
    CourseDetailScreen* screen = openCourse();
    click(cards(screen)[2]);
    ASSERT_TRUE(waitUntil([&] { return topicPage() != nullptr; }));
    TopicDetailScreen* page = topicPage();
    EXPECT_EQ(page->headerTitle(), "Lesson 3");
    EXPECT_TRUE(shows(page, "Mark Complete"));
    EXPECT_FALSE(page->findChild<QWidget*>("completedChip")->isVisibleTo(page));

    click(page->completeButton());
    // These checks run right after the click, before the event loop turns, so they see the saving
    // state the click sets at once.
    EXPECT_EQ(page->completeButton()->text(), "Saving...");
    EXPECT_FALSE(page->completeButton()->isEnabled());
    EXPECT_TRUE(ui::ButtonSpinner::of(page->completeButton())->isSpinning()) << "a small spinner beside \"Saving...\"";
    bool spinnerDuringReload = false;
    QString rowsWhenChipAppeared;
    // The predicate also runs on each poll before the chip shows. It notes whether the course tab
    // ever showed its content spinner, and reads the row count at the moment the chip first
    // appears, which checks the order of row and chip.
    ASSERT_TRUE(waitUntil([&] {
        if (screen->tabPage(0)->findChild<QWidget*>("contentSpinner")) spinnerDuringReload = true;
        if (!page->findChild<QWidget*>("completedChip")->isVisibleTo(page)) return false;
        rowsWhenChipAppeared = backend().sql(QStringLiteral("select count(*) from user_topic_progress where user_id = '%1'").arg(ada));
        return true;
    }));
    EXPECT_EQ(rowsWhenChipAppeared, "1") << "the chip appears only after the row exists";
    EXPECT_FALSE(page->completeButton()->isVisible());
    EXPECT_EQ(barText(), "Topic marked as complete!");

    // The course page reads its figures again, keeping its cards meanwhile.
    ASSERT_TRUE(waitUntil([&] { return screen->progress().has_value(); }));
    settle();
    EXPECT_FALSE(spinnerDuringReload);
    ASSERT_EQ(cards(screen).size(), 5);
    EXPECT_TRUE(cards(screen)[2]->property("completed").toBool());
    EXPECT_FALSE(cards(screen)[1]->property("completed").toBool());
    nav->pop();  // back from the topic to the course
    settle();
    screen->tabs()->setCurrentIndex(2);
    settle();
    // One of five topics is 20%, which falls in the orange band below 50.
    EXPECT_TRUE(shows(screen->tabPage(2), "1/5"));
    EXPECT_TRUE(shows(screen->tabPage(2), "20% Complete"));
    EXPECT_EQ(screen->tabPage(2)->findChild<QWidget*>("progressBar")->property("color").value<QColor>(), ui::Colors::orange());
    EXPECT_TRUE(screen->findChild<QWidget*>("progressCircle")->isVisibleTo(screen));
    EXPECT_EQ(screen->findChild<QWidget*>("progressCircle")->accessibleName(), "20%");
    // Completion is stored per user in user_topic_progress; the topic row's own flag stays false
    // ("f").
    EXPECT_EQ(backend().sql(QStringLiteral("select is_completed from topics where id = '%1'").arg(topicId(3))), "f");
}

// signUp switches the current user, so Ada's two completions and Bob's one are written under
// different users. signInAs later returns to Ada.
TEST_F(ViewerTest, TwoLearnersSeeOnlyTheirOwnCompletions) {
    signUp("ada@example.org");
    runTask(service.markTopicComplete(topicId(1), kCourse));
    runTask(service.markTopicComplete(topicId(4), kCourse));
    signUp("bob@example.org");
    runTask(service.markTopicComplete(topicId(2), kCourse));

    CourseDetailScreen* bobs = openCourse();
    QList<bool> done;
    for (QWidget* card : cards(bobs)) done << card->property("completed").toBool();
    // Bob marked only topic 2, so only the second card is completed.
    EXPECT_EQ(done, QList<bool>({false, true, false, false, false}));
    bobs->tabs()->setCurrentIndex(2);
    settle();
    EXPECT_TRUE(shows(bobs->tabPage(2), "1/5"));
    nav->pop();
    settle();

    signInAs("ada@example.org");
    CourseDetailScreen* adas = openCourse();
    done.clear();
    for (QWidget* card : cards(adas)) done << card->property("completed").toBool();
    EXPECT_EQ(done, QList<bool>({true, false, false, true, false}));
    adas->tabs()->setCurrentIndex(2);
    settle();
    EXPECT_TRUE(shows(adas->tabPage(2), "2/5"));
    // Two of five topics is 40%.
    EXPECT_TRUE(shows(adas->tabPage(2), "40% Complete"));
    // The topic page starts from the learner's own state.
    adas->tabs()->setCurrentIndex(0);
    settle();
    click(cards(adas)[0]);
    ASSERT_TRUE(waitUntil([&] { return topicPage() != nullptr; }));
    EXPECT_TRUE(topicPage()->isCompleted());
    EXPECT_FALSE(topicPage()->completeButton()->isVisible());
}

TEST_F(ViewerTest, ARefusedWriteLeavesMarkCompleteAndShowsTheRedBar) {
    signUp("ada@example.org");
    CourseDetailScreen* screen = openCourse();
    click(cards(screen)[4]);
    ASSERT_TRUE(waitUntil([&] { return topicPage() != nullptr; }));
    TopicDetailScreen* page = topicPage();
    // Deleting the topic after its page opened makes the completion write fail.
    backend().sql(QStringLiteral("delete from topics where id = '%1'").arg(topicId(5)));  // deleted meanwhile
    click(page->completeButton());
    // Only the prefix is fixed; the rest of the message is whatever error the write returned.
    ASSERT_TRUE(waitUntil([&] { return barText().startsWith("Failed to mark topic as complete: "); })) << barText().toStdString();
    EXPECT_TRUE(page->completeButton()->isVisible());
    EXPECT_TRUE(page->completeButton()->isEnabled());
    EXPECT_EQ(page->completeButton()->text(), "Mark Complete");
    EXPECT_FALSE(page->isCompleted());
    EXPECT_FALSE(page->findChild<QWidget*>("completedChip")->isVisibleTo(page));
}

TEST_F(ViewerTest, MarkCompleteIsWrittenAfterTheCoursePageClosed) {
    const QString ada = signUp("ada@example.org");
    // A QPointer lets the test confirm below that the course page was really destroyed.
    QPointer<CourseDetailScreen> screen = openCourse();
    click(cards(screen)[1]);
    ASSERT_TRUE(waitUntil([&] { return topicPage() != nullptr; }));
    TopicDetailScreen* page = topicPage();
    delete screen.data();  // the page that opened the topic is gone
    settle();
    ASSERT_TRUE(screen.isNull());
    // The write is started from the topic page alone, with nothing left of the course page that
    // opened it.
    click(page->completeButton());
    ASSERT_TRUE(waitUntil([&] { return page->isCompleted(); })) << barText().toStdString();
    EXPECT_EQ(barText(), "Topic marked as complete!");
    EXPECT_TRUE(page->findChild<QWidget*>("completedChip")->isVisibleTo(page));
    EXPECT_EQ(backend().sql(QStringLiteral("select topic_id from user_topic_progress where user_id = '%1' and completed").arg(ada)),
              topicId(2));
}

TEST_F(ViewerTest, AnAmpersandInATitleIsShownNotMadeAShortcut) {
    backend().sql(QStringLiteral("update topics set title = 'Sensors & Motors' where id = '%1'").arg(topicId(1)));
    signUp("ada@example.org");
    CourseDetailScreen* screen = openCourse();
    screen->tabs()->setCurrentIndex(1);
    settle();
    QPushButton* toggle = screen->tabPage(1)->findChild<QPushButton*>("notesRowToggle");
    ASSERT_NE(toggle, nullptr);
    // A single & in a button's text marks a keyboard mnemonic. The button must hold none, so the
    // title's ampersand must reach the text escaped as &&.
    EXPECT_TRUE(QKeySequence::mnemonic(toggle->text()).isEmpty()) << toggle->text().toStdString();
    EXPECT_EQ(QString(toggle->text()).replace("&&", "&"), "1. Sensors & Motors") << "what the button shows";
}

TEST_F(ViewerTest, ClosingDuringThePauseMarksNothing) {
    const QString ada = signUp("ada@example.org");
    CourseDetailScreen* screen = openCourse();
    click(cards(screen)[0]);
    ASSERT_TRUE(waitUntil([&] { return topicPage() != nullptr; }));
    click(topicPage()->completeButton());
    // The topic page is popped right after the click.
    nav->pop();
    // 900 ms of events run, so a write still pending after the click has time to land; the count
    // must stay 0.
    QTest::qWait(900);
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from user_topic_progress where user_id = '%1'").arg(ada)), "0");
}

TEST_F(ViewerTest, OfflineShowsCachedTopicsWithoutProgress) {
    signUp("ada@example.org");
    // Topic 1 is completed online. The offline page below must still show no progress.
    runTask(service.markTopicComplete(topicId(1), kCourse));
    const CourseModel cached = course();
    // Read while online, so the topics are cached before the server stops.
    runTask(service.getTopicsForCourse(kCourse));  // the cache the course page will read
    goOffline();
    backend().stopServer();
    // The sheet opens as a detached task, so the screen is looked up as a child of the current
    // page.
    base::startDetached(CourseDetailScreen::showAsSheet(nav->currentPage(), cached));
    CourseDetailScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = nav->currentPage()->findChild<CourseDetailScreen*>();
        return screen && !screen->isLoading();
    }, std::chrono::seconds(40)));
    settle();
    // The server is back up before the sign-in below, which needs it.
    backend().restartServer();
    ASSERT_EQ(cards(screen).size(), 5);
    for (QWidget* card : cards(screen)) EXPECT_FALSE(card->property("completed").toBool());
    EXPECT_FALSE(screen->findChild<QWidget*>("progressCircle")->isVisibleTo(screen));
    screen->tabs()->setCurrentIndex(2);
    settle();
    // The count is 0/5 even though topic 1 was completed online, because offline reading shows no
    // progress.
    EXPECT_TRUE(shows(screen->tabPage(2), "0/5"));
    EXPECT_TRUE(shows(screen->tabPage(2), "0% Complete"));
    // Cached topics carry no creator: no quiz button even for the creator.
    signInAs("creator@example.org");
    screen->tabs()->setCurrentIndex(0);
    settle();
    click(cards(screen)[0]);
    ASSERT_TRUE(waitUntil([&] { return topicPage() != nullptr; }));
    EXPECT_FALSE(topicPage()->findChild<QPushButton*>("quizEditButton")->isVisibleTo(topicPage()));
}

// With every topic deleted, the course shows its empty state, and the progress tab shows 0/0
// without dividing by zero.
TEST_F(ViewerTest, EmptyCourseAndTheCollapsingHeader) {
    backend().sql(QStringLiteral("delete from topics where course_id = '%1'").arg(kCourse));
    CourseDetailScreen* screen = openCourse();
    EXPECT_TRUE(shows(screen, "No Content Available"));
    EXPECT_TRUE(shows(screen, "This course doesn't have any topics yet."));
    EXPECT_TRUE(shows(screen, "0 Lessons"));
    EXPECT_TRUE(shows(screen, "N/A"));
    screen->tabs()->setCurrentIndex(2);
    settle();
    EXPECT_TRUE(shows(screen->tabPage(2), "0/0"));
    EXPECT_TRUE(shows(screen->tabPage(2), "0% Complete"));

    ui::CollapsingHeaderView* view = screen->view();
    // The header starts expanded at 250 px.
    EXPECT_EQ(view->headerHeight(), 250);
    EXPECT_FALSE(view->isBarPinned());
    // Scrolling to the scroll bar's maximum collapses the header as far as the content allows.
    view->setScrollOffset(view->scrollArea()->verticalScrollBar()->maximum());
    settle();
    EXPECT_EQ(view->headerHeight(), 56) << "the header collapses to the toolbar even when the tab is short";
    EXPECT_TRUE(view->isBarPinned());
    EXPECT_EQ(view->pinnedBar()->y(), 56);
}
