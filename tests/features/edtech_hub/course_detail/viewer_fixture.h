/*
 * Seeds one course with five topics, all owned by a creator who signs up in SetUp, and opens a
 * navigator window whose root is an empty page. Tests then open the course as a sheet, pick topic
 * cards and read the topic page, visible texts and the message bar through the helpers. Learners
 * are not created here, so each test signs up its own. SetUp must run before any helper, because
 * they all use `nav` and the seeded ids. TearDown clears the message bars and drains deferred
 * deletes before the backend fixture is torn down.
 */
#pragma once
// The course and topic viewers in a window with a navigator, against the
// local backend: a course with five topics made by its creator, learners
// signed up on demand, and what a user sees and clicks.

#include "core/widgets/widget_test_helpers.h"
#include "features/edtech_hub/course_detail/course_detail_screen.h"
#include "features/edtech_hub/course_detail/topic_detail_screen.h"
#include "features/edtech_hub/services/edtech_fixture.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/collapsing_header_view.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/tab_strip.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace viewer_testing {

using namespace edtech_testing;
using testing_support::click;
using testing_support::settle;
using testing_support::waitUntil;

inline const QString kCourse = QStringLiteral("cccccccc-0000-0000-0000-0000000000d1");
// The number is zero-padded to two digits: topicId(3) ends in "...000003" and topicId(12) ends in
// "...000012".
inline QString topicId(int i) { return QStringLiteral("eeeeeeee-0000-0000-0000-0000000000%1").arg(i, 2, 10, QLatin1Char('0')); }

// Every visible label's text below `root`.
inline QStringList texts(const QWidget* root) {
    QStringList out;
    // Labels are listed before buttons, each in findChildren order, and empty texts are skipped.
    // Visibility is judged against the window, so a hidden ancestor also hides the widget.
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty()) out << label->text();
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisibleTo(root->window()) && !button->text().isEmpty()) out << button->text();
    return out;
}
// Matches one whole text exactly, not a substring.
inline bool shows(const QWidget* root, const QString& text) { return texts(root).contains(text); }

class ViewerTest : public EdtechBackendTest {
protected:
    void SetUp() override {
        EdtechBackendTest::SetUp();
        creatorId = signUp(QStringLiteral("creator@example.org"));
        backend().sql(QStringLiteral("insert into competition_frameworks (id, name, code) values "
                                     "('aaaaaaaa-0000-0000-0000-0000000000d1', 'Custom Curriculum', 'CUSTOM');"
                                     "insert into courses (id, title, description, image_url, framework_id, created_by) values "
                                     "('%1', 'Motors and Gears', 'How machines move.', '', 'aaaaaaaa-0000-0000-0000-0000000000d1', '%2')")
                          .arg(kCourse, creatorId));
        // A zero entry becomes SQL null, so topic 3 has no duration and the others take 30, 45, 20
        // and 10 minutes.
        const int minutes[] = {30, 45, 0, 20, 10};
        // Each .arg fills the lowest remaining placeholder, and fills every copy of it, so both %3
        // become i. order_index i-1 puts the topics at 0..4.
        for (int i = 1; i <= 5; ++i)
            backend().sql(QStringLiteral("insert into topics (id, course_id, title, notes, order_index, duration_minutes, created_by) "
                                         "values ('%1', '%2', 'Topic %3', '<h2>Part %3</h2><p>Notes %3</p>', %4, %5, '%6')")
                              .arg(topicId(i), kCourse)
                              .arg(i)
                              .arg(i - 1)
                              .arg(minutes[i - 1] ? QString::number(minutes[i - 1]) : QStringLiteral("null"), creatorId));
        nav = std::make_unique<ui::Navigator>();
        nav->resize(1000, 900);
        // The empty root page gives openCourse a current page to put the sheet on.
        nav->setRootBuilder([] { return new QWidget; });
        nav->show();
        settle();
    }
    void TearDown() override {
        // Bars are cleared while the navigator still exists. Posted deferred deletes are then run
        // so no deleteLater'd widget outlives the backend.
        if (auto* host = ui::MessageBarHost::of(nav.get())) host->clear();
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EdtechBackendTest::TearDown();
    }

    // Fetches every course through the service and picks kCourse. If it is missing, this records a
    // non-fatal failure and returns a default model.
    CourseModel course() {
        const auto courses = runTask(service.getCourses());
        for (const CourseModel& c : courses)
            if (c.id == kCourse) return c;
        ADD_FAILURE() << "no course";
        return {};
    }

    // Opens the course as the framework grid does: in a full-height sheet.
    CourseDetailScreen* openCourse() {
        // The sheet's task runs detached. The loop polls until a CourseDetailScreen exists under
        // the current page and has stopped loading. On timeout the expectation fails and the
        // result may be null.
        base::startDetached(CourseDetailScreen::showAsSheet(nav->currentPage(), course()));
        CourseDetailScreen* screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = nav->currentPage() ? nav->currentPage()->findChild<CourseDetailScreen*>() : nullptr;
            return screen && !screen->isLoading();
        }));
        settle();
        return screen;
    }
    // Null whenever the top page is not a topic page, for example after it was popped.
    TopicDetailScreen* topicPage() const { return qobject_cast<TopicDetailScreen*>(nav->currentPage()); }
    QList<QWidget*> cards(CourseDetailScreen* screen) const {
        QList<QWidget*> out;
        // Only "topicCard" widgets on the first tab that carry a topicId property and are visible
        // are kept, in findChildren order.
        for (QWidget* w : screen->tabPage(0)->findChildren<QWidget*>("topicCard"))
            if (!w->property("topicId").isNull() && w->isVisibleTo(screen)) out << w;
        return out;
    }
    // Assumes the navigator has a message bar host.
    QString barText() const { return ui::MessageBarHost::of(nav.get())->currentText(); }

    QString creatorId;
    std::unique_ptr<ui::Navigator> nav;
};

} // namespace viewer_testing
