// The social profile (both tabs and the invitation), the editor, the posts
// viewer and the course analytics on a real X display with the application
// theme, wide and narrow. Set TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "features/social_feed/profile/course_analytics_screen.h"
#include "features/social_feed/profile/edit_profile_screen.h"
#include "features/social_feed/profile/posts_viewer_screen.h"
#include "features/social_feed/profile/social_profile_screen.h"
#include "platform/ui/fonts.h"
#include "profile_fixture.h"
#include "support/screenshot.h"

#include <QDir>
#include <QImage>
#include <QTest>

using namespace profile_testing;
using namespace testing_support;

namespace {

// Adds the bundled fonts and the application theme on top of the base fixture, so the pictures
// look like the running app.
class ProfileScreenshots : public ProfileScreens {
protected:
    void SetUp() override {
        ProfileScreens::SetUp();
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
    }
    // Each page is shot at 1400 and at 480 wide in its own navigator, 1300 high. Files are named
    // "<name>-<width>.png", for example "posts-viewer-480.png".
    void shoot(const std::function<QWidget*()>& make, const QString& name, const std::function<bool(QWidget*)>& ready = {},
               const std::function<void(QWidget*)>& prepare = {}) {
        for (int width : {1400, 480}) {
            ui::Navigator host;
            host.resize(width, 1300);
            host.setRootBuilder([] { return new QWidget; });
            // make() runs once per width, so each host gets its own page.
            QWidget* page = make();
            (void)host.push(page, "/page");
            host.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
            // `ready` is polled before `prepare` so the first load has ended. It is polled again
            // after `prepare`, because switching a tab can start another load.
            if (ready) {
                ASSERT_TRUE(waitUntil([&] { return ready(page); }));
            }
            if (prepare) {
                prepare(page);
                if (ready) {
                    ASSERT_TRUE(waitUntil([&] { return ready(page); }));
                }
            }
            // Pending events are handled and a short wait allows painting before the window is
            // grabbed.
            settle();
            QTest::qWait(80);
            saveScreenshot(&host, QStringLiteral("%1-%2.png").arg(name).arg(width));
        }
    }
};

// Casts without a check, so it is only passed pages built as SocialProfileScreen. A page counts as
// ready when neither the profile nor its current tab is loading.
bool profileReady(QWidget* page) {
    auto* screen = static_cast<SocialProfileScreen*>(page);
    return !screen->isLoading() && !screen->isLoadingTab();
}

} // namespace

// Three states are shot in order, each adding data to the one before: no social profile (the
// invitation), a profile with five posts, and the courses tab with two courses.
TEST_F(ProfileScreenshots, ProfileViews) {
    shoot([] { return new SocialProfileScreen; }, "social-profile-create", profileReady);
    addSocialProfile(memberId, "bio, website, location, profession, category, social_links",
                     "'Robotics mentor. I build line followers with my students.', 'https://amani.example', 'Arusha', "
                     "'STEM teacher', 'Creator', '{\"instagram\": \"amani.builds\", \"twitter\": \"amani_n\", \"linkedin\": \"amani-njeri\"}'");
    // Post i is dated i hours back, so "Post 0" is the newest.
    for (int i = 0; i < 5; ++i)
        sql(QStringLiteral("insert into public.posts (user_id, caption, created_at) values ('%1', 'Post %2', now() - "
                           "interval '%2 hours')")
                .arg(memberId)
                .arg(i));
    shoot([] { return new SocialProfileScreen; }, "social-profile-posts", profileReady);
    addCourse(memberId, "Introduction to Electronics", 3, "40 days");
    addCourse(memberId, "Robot Building Basics", 5, "2 hours");
    // The courses tab is selected in `prepare`, and profileReady then waits for that tab's load.
    shoot([] { return new SocialProfileScreen; }, "social-profile-courses", profileReady,
          [](QWidget* page) { static_cast<SocialProfileScreen*>(page)->selectTab(ProfileTab::courses); });
}

TEST_F(ProfileScreenshots, EditorViewerAndAnalytics) {
    addSocialProfile(memberId, "bio, profession, social_links", "'Robotics mentor.', 'STEM teacher', '{\"instagram\": \"amani\"}'");
    ApiService api;
    // The profile is read through the app's service, so the editor opens with the stored bio,
    // profession and handle.
    const auto profile = runTask(api.fetchUserProfile(memberId));
    shoot([profile] { return new EditProfileScreen(profile, false); }, "edit-profile");

    QList<QJsonObject> posts;
    // Twelve posts dated one day apart, newest first. The viewer opens at the third one.
    for (int i = 0; i < 12; ++i)
        posts << QJsonObject{{"caption", QStringLiteral("Line follower, take %1").arg(i + 1)}, {"likes_count", 12 + i},
                             {"comments_count", i}, {"created_at", QDateTime::currentDateTime().addDays(-i).toString(Qt::ISODate)}};
    shoot([posts] { return new PostsViewerScreen(posts, 2); }, "posts-viewer");

    const QString course = addCourse(memberId, "Robot Building Basics", 5);
    // Fixed analytics figures for the new course, owned by the member.
    sql(QStringLiteral("insert into public.course_analytics (course_id, user_id, total_views, unique_viewers, "
                       "total_watch_time_minutes, avg_completion_rate, total_enrollments, revenue_generated) values "
                       "('%1', '%2', 12450, 3120, 41800, 72.5, 640, 98.40)")
            .arg(course, memberId));
    CourseModel model;
    model.id = course;
    model.title = "Robot Building Basics";
    model.topicsCount = 5;
    // The picture waits until the analytics screen stops loading.
    shoot([model] { return new CourseAnalyticsScreen(model); }, "course-analytics",
          [](QWidget* page) { return !static_cast<CourseAnalyticsScreen*>(page)->isLoading(); });
}
