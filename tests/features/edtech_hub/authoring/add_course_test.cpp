// The add-course screen: its checks in order, the framework's categories,
// and the one-transaction create against the local backend.
#include "authoring_fixture.h"

#include "features/edtech_hub/authoring/course_writes.h"

#include <QComboBox>
#include <QImage>
#include <QCoroTimer>

using namespace authoring_testing;

namespace {

// Each test signs up a creator and keeps the user id in `me`. Screens are pushed above a root
// page, and `result` stays an invalid QVariant until the screen closes with a value.
class AddCourse : public AuthoringTest {
protected:
    void SetUp() override {
        AuthoringTest::SetUp();
        me = signUpCreator();
    }
    void TearDown() override {
        // This restores the read grant on fll_divisions that one test revokes.
        backend().sql("grant select on public.fll_divisions to anon, authenticated");
        AuthoringTest::TearDown();
    }
    // The wait covers both the loaded flag and at least one built "frameworkCard", because
    // selectFramework and the framework checks act on those cards. A timeout is recorded as a
    // failure without ending the test.
    AddCourseScreen* openScreen() {
        screen = push(new AddCourseScreen, &result);
        EXPECT_TRUE(waitUntil([&] { return screen->frameworksLoaded() && screen->frameworkPage()->findChild<QWidget*>("frameworkCard"); }));
        settle();
        return screen;
    }
    // picture writes a solid 400×300 PNG into the test's folder and returns its path for the
    // picker to hand over.
    QString picture() {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = dir.filePath("thumb.png");
        image.save(path);
        return path;
    }
    // There are two waits because the button text changes when the upload finishes, but the create
    // button stays disabled while any upload is running, as TheButtonWaitsForEveryUploadToEnd
    // shows.
    void uploadImage() {
        pickReturns({picture()});
        click(screen->imageButton());
        ASSERT_TRUE(waitUntil([&] { return screen->imageButton()->text() == "Change Image"; }));
        ASSERT_TRUE(waitUntil([&] { return screen->createButton()->isEnabled(); }));
    }
    // Settling after the click lets validation messages, bars and tab changes land before the
    // caller asserts on them.
    void press() {
        click(screen->createButton());
        settle();
    }
    // Category dropdowns appear only after a framework is chosen, so the lookup is retried. The
    // entry is then picked by its item data; findData gives -1 when `id` is missing, which clears
    // the selection.
    void choose(const QString& label, const QString& id) {
        QComboBox* combo = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (combo = screen->categoryDropdown(label)) != nullptr; })) << label.toStdString();
        combo->setCurrentIndex(combo->findData(id));
    }
    // The minimum that passes every check: a framework without categories,
    // a title, a description, a picture and one topic.
    void fillMinimum() {
        screen->selectFramework(kOwn);
        screen->titleField()->setText("Solar cars");
        screen->descriptionField()->setText("Build one");
        uploadImage();
        screen->topicList()->setTopics({TopicData("Panels", "<p>Sun</p>", std::nullopt, {}, std::nullopt)});
    }

    QString me;
    AddCourseScreen* screen = nullptr;
    QVariant result;
};

} // namespace

// The first press with an empty form shows only field errors, on the Framework tab. After that,
// each step fixes the previous failure and expects exactly one bar and the tab that holds the next
// failing check.
TEST_F(AddCourse, ChecksRunInOrderWithTheirMessagesAndTabs) {
    // The FLL divisions cannot be read: their dropdown keeps its spinner.
    backend().sql("revoke select on public.fll_divisions from anon, authenticated");
    openScreen();
    screen->tabs()->setCurrentIndex(2);
    press();
    EXPECT_EQ(screen->currentTab(), 0) << "a failed form shows the Framework tab";
    EXPECT_TRUE(takeBars().isEmpty()) << "the fields show their own messages";
    EXPECT_EQ(screen->titleField()->errorText(), "Title is required");
    EXPECT_EQ(screen->descriptionField()->errorText(), "Description is required");

    screen->titleField()->setText("   ");  // blanks pass
    screen->descriptionField()->setText("About robots");
    const struct {
        std::function<void()> before;
        const char* bar;
        int tab;
    } steps[] = {
        {[] {}, "Please select a framework", 0},
        {[&] { screen->selectFramework(kFll); }, "Please select an FLL division", 0},
        {[&] { screen->selectFramework(kOwn); }, "Please select a course image", 1},
        {[&] { uploadImage(); }, "Please add at least one topic", 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.bar);
        step.before();
        // Each press starts from a tab other than the expected one, so the switch to the failing
        // section can be seen.
        screen->tabs()->setCurrentIndex(step.tab == 0 ? 2 : 0);
        press();
        EXPECT_EQ(takeBars(), QStringList{step.bar});
        EXPECT_EQ(screen->currentTab(), step.tab);
    }
    // No failed press may have written a course.
    EXPECT_EQ(count("courses"), 0);
}

