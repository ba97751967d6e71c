// The topic page as a learner and as its creator sees it, against the local
// backend: header variants, quiz entries, offline video, playback and inert
// lessons.
#include "viewer_fixture.h"

#include "core/storage/downloaded_video.h"
#include "features/edtech_hub/quizzes/quiz_creation_screen.h"
#include "features/edtech_hub/quizzes/quiz_screen.h"
#include "features/edtech_hub/models/course_links.h"
#include "features/edtech_hub/video_player/video_player_screen.h"
#include "platform/media/media_test_support.h"
#include "platform/richtext/html_view.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

using namespace viewer_testing;
using namespace std::chrono_literals;

// Each test gets headless players and a source policy built from the downloads directory. Topic 1
// gets a bare video file name, which the page must turn into a storage address.
class TopicPageTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        media_testing::useHeadlessPlayers();
        media::MediaLayer::setDefaultSourcePolicy(media::SourcePolicy(IsarService::downloadsDirectory()));
        backend().sql(QStringLiteral("update topics set video_url = 'f1c2d3e4-0000-4000-8000-00000000abcd.mp4' where id = '%1'")
                          .arg(topicId(1)));
    }
    // The navigator goes first and deferred deletions are flushed, so pages and their players are
    // destroyed. The test then waits for every player to close before the base teardown runs.
    void TearDown() override {
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(media::MediaLayer::waitForAllClosed(10s));
        ViewerTest::TearDown();
    }

    // Reads the topics through the service on every call. If no topic matches, the test fails and
    // gets a default model.
    TopicModel topic(int i) {
        for (const TopicModel& t : runTask(service.getTopicsForCourse(kCourse)))
            if (t.id == topicId(i)) return t;
        ADD_FAILURE() << "no topic " << i;
        return {};
    }
    // Opens the topic page directly, with no course page behind it.
    TopicDetailScreen* open(const TopicModel& t, int index = 0) {
        // The lambda is called at once with the navigator and the new page, and its push runs
        // detached. The completion callback does nothing.
        base::startDetached([](ui::Navigator* n, QWidget* page) -> QCoro::Task<void> { co_await n->push(page); }(
            nav.get(), new TopicDetailScreen(t, QStringLiteral("Motors and Gears"), index,
                                             [] {})));
        TopicDetailScreen* page = nullptr;
        // Waits until the page is current and its quiz lookup has finished, so callers see the
        // final quiz state.
        EXPECT_TRUE(waitUntil([&] { return (page = topicPage()) && !page->isCheckingQuiz(); }));
        settle();
        return page;
    }
    void seedQuiz(int i) {
        // One single-choice question, enough for the page to find a quiz for that topic.
        backend().sql(QStringLiteral("insert into quizzes (topic_id, questions) values ('%1', "
                                     "'[{\"id\": \"q1\", \"questionText\": \"Q?\", \"options\": [\"a\", \"b\"], \"correctAnswer\": \"a\"}]')")
                          .arg(topicId(i)));
    }
    // Returns null whenever the current page is not a video player.
    VideoPlayerScreen* player() const { return qobject_cast<VideoPlayerScreen*>(nav->currentPage()); }
};

TEST_F(TopicPageTest, HeaderWithAndWithoutVideo) {
    signUp("learner@example.org");
    // Topic 1 has a video, so it gets the tall video header. Index 0 is shown as "Lesson 1".
    TopicDetailScreen* withVideo = open(topic(1), 0);
    EXPECT_EQ(withVideo->headerTitle(), "Lesson 1");
    EXPECT_EQ(withVideo->view()->headerHeight(), 250);
    EXPECT_NE(withVideo->findChild<QWidget*>("videoHeader"), nullptr);
    EXPECT_NE(withVideo->findChild<QWidget*>("headerPlayButton"), nullptr);
    EXPECT_FALSE(withVideo->findChild<QWidget*>("offlineBadge")->isVisibleTo(withVideo));
    EXPECT_TRUE(shows(withVideo, "Video included"));
    EXPECT_TRUE(shows(withVideo, "Watch Video"));
    EXPECT_TRUE(shows(withVideo, "30 min read"));
    EXPECT_TRUE(shows(withVideo, "Motors and Gears"));
    nav->pop();

    // Index 9 is shown as "Lesson 10". Topic 3 has no video and no duration, so it gets a 150 px
    // banner and no reading time.
    TopicDetailScreen* plain = open(topic(3), 9);
    EXPECT_EQ(plain->headerTitle(), "Lesson 10");
    EXPECT_EQ(plain->view()->headerHeight(), 150);
    EXPECT_NE(plain->findChild<QWidget*>("bannerHeader"), nullptr);
    EXPECT_EQ(plain->findChild<QWidget*>("headerPlayButton"), nullptr);
    EXPECT_FALSE(shows(plain, "Video included"));
    EXPECT_EQ(plain->findChild<QWidget*>("watchVideoButton"), nullptr);
    EXPECT_FALSE(texts(plain).join(' ').contains("min read")) << "no duration, no reading time";
}

