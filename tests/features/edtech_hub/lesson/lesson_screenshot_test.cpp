// The editor with its toolbar and a rendered lesson on a real X display.
// Set TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "features/edtech_hub/lesson/lesson_rich_text.h"
#include "platform/base/console.h"
#include "platform/richtext/rich_text_editor.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

using testing_support::saveScreenshot;

namespace {

// Delta JSON where line formats (header, list kind, indent, code-block) sit on the "\n" ending
// each line. Inline formats (bold, italic, underline, code, sub- and superscript) sit on the text
// runs, and each appears at least once so the editor shot shows it.
const char* const kLesson = R"json([
  {"insert":"Building a line follower"},{"insert":"\n","attributes":{"header":1}},
  {"insert":"A line follower reads the floor with two "},{"insert":"light sensors","attributes":{"bold":true}},
  {"insert":" and steers towards the darker one. Water is H"},{"insert":"2","attributes":{"script":"sub"}},
  {"insert":"O; area grows with r"},{"insert":"2","attributes":{"script":"super"}},{"insert":".\n"},
  {"insert":"What you need"},{"insert":"\n","attributes":{"header":2}},
  {"insert":"A robot base with two motors"},{"insert":"\n","attributes":{"list":"bullet"}},
  {"insert":"Left and right wheels"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},
  {"insert":"Two light sensors"},{"insert":"\n","attributes":{"list":"bullet"}},
  {"insert":"Steps"},{"insert":"\n","attributes":{"header":2}},
  {"insert":"Calibrate the sensors on "},{"insert":"white","attributes":{"italic":true}},{"insert":" and "},
  {"insert":"black","attributes":{"underline":true}},{"insert":"\n","attributes":{"list":"ordered"}},
  {"insert":"Set the motor speed with "},{"insert":"setSpeed(40)","attributes":{"code":true}},
  {"insert":"\n","attributes":{"list":"ordered"}},
  {"insert":"Sensors calibrated"},{"insert":"\n","attributes":{"list":"checked"}},
  {"insert":"Robot follows the track"},{"insert":"\n","attributes":{"list":"unchecked"}},
  {"insert":"while (true) {"},{"insert":"\n","attributes":{"code-block":true}},
  {"insert":"  steer(left() - right());"},{"insert":"\n","attributes":{"code-block":true}},
  {"insert":"}"},{"insert":"\n","attributes":{"code-block":true}},
  {"insert":"Tip: keep the sensors 1 cm above the floor."},{"insert":"\n","attributes":{"indent":1}}
])json";

// Besides the styled tags, the HTML holds a script and an image on a reserved .invalid host that
// no lookup can reach; the shot records how the lesson view renders both.
const char* const kLearnerHtml =
    "<h1>Sensors compared</h1><p>Pick the sensor that fits the <strong>challenge</strong>.</p>"
    "<blockquote>Measure twice, code once.</blockquote>"
    "<table><thead><tr><th>Sensor</th><th>Range</th><th>Use</th></tr></thead>"
    "<tbody><tr><td>Light</td><td>1-2 cm</td><td>Line following</td></tr>"
    "<tr><td>Ultrasonic</td><td>3-250 cm</td><td>Obstacles</td></tr></tbody></table>"
    "<pre>if (distance() &lt; 10) stop();</pre><p>Then try <code>turn(90)</code>.</p>"
    "<script>alert('never runs')</script><img src=\"http://example.invalid/x.png\">";

} // namespace

TEST(LessonScreens, EditorAndRenderedLessonOnScreen) {
    // Set before any widget is built, so every widget in the shots uses the same 14 px font.
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    // The capture lives for the whole test, so console output from the calls below goes into it.
    base::ConsoleCapture quiet;

    richtext::RichTextEditor editor;
    editor.setDocument(richtext::Delta::fromJson(QJsonDocument::fromJson(kLesson).array()));
    editor.resize(760, 620);
    editor.show();
    // The shot waits for the window to be exposed; without a display the assert ends the test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.textEdit()->moveCursor(QTextCursor::Start);
    EXPECT_TRUE(editor.toolbar()->isVisible());
    saveScreenshot(&editor, QStringLiteral("richtext-editor.png"));

    QScrollArea preview;
    preview.setWidgetResizable(true);
    // The scroll area takes ownership of the preview, and because the widget is resizable it is
    // stretched to the area's width.
    preview.setWidget(LessonRichText::_buildHtmlPreview(editor));
    preview.resize(760, 720);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    saveScreenshot(&preview, QStringLiteral("richtext-preview.png"));

    QScrollArea learner;
    learner.setWidgetResizable(true);
    // Owned by the scroll area once set; auto-fill with a black-on-white palette paints a white
    // page behind the lesson view.
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(Qt::black, Qt::white));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(LessonRichText::buildLessonView(QString::fromUtf8(kLearnerHtml)));
    // Keeps the lesson view at the top when it is shorter than the area.
    layout->addStretch();
    learner.setWidget(page);
    learner.resize(640, 620);
    learner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&learner));
    saveScreenshot(&learner, QStringLiteral("richtext-lesson.png"));

    QWidget empty;
    auto* emptyLayout = new QVBoxLayout(&empty);
    // A Delta holding only a newline is the smallest document, so this shot shows the preview of
    // an empty lesson.
    emptyLayout->addWidget(LessonRichText::_buildHtmlPreview(richtext::Delta().insert("\n")));
    empty.resize(480, 300);
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    saveScreenshot(&empty, QStringLiteral("richtext-empty.png"));
}