// Selecting a framework, including the card that is already selected, clears every category chosen
// before.
TEST_F(AddCourse, ChoosingAFrameworkClearsEveryCategory) {
    openScreen();
    screen->selectFramework(kWro);
    settle();
    EXPECT_TRUE(showsText(screen->frameworkPage(), "WRO Categories"));
    choose("Age Category *", kWroAge);
    choose("Competition Category *", kWroCompetition);
    EXPECT_EQ(screen->categories().wroAge, kWroAge);
    EXPECT_EQ(screen->categories().wroCompetition, kWroCompetition);

    screen->selectFramework(kFll);
    settle();
    EXPECT_TRUE(showsText(screen->frameworkPage(), "FLL Division"));
    EXPECT_FALSE(screen->categories().wroAge);
    EXPECT_FALSE(screen->categories().wroCompetition);
    choose("Division *", kDivision);
    screen->selectFramework(kFll);  // the selected card again
    EXPECT_FALSE(screen->categories().fllDivision);

    // Back on WRO both dropdowns are empty again and must be chosen anew.
    screen->selectFramework(kWro);
    settle();
    screen->titleField()->setText("Robots");
    screen->descriptionField()->setText("Missions");
    press();
    EXPECT_EQ(screen->currentTab(), 0);
    QStringList errors;
    for (QLabel* label : screen->frameworkPage()->findChildren<QLabel*>("fieldError"))
        if (label->isVisibleTo(screen->frameworkPage())) errors << label->text();
    // Only visible "fieldError" labels count, and both WRO messages must appear, age category
    // first.
    EXPECT_EQ(errors, (QStringList{"Please select an age category", "Please select a competition category"}));
    screen->selectFramework(kOwn);
    settle();
    EXPECT_EQ(screen->frameworkPage()->findChild<QWidget*>("categorySection"), nullptr) << "other codes have no categories";
}

// The course uses the custom framework with both of its categories and three topics, each 10
// minutes long. The topics are then reordered by a drag before the course is created.
TEST_F(AddCourse, CreatesTheCourseWithItsSixteenKeysAndTheTopicsInListOrder) {
    openScreen();
    screen->selectFramework(kCustom);
    settle();
    choose("Age Category *", kAge);
    choose("Complexity Level *", kLevel);
    screen->titleField()->setText("Gears & levers");
    screen->descriptionField()->setText("Simple machines");
    uploadImage();
    screen->videoUrlField()->setText("https://videos.example/intro.mp4");
    TopicListEditor* list = screen->topicList();
    EXPECT_EQ(list->countText(), "0 Topics");
    EXPECT_NE(list->findChild<QWidget*>("emptyTopicsState"), nullptr);
    for (const char* title : {"First", "Second", "Third"}) {
        click(list->addTopicButton());
        writeTopic(title, QStringLiteral("About %1").arg(title), "10");
        takeBars();
        if (QString(title) == "First") {
            EXPECT_EQ(list->countText(), "1 Topics");
        }
    }
    screen->tabs()->setCurrentIndex(2);
    settle();
    // The first of three dragged below the last: second, third, first.
    const int below = list->list()->row(2)->mapTo(list->list(), QPoint(0, 0)).y() + list->list()->row(2)->height() + 4;
    dragCard(list->list(), 0, below);
    ASSERT_EQ(titles(list), (QStringList{"Second", "Third", "First"}));

    // The id is read before the press, because the stored row must carry the id the screen drew.
    const QString courseId = screen->courseId();
    press();
    ASSERT_TRUE(waitUntil([&] { return result.isValid(); }));
    EXPECT_EQ(result, QVariant(true));
    EXPECT_TRUE(waitForBar("Course created successfully!"));
    ASSERT_EQ(count("courses"), 1);
    // "dated" comes back as a boolean so the test can check that created_at was filled without
    // depending on its value.
    const QJsonObject row = QJsonDocument::fromJson(backend().sql(
        "select row_to_json(c)::text from (select id, title, description, image_url, video_url, created_by, framework_id,"
        " custom_age_category_id, custom_complexity_level_id, wro_age_category_id, wro_competition_category_id,"
        " fll_division_id, target_age_min, target_age_max, estimated_duration_hours, difficulty_level,"
        " created_at is not null as dated from courses) c").toUtf8()).object();
    EXPECT_EQ(row["id"].toString(), courseId) << "the id the screen drew";
    EXPECT_EQ(row["title"].toString(), "Gears & levers");
    EXPECT_EQ(row["description"].toString(), "Simple machines");
    EXPECT_TRUE(row["image_url"].toString().startsWith(backend().url() + "/storage/v1/object/public/course_images/"));
    EXPECT_EQ(row["video_url"].toString(), "https://videos.example/intro.mp4");
    EXPECT_EQ(row["created_by"].toString(), me);
    EXPECT_EQ(row["framework_id"].toString(), kCustom);
    EXPECT_EQ(row["custom_age_category_id"].toString(), kAge);
    EXPECT_EQ(row["custom_complexity_level_id"].toString(), kLevel);
    // Columns this form never fills must be stored as null.
    for (const char* key : {"wro_age_category_id", "wro_competition_category_id", "fll_division_id", "target_age_min",
                            "target_age_max", "estimated_duration_hours", "difficulty_level"})
        EXPECT_TRUE(row[key].isNull()) << key;
    EXPECT_TRUE(row["dated"].toBool());
    // order_index follows the list order from 0, so the dragged-down "First" gets 2. Every topic
    // must keep its 10 minutes and its creator.
    EXPECT_EQ(backend().sql(QStringLiteral("select string_agg(title || ':' || order_index || ':' || duration_minutes || ':' ||"
                                           " (created_by = '%1'), ',' order by order_index) from topics where course_id = '%2'")
                                .arg(me, row["id"].toString())),
              "Second:0:10:true,Third:1:10:true,First:2:10:true");
}