TEST_F(TopicPageTest, QuizEntriesAndTheCreatorsButton) {
    seedQuiz(1);
    // While the lookup runs: "Checking for quiz..." and the creator's "Create Quiz".
    auto* checking = new TopicDetailScreen(topic(1), "Motors and Gears", 0, [] {});
    checking->show();
    EXPECT_TRUE(shows(checking, "Checking for quiz..."));
    EXPECT_TRUE(shows(checking, "Create Quiz"));
    EXPECT_TRUE(waitUntil([&] { return !checking->isCheckingQuiz(); }));
    delete checking;

    TopicDetailScreen* withQuiz = open(topic(1));
    EXPECT_TRUE(withQuiz->hasQuiz());
    EXPECT_TRUE(shows(withQuiz, "Quiz available"));
    EXPECT_TRUE(shows(withQuiz, "Take Quiz"));
    EXPECT_TRUE(shows(withQuiz, "Edit Quiz"));
    EXPECT_FALSE(shows(withQuiz, "Checking for quiz..."));
    click(withQuiz->findChild<QPushButton*>("takeQuizButton"));
    // Taking the quiz replaces the topic page as the current page. The two pops below leave the
    // quiz and then the topic.
    ASSERT_TRUE(waitUntil([&] { return shows(nav->currentPage(), "Quiz") && !topicPage(); }));
    ASSERT_NE(qobject_cast<QuizScreen*>(nav->currentPage()), nullptr);
    EXPECT_EQ(qobject_cast<QuizScreen*>(nav->currentPage())->topicId, topicId(1));
    nav->pop();
    nav->pop();

    TopicDetailScreen* without = open(topic(2));
    EXPECT_FALSE(shows(without, "Quiz available"));
    EXPECT_FALSE(shows(without, "Take Quiz"));
    EXPECT_TRUE(shows(without, "Create Quiz"));
    // The editor saves a quiz and closes with true: the page shows it without reopening.
    click(without->findChild<QPushButton*>("quizEditButton"));
    ASSERT_TRUE(waitUntil([&] {
        auto* editor = qobject_cast<QuizCreationScreen*>(nav->currentPage());
        return editor && editor->topicId == topicId(2) && editor->topicTitle == "Topic 2";
    }));
    // The quiz is inserted directly before the editor closes, so the page's re-read finds it.
    seedQuiz(2);
    nav->pop(true);
    ASSERT_TRUE(waitUntil([&] { return topicPage() && topicPage()->hasQuiz(); }));
    settle();
    EXPECT_TRUE(shows(topicPage(), "Take Quiz"));
    EXPECT_TRUE(shows(topicPage(), "Edit Quiz"));
    nav->pop();

    // A new learner sees the quiz but neither creator button.
    signUp("learner@example.org");
    TopicDetailScreen* learners = open(topic(1));
    EXPECT_TRUE(shows(learners, "Take Quiz"));
    EXPECT_FALSE(shows(learners, "Edit Quiz"));
    EXPECT_FALSE(shows(learners, "Create Quiz"));
}

TEST_F(TopicPageTest, DownloadedVideoShowsOfflineAndPlaysTheLocalFile) {
    signUp("learner@example.org");
    const TopicModel t = topic(1);
    ASSERT_EQ(t.videoUrl, "f1c2d3e4-0000-4000-8000-00000000abcd.mp4") << "the record keeps the bare name";
    // The playable address is the public storage URL of the bare name, as the next line checks.
    const QString address = *t.playableVideoUrl();
    EXPECT_EQ(address, course_links::publicUrl("course_videos", *t.videoUrl));
    // What the download service records for that address.
    const QString file = IsarService::downloadsDirectory() + "/videos/" + topicId(1) + ".mp4";
    ASSERT_TRUE(QDir().mkpath(IsarService::downloadsDirectory() + "/videos"));
    ASSERT_TRUE(QFile::copy(media_testing::clipPath(), file));
    storage::DownloadedVideo record;
    record.videoUrl = address;
    record.localPath = file;
    record.topicId = t.id;
    record.courseId = kCourse;
    record.isAvailable = true;
    // The record is keyed by that address and points at the copied clip, marked available.
    store().isar().writeTxnSync([&](objectdb::WriteTxn& txn) { store().isar().collection<storage::DownloadedVideo>().put(txn, record); });

    TopicDetailScreen* page = open(t);
    // The download check finishes after the page is open, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return page->isVideoDownloaded(); }));
    settle();
    EXPECT_TRUE(page->findChild<QWidget*>("offlineBadge")->isVisibleTo(page));
    EXPECT_TRUE(shows(page, "Available Offline"));
    EXPECT_TRUE(shows(page, "Video (offline)"));
    EXPECT_FALSE(shows(page, "Video included"));
    auto* watch = page->findChild<QPushButton*>("watchVideoButton");
    EXPECT_EQ(watch->text(), "Watch Video (Offline)");
    EXPECT_EQ(watch->property("colour").value<QColor>(), ui::Colors::green());

    base::ConsoleCapture console;
    click(watch);
    ASSERT_TRUE(waitUntil([&] { return player() != nullptr; }));
    EXPECT_EQ(player()->videoUrl(), file);
    EXPECT_EQ(player()->title(), "Topic 1");
    // Exactly one log line for the local file, so playback started once.
    EXPECT_EQ(console.count("🎬 Playing LOCAL video: " + file), 1);
    // Up to 20 seconds for the player to either start or fail.
    ASSERT_TRUE(waitUntil([&] { return player()->state().isInitialized || player()->state().hasError; }, 20s));
    EXPECT_FALSE(player()->state().hasError) << player()->state().errorMessage.toStdString();
}

