// The edit-course screen against the local backend: rows written back as
// stored, kept topic ids (with their quizzes and progress), nothing written
// from a list that did not come from the backend, and the delete.
#include "authoring_fixture.h"

#include <QToolButton>

using namespace authoring_testing;

namespace {

class EditCourse : public AuthoringTest {
protected:
    // Base set-up first, then the two accounts; the learner serves only as the user of the
    // progress row below.
    void SetUp() override {
        AuthoringTest::SetUp();
        learner = signUp("learner@example.org");
        me = signUpCreator();
        // Stored the way older rows and the uploads leave them: no image,
        // notes with an escaped character, a bare video name, object paths.
        courseId = addCourse(kCustom, "Sensors", me, "intro/clip.mp4", "");
        // The arguments fill %1 to %6 in order, course, Light, Sound, Touch, creator, learner, so
        // the quiz and the completed progress both hang on Sound ('%3'), the topic the reorder
        // test renames.
        backend().sql(QStringLiteral(
            "insert into topics (id, course_id, title, notes, video_url, pdf_urls, order_index, duration_minutes, created_by) values"
            " ('%2', '%1', 'Light', '<p>bright &lt; dark</p>', 'abc.mp4', '{lessons/light.pdf}', 0, 20, '%5'),"
            " ('%3', '%1', 'Sound', null, null, '{}', 1, null, '%5'),"
            " ('%4', '%1', 'Touch', '<p><code>a &amp; b</code><br/></p>', 'https://videos.example/t.mp4',"
            "  '{lessons/a.pdf,https://x.example/b.pdf}', 2, 5, '%5');"
            "insert into quizzes (topic_id, questions) values ('%3', '[{\"q\": 1}]');"
            "insert into user_topic_progress (user_id, topic_id, course_id, completed) values ('%6', '%3', '%1', true);")
                          .arg(courseId, kLight, kSound, kTouch, me, learner));
    }
    // The course record is read from the catalogue once and cached; later calls reuse it even when
    // the backend can no longer be read, and result is reset so each opened screen starts without
    // an outcome.
    EditCourseScreen* openScreen() {
        if (course.id.isEmpty()) {
            for (const CourseModel& c : runTask(service.getCourses()))
                if (c.id == courseId) course = c;
        }
        EXPECT_EQ(course.id, courseId);
        result = QVariant();
        screen = push(new EditCourseScreen(course), &result);
        return screen;
    }
    // Topics are ordered by order_index so two snapshots of the same rows compare equal as
    // strings.
    QString snapshot() {
        return rowsJson(QStringLiteral("select id, title, description, image_url, video_url, created_by from courses")) +
               rowsJson(QStringLiteral("select id, course_id, title, notes, video_url, pdf_urls, order_index, duration_minutes,"
                                       " created_by from topics order by order_index"));
    }
    // Waits for the button to be enabled, then for the screen's result; on a timeout the collected
    // bars explain why, and a finished update must report true.
    void pressUpdate() {
        ASSERT_TRUE(waitUntil([&] { return screen->updateButton()->isEnabled(); }));
        click(screen->updateButton());
        ASSERT_TRUE(waitUntil([&] { return result.isValid(); })) << bars.join(" | ").toStdString();
        EXPECT_EQ(result, QVariant(true));
    }

    // Fixed topic ids, so the tests can follow each topic by id through edits.
    const QString kLight = QStringLiteral("bbbbbbbb-0000-0000-0000-000000000001");
    const QString kSound = QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002");
    const QString kTouch = QStringLiteral("bbbbbbbb-0000-0000-0000-000000000003");
    QString me, learner, courseId;
    CourseModel course;
    EditCourseScreen* screen = nullptr;
    QVariant result;
};

} // namespace