TEST_F(AddCourse, CourseVideoIsTheUploadElseTheTypedTextElseNull) {
    const QString clip = sizedFile("intro.mp4", 4096);
    const struct {
        const char* what;
        bool upload;
        QString typed;
        std::optional<QString> expected;
    } cases[] = {
        {"upload wins over typed text", true, "https://videos.example/typed.mp4", QStringLiteral("<upload>")},
        {"typed text", false, "https://videos.example/typed.mp4", QStringLiteral("https://videos.example/typed.mp4")},
        {"blanks, as typed", false, "   ", QStringLiteral("   ")},
        {"nothing", false, "", std::nullopt},
    };
    // Each case clears the courses, resets `result` and opens a fresh screen, so the stored value
    // belongs to this case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backend().sql("delete from courses");
        result = QVariant();
        openScreen();
        fillMinimum();
        if (c.upload) {
            pickReturns({clip});
            click(screen->videoButton());
            ASSERT_TRUE(waitUntil([&] { return screen->videoButton()->text() == "Change Video"; }));
            ASSERT_TRUE(waitUntil([&] { return screen->createButton()->isEnabled(); }));
        }
        screen->videoUrlField()->setText(c.typed);
        press();
        ASSERT_TRUE(waitUntil([&] { return result.isValid(); })) << takeBars().join(" | ").toStdString();
        // coalesce turns null into "<null>", so a missing URL compares as text against value_or.
        const QString stored = backend().sql("select coalesce(video_url, '<null>') from courses");
        if (c.expected == QStringLiteral("<upload>")) {
            // An upload stores only the object's name (an .mp4 name with no slash), and exactly
            // one object with that name must exist in the course_videos bucket.
            EXPECT_TRUE(stored.endsWith(".mp4") && !stored.contains('/')) << stored.toStdString();
            EXPECT_EQ(count("storage.objects", QStringLiteral("bucket_id = 'course_videos' and name = '%1'").arg(stored)), 1);
        } else {
            EXPECT_EQ(stored, c.expected.value_or("<null>"));
        }
        // Bars are cleared so the next case starts without them.
        takeBars();
    }
}

// The too-long duration makes the whole create fail. No course and no topics remain, and the
// screen keeps its title and both topics (Panels from fillMinimum plus the new one) for a retry.
TEST_F(AddCourse, ARefusedTopicLeavesNoCourseAndTheNextPressMakesExactlyOne) {
    openScreen();
    fillMinimum();
    TopicListEditor* list = screen->topicList();
    click(list->addTopicButton());
    writeTopic("Too long", "Forever", "3000000000");  // beyond the column's range
    takeBars();
    press();
    ASSERT_TRUE(waitUntil([&] { return std::any_of(bars.begin(), bars.end(), [](const QString& b) {
        return b.startsWith("Failed to create course: ");
    }); })) << bars.join(" | ").toStdString();
    takeBars();
    EXPECT_EQ(count("courses"), 0);
    EXPECT_EQ(count("topics"), 0);
    EXPECT_FALSE(result.isValid()) << "the screen stays open";
    EXPECT_EQ(screen->titleField()->text(), "Solar cars");
    EXPECT_EQ(list->topics().size(), 2);
    // The button must become usable again after the failure.
    ASSERT_TRUE(waitUntil([&] { return screen->createButton()->isEnabled(); }));

    // The author mends the topic and presses again: one course, two topics.
    click(list->card(1)->findChild<QToolButton*>("editTopicButton"));
    TopicEditDialog* dialog = editor();
    ASSERT_NE(dialog, nullptr);
    dialog->durationField()->setText("45");
    click(dialog->saveButton());
    ASSERT_TRUE(editorClosed());
    press();
    ASSERT_TRUE(waitUntil([&] { return result.isValid(); }));
    EXPECT_EQ(count("courses"), 1);
    // Panels has no duration and shows as "-". The mended topic keeps its place after Panels.
    EXPECT_EQ(backend().sql("select string_agg(title || ':' || coalesce(duration_minutes::text, '-'), ',' order by order_index) from topics"),
              "Panels:-,Too long:45");

    // A repeated call with the same id (a retry after a lost reply) returns
    // the course already made and adds nothing.
    const QString id = backend().sql("select id from courses");
    QJsonObject again;
    again.insert("id", id);
    again.insert("title", "Again");
    again.insert("description", "x");
    again.insert("image_url", "");
    again.insert("created_by", me);
    // The direct call sends the existing id with a different title. The original row comes back
    // and the counts do not change.
    const QJsonObject returned = runTask(CourseWrites().createCourseWithTopics(again, {TopicData("Extra", "", std::nullopt, {}, std::nullopt)}));
    EXPECT_EQ(returned["id"].toString(), id);
    EXPECT_EQ(returned["title"].toString(), "Solar cars");
    EXPECT_EQ(count("courses"), 1);
    EXPECT_EQ(count("topics"), 2);
}