TEST_F(TopicPageTest, NetworkVideoPlaysFromStorageAndAnUnplayableOneShowsTheError) {
    signUp("learner@example.org");
    TopicDetailScreen* page = open(topic(1));
    EXPECT_FALSE(page->isVideoDownloaded());
    QStringList bars;
    // Records every message bar the page shows, so the loading bar can be checked right after the
    // click.
    QObject::connect(ui::MessageBarHost::of(page), &ui::MessageBarHost::barShown, page,
                     [&bars](const QString& text) { bars << text; });
    click(page->findChild<QToolButton*>("headerPlayButton"));
    // The bar appears during the click, before any player page exists.
    EXPECT_EQ(bars, QStringList{"Loading video..."});
    ASSERT_TRUE(waitUntil([&] { return player() != nullptr; }));
    EXPECT_EQ(player()->videoUrl(), course_links::publicUrl("course_videos", "f1c2d3e4-0000-4000-8000-00000000abcd.mp4"));
    // Nothing was uploaded under that name: the player shows its error view.
    ASSERT_TRUE(waitUntil([&] { return player()->state().hasError; }, 30s));
    auto* error = player()->findChild<QLabel*>("errorMessage");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
}

TEST_F(TopicPageTest, ScriptsEventsAndRemotePicturesInALessonStayInert) {
    // A local listener on a free port counts any connection, which would mean the lesson's picture
    // was fetched.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] { ++connections; });
    const QString notes = QStringLiteral(
        "<p onclick=\"steal()\" onmouseover=\"steal()\">Gears turn</p><script>document.write('INJECTED')</script>"
        "<img src=\"http://127.0.0.1:%1/tracker.png\"><a href=\"javascript:steal()\">link</a>")
                              .arg(listener.serverPort());
    // Single quotes are doubled so the notes fit inside the SQL string literal.
    backend().sql(QStringLiteral("update topics set notes = '%1' where id = '%2'").arg(QString(notes).replace("'", "''"), topicId(2)));
    signUp("learner@example.org");

    // The same notes are checked twice: on the topic page and in the course's notes tab.
    TopicDetailScreen* page = open(topic(2), 1);
    auto* lesson = page->findChild<richtext::HtmlView*>("lessonView");
    ASSERT_NE(lesson, nullptr);
    CourseDetailScreen* course = openCourse();
    course->tabs()->setCurrentIndex(1);
    settle();
    click(course->tabPage(1)->findChildren<QPushButton*>("notesRowToggle").at(1));
    settle();
    auto* notesView = course->tabPage(1)->findChild<richtext::HtmlView*>("lessonView");
    ASSERT_NE(notesView, nullptr);
    // 300 ms of events run, giving any fetch or script time to take effect before the checks.
    QTest::qWait(300);
    for (richtext::HtmlView* view : {lesson, notesView}) {
        EXPECT_TRUE(view->toPlainText().contains("Gears turn"));
        EXPECT_FALSE(view->toPlainText().contains("INJECTED"));
        const QString rendered = view->document()->toHtml();
        EXPECT_FALSE(rendered.contains("onclick")) << rendered.toStdString();
        EXPECT_FALSE(rendered.contains("onmouseover"));
        EXPECT_FALSE(rendered.contains("javascript:"));
        EXPECT_FALSE(rendered.contains("tracker.png"));
    }
    EXPECT_EQ(connections, 0) << "the remote picture was never fetched";
}