TEST_F(EditCourse, UpdatingWithoutChangesLeavesEveryRowAsStored) {
    const QString before = snapshot();
    // Two rounds: the second opens again on the rows the first update wrote, so an update must not
    // alter anything even when repeated.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        openScreen();
        ASSERT_TRUE(waitUntil([&] { return screen->topicsLoaded(); }));
        screen->tabs()->setCurrentIndex(1);
        settle();
        TopicListEditor* list = screen->topicList();
        EXPECT_EQ(list->countText(), "3 Topics");
        QStringList chips;
        // Card 2 is Touch: video, two PDFs (one object path, one address) and 5 minutes; card 0 is
        // Light, whose single PDF reads 1 PDF.
        for (QLabel* chip : list->card(2)->findChildren<QLabel*>("chipText")) chips << chip->text();
        EXPECT_EQ(chips, (QStringList{"Video", "2 PDFs", "5 min"}));
        chips.clear();
        for (QLabel* chip : list->card(0)->findChildren<QLabel*>("chipText")) chips << chip->text();
        EXPECT_EQ(chips, (QStringList{"Video", "1 PDF", "20 min"}));
        pressUpdate();
        EXPECT_TRUE(waitForBar("Course updated successfully!"));
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(EditCourse, ReorderAddAndRemoveKeepTheKeptTopicsWithTheirQuizAndProgress) {
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->topicsLoaded(); }));
    screen->tabs()->setCurrentIndex(1);
    settle();
    TopicListEditor* list = screen->topicList();
    // Remove "Light" (confirmed), move "Touch" to the top, add a topic, edit "Sound".
    click(list->card(0)->findChild<QToolButton*>("deleteTopicButton"));
    ASSERT_TRUE(pressInDialog("Delete"));
    ASSERT_EQ(titles(list), (QStringList{"Sound", "Touch"}));
    // Drags the card at index 1 (Touch) so the order becomes Touch, Sound.
    dragCard(list->list(), 1, 1);
    ASSERT_EQ(titles(list), (QStringList{"Touch", "Sound"}));
    click(list->addTopicButton());
    writeTopic("Smell", "Noses", "", "nose.mp4");
    // After the drag card 1 is Sound; it is renamed Hearing but keeps its id.
    click(list->card(1)->findChild<QToolButton*>("editTopicButton"));
    TopicEditDialog* dialog = editor();
    ASSERT_NE(dialog, nullptr);
    dialog->titleField()->setText("Hearing");
    dialog->editor()->textEdit()->setPlainText("Ears");
    click(dialog->saveButton());
    ASSERT_TRUE(editorClosed());
    takeBars();
    screen->titleField()->setText("Senses");
    screen->videoUrlField()->setText("");
    pressUpdate();

    EXPECT_EQ(backend().sql("select title || '|' || coalesce(video_url, 'null') || '|' || image_url from courses"), "Senses|null|")
        << "an emptied address clears the video; the empty image stays empty";
    // Expected order Touch:0, Hearing:1, Smell:2: kept topics keep the creator in created_by,
    // while the topic added in the dialog is stored with none.
    EXPECT_EQ(backend().sql(QStringLiteral("select string_agg(title || ':' || order_index || ':' || coalesce(created_by::text, 'none'),"
                                           " ',' order by order_index) from topics where course_id = '%1'").arg(courseId)),
              QStringLiteral("Touch:0:%1,Hearing:1:%1,Smell:2:none").arg(me));
    // Of the three seeded ids only Touch and Sound remain, in the new order; Light's id is gone
    // and no kept topic got a new id.
    EXPECT_EQ(backend().sql(QStringLiteral("select string_agg(id::text, ',' order by order_index) from topics where id in ('%1', '%2', '%3')")
                                .arg(kLight, kSound, kTouch)),
              kTouch + "," + kSound);
    EXPECT_EQ(backend().sql(QStringLiteral("select notes || '|' || coalesce(video_url, '-') from topics where id = '%1'").arg(kTouch)),
              "<p><code>a &amp; b</code><br/></p>|https://videos.example/t.mp4") << "untouched as stored";
    EXPECT_EQ(backend().sql("select video_url from topics where title = 'Smell'"), "nose.mp4");
    // Sound's quiz and progress rows are still found by its old id after the rename.
    EXPECT_EQ(count("quizzes", QStringLiteral("topic_id = '%1'").arg(kSound)), 1);
    EXPECT_EQ(count("user_topic_progress", QStringLiteral("topic_id = '%1'").arg(kSound)), 1);
}