// Each case resets the list to A, B, C. A drop 4 pixels below the third card moves a card to the
// end, and y = 1 moves it to the top.
TEST_F(AddCourse, DraggingACardMovesItsTopic) {
    openScreen();
    screen->tabs()->setCurrentIndex(2);
    TopicListEditor* list = screen->topicList();
    const struct {
        const char* what;
        int from;
        bool toBottom;
        QStringList order;
    } cases[] = {
        {"first to the end", 0, true, {"B", "C", "A"}},
        {"last to the top", 2, false, {"C", "A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->setTopics({TopicData("A", "", std::nullopt, {}, std::nullopt), TopicData("B", "", std::nullopt, {}, std::nullopt),
                         TopicData("C", "", std::nullopt, {}, std::nullopt)});
        settle();
        ui::ReorderableList* rows = list->list();
        const int y = c.toBottom ? rows->row(2)->mapTo(rows, QPoint(0, rows->row(2)->height() + 4)).y() : 1;
        dragCard(rows, c.from, y);
        EXPECT_EQ(titles(list), c.order);
        // After each drag the first card's badge must read "1", so the badges are renumbered by
        // position.
        EXPECT_EQ(list->card(0)->findChild<QLabel*>("positionBadge")->text(), "1");
    }
}

// The notes line shows the lesson as plain words. Tags are dropped, blocks are joined with a
// space, and the entities &amp;, &lt; and &gt; become &, < and >. A lesson with no words shows no
// notes line.
TEST_F(AddCourse, TopicCardsShowTheLessonsWordsNotItsMarkup) {
    openScreen();
    screen->tabs()->setCurrentIndex(2);
    TopicListEditor* list = screen->topicList();
    list->setTopics({TopicData("Gears", "<h2>Ratios</h2><p>Small &amp; large &lt;gears&gt;</p>", std::nullopt, {}, std::nullopt),
                     TopicData("Empty", "<p></p>", std::nullopt, {}, std::nullopt)});
    settle();
    auto* notes = list->card(0)->findChild<QLabel*>("topicNotes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), "Ratios Small & large <gears>");
    EXPECT_EQ(list->card(1)->findChild<QLabel*>("topicNotes"), nullptr) << "a lesson without words shows no line";
}

TEST_F(AddCourse, TheButtonWaitsForEveryUploadToEnd) {
    openScreen();
    // The picture's pick waits until released; the video's answers at once.
    bool release = false;
    const QString clip = sizedFile("intro.mp4", 1024);
    const QString image = picture();
    // The video pick answers at once, while the image pick polls `release` every 10 ms. The two
    // uploads can therefore finish in a set order.
    ui::setPickSource([&release, clip, image](ui::PickKind kind, QWidget*) -> QCoro::Task<QStringList> {
        if (kind == ui::PickKind::video) co_return QStringList{clip};
        while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return QStringList{image};
    });
    click(screen->imageButton());
    click(screen->videoButton());
    ASSERT_TRUE(waitUntil([&] { return screen->videoButton()->text() == "Change Video"; }));
    settle();
    // The video has finished, but the button stays disabled while the image is still pending.
    EXPECT_FALSE(screen->createButton()->isEnabled()) << "the picture is still on its way";
    // Releasing the image lets its upload end, and only then does the button enable.
    release = true;
    ASSERT_TRUE(waitUntil([&] { return screen->createButton()->isEnabled(); }));
    EXPECT_EQ(screen->imageButton()->text(), "Change Image");
}
