// The authoring screens on a real X display with the application theme, wide
// and narrow. Set TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "authoring_fixture.h"

#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"
#include "support/screenshot.h"

using namespace authoring_testing;

namespace {

// Installs the flavour with virtual labs, loads the bundled fonts and applies the flavour's theme
// to the application before AuthoringTest::SetUp runs, so the base set-up and every screen after
// it work under that theme and those fonts.
class AuthoringScreenshots : public AuthoringTest {
protected:
    void SetUp() override {
        testing_support::installFlavour({Feature::virtualLabs});
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        AuthoringTest::SetUp();
    }
};

} // namespace

TEST_F(AuthoringScreenshots, AddEditAndTopicEditorWideAndNarrow) {
    const QString me = signUpCreator();
    const QString course = addCourse(kCustom, "Gears and levers", me, QString(), QString());
    // Two topics for the course: the first has notes, a video, two PDFs and a duration, the second
    // none of these, so the edit screen's topic tab later shows both kinds of card.
    backend().sql(QStringLiteral("insert into topics (course_id, title, notes, video_url, pdf_urls, order_index, duration_minutes) values"
                                 " ('%1', 'What a gear does', '<p>A small gear turning a large one trades speed for force.</p>',"
                                 "  'abc.mp4', '{a.pdf,b.pdf}', 0, 20),"
                                 " ('%1', 'Levers', '<p>Three classes of lever.</p>', null, '{}', 1, null)").arg(course));
    // Each round sizes the window and names its pictures by tag, e.g. the narrow round is 480 by
    // 860 and writes add-narrow-framework.png.
    for (const auto& [width, height, tag] : {std::tuple{1400, 900, "wide"}, std::tuple{480, 860, "narrow"}}) {
        SCOPED_TRACE(tag);
        // Each round opens its own bare window to push the screens onto.
        open<QWidget>([] { return new QWidget; });
        window->resize(width, height);
        settle();
        QVariant result;
        auto* add = push(new AddCourseScreen, &result);
        // The framework is chosen only once the list has loaded; the test stops here if it never
        // does.
        ASSERT_TRUE(waitUntil([&] { return add->frameworksLoaded(); }));
        add->selectFramework(kCustom);
        QTest::qWait(300);
        testing_support::saveScreenshot(window.get(), QStringLiteral("add-%1-framework.png").arg(tag));
        add->tabs()->setCurrentIndex(1);
        add->titleField()->setText("Gears and levers");
        settle();
        testing_support::saveScreenshot(window.get(), QStringLiteral("add-%1-details.png").arg(tag));
        add->tabs()->setCurrentIndex(2);
        settle();
        testing_support::saveScreenshot(window.get(), QStringLiteral("add-%1-content-empty.png").arg(tag));
        // Fills the topic list directly, without the dialog, one topic with a video and a duration
        // and one without.
        add->topicList()->setTopics({TopicData("What a gear does", "<p>A small gear turning a large one.</p>", QStringLiteral("a.mp4"), {}, 20),
                                     TopicData("Levers", "<p>Three classes.</p>", std::nullopt, {}, std::nullopt)});
        settle();
        testing_support::saveScreenshot(window.get(), QStringLiteral("add-%1-content.png").arg(tag));
        click(add->topicList()->addTopicButton());
        TopicEditDialog* dialog = editor();
        ASSERT_NE(dialog, nullptr);
        dialog->titleField()->setText("Gear ratios");
        dialog->durationField()->setText("15");
        dialog->editor()->textEdit()->setPlainText("Count the teeth of both gears.\nDivide the driven by the driver.");
        QTest::qWait(200);
        testing_support::saveScreenshot(window.get(), QStringLiteral("topic-%1-edit.png").arg(tag));
        dialog->tabs()->setCurrentIndex(1);
        QTest::qWait(200);
        testing_support::saveScreenshot(window.get(), QStringLiteral("topic-%1-preview.png").arg(tag));
        // Cancelling leaves the list as it was; the dialog must be gone before the add screen is
        // popped.
        click(dialog->cancelButton());
        ASSERT_TRUE(editorClosed());
        window->pop();
        settle();

        CourseModel model;
        // Finds the seeded course among all courses by id; if it is absent, model stays
        // default-constructed.
        for (const CourseModel& c : runTask(service.getCourses()))
            if (c.id == course) model = c;
        auto* edit = push(new EditCourseScreen(model), &result);
        ASSERT_TRUE(waitUntil([&] { return edit->topicsLoaded(); }));
        QTest::qWait(300);
        testing_support::saveScreenshot(window.get(), QStringLiteral("edit-%1-details.png").arg(tag));
        edit->tabs()->setCurrentIndex(1);
        settle();
        testing_support::saveScreenshot(window.get(), QStringLiteral("edit-%1-topics.png").arg(tag));
        // Pops the edit screen before the next round opens its window.
        window->pop();
        settle();
    }
}