TEST_F(EditCourse, NothingIsWrittenWhenTheTopicsDidNotComeFromTheBackend) {
    const QString before = snapshot();
    openScreen();  // the catalogue's record of the course, read while online
    window->pop();
    settle();
    // Each case breaks the topics read one way and mends it afterwards.
    const struct {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> mend;
    } cases[] = {
        {"offline", [&] { goOffline(); }, [&] { goOnline(); }},
        {"the topics read fails", [] { backend().sql("revoke select on public.topics from anon, authenticated"); },
         [] { backend().sql("grant select on public.topics to anon, authenticated"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        // openScreen reuses the record cached before the break, so only the topics read fails.
        openScreen();
        ASSERT_TRUE(waitUntil([&] { return std::any_of(bars.begin(), bars.end(), [](const QString& b) {
            return b.startsWith("Failed to load topics: ");
        }); }));
        takeBars();
        settle();
        EXPECT_FALSE(screen->topicsLoaded());
        // Topics not loaded and the update button disabled; the click on it below then changes
        // nothing.
        EXPECT_FALSE(screen->updateButton()->isEnabled());
        screen->titleField()->setText("Changed");
        click(screen->updateButton());
        settle();
        // Mended before the snapshot, so the comparison and the next case run against a working
        // backend.
        c.mend();
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(result.isValid());
        window->pop();
        settle();
    }
}

TEST_F(EditCourse, DeleteAsksFirstThenRemovesTheCourseWithEverythingBelowIt) {
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return screen->topicsLoaded(); }));
    // Cancel in the confirmation leaves the course and its three topics, and the screen gives no
    // result.
    click(screen->deleteButton());
    ASSERT_TRUE(pressInDialog("Cancel"));
    settle();
    EXPECT_EQ(count("courses"), 1);
    EXPECT_EQ(count("topics"), 3);
    EXPECT_FALSE(result.isValid());

    click(screen->deleteButton());
    ASSERT_TRUE(pressInDialog("Delete"));
    // After Delete the course goes together with its topics, quizzes, progress and course progress
    // rows.
    ASSERT_TRUE(waitUntil([&] { return result.isValid(); }));
    EXPECT_TRUE(waitForBar("Course deleted successfully!"));
    EXPECT_EQ(count("courses"), 0);
    EXPECT_EQ(count("topics"), 0);
    EXPECT_EQ(count("quizzes"), 0);
    EXPECT_EQ(count("user_topic_progress"), 0);
    EXPECT_EQ(count("course_progress"), 0);
}

TEST_F(EditCourse, DeletingACourseThatIsGoneOrRefusedReportsFailure) {
    struct Case {
        const char* name;
        QString before;  // what happens to the row while the page is open
    };
    const QList<Case> cases = {
        {"refused by the row rules", QStringLiteral("create policy test_no_delete on courses as restrictive for delete using (id <> '%1')")},
        {"already deleted", QStringLiteral("delete from courses where id = '%1'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openScreen();
        ASSERT_TRUE(waitUntil([&] { return screen->topicsLoaded(); }));
        backend().sql(c.before.arg(courseId));
        // Counted after the change: 1 when the policy blocks, 0 when the row is already gone, and
        // the failed delete must leave that count.
        const int stored = count("courses");
        click(screen->deleteButton());
        ASSERT_TRUE(pressInDialog("Delete"));
        const bool failed = waitUntil([&] { return bars.join("|").contains("Failed to delete course: "); });
        // The policy is dropped before the checks, so a failing expectation does not carry it into
        // the next case; if exists makes this harmless for the already-deleted case.
        backend().sql("drop policy if exists test_no_delete on courses");
        EXPECT_TRUE(failed) << bars.join(" | ").toStdString();
        EXPECT_FALSE(bars.contains("Course deleted successfully!"));
        EXPECT_FALSE(result.isValid()) << "the page stays open";
        EXPECT_EQ(count("courses"), stored);
        // Cleared so the next case's wait cannot match this case's failure bar.
        bars.clear();
        (void)window->popPage(screen);
        settle();
    }
}
