// The profile page, the donor page and the monitoring page on a real X
// display with the application theme. Set TALLOWYN_SCREENSHOT_DIR to keep
// the pictures.
#include "core/storage/sync_fixture.h"
#include "core/widgets/widget_test_helpers.h"
#include "features/donor_management/donor_management_screen.h"
#include "features/monitoring_evaluation/monitoring_evaluation_screen.h"
#include "features/profile/profile_screen.h"
#include "platform/supabase/storage_client.h"
#include "platform/ui/fonts.h"
#include "support/screenshot.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class ProfileScreenshots : public sync_testing::SyncTest {
protected:
    void SetUp() override {
        // The three features are switched on and the bundled fonts and theme are applied to the
        // application before the base set-up runs, so every screen built in these tests draws with
        // them.
        installFlavour({Feature::donorManagement, Feature::monitoringAndEvaluation, Feature::personalProfile});
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        SyncTest::SetUp();
    }
};

} // namespace

TEST_F(ProfileScreenshots, ViewAndEditModes) {
    // A 96 by 96 solid green picture is saved in the fixture's directory and uploaded to the
    // "avatar" bucket as the user id plus ".png"; upsert lets the upload overwrite a file already
    // stored under that name.
    QImage picture(96, 96, QImage::Format_RGB32);
    picture.fill(QColor(0x43, 0xA0, 0x47));
    const QString file = dir.filePath("me.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    auto bucket = SupabaseManager::instance().client().storage().from("avatar");
    supa::FileOptions options;
    options.upsert = true;
    runTask(bucket.upload(userId + ".png", file, options));
    // The profile row's avatar column holds the bucket's public URL for the uploaded file, so the
    // screen fetches that picture when it loads the profile.
    backend().sql(QStringLiteral("insert into public.profiles (id, full_name, school, role, email, profile_avatar_url, "
                                 "date_of_birth, country, city, skills_interests) values ('%1', 'Amani Njeri', "
                                 "'Riverside Academy', 'Student', 'amani@example.org', '%2', '2008-03-14', 'Kenya', "
                                 "'Nakuru', 'Robotics, solar kits')")
                      .arg(userId, bucket.getPublicUrl(userId + ".png")));

    ProfileScreen screen;
    screen.resize(820, 1100);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // Both conditions are awaited so the view-mode picture shows the avatar itself and not a state
    // before it has arrived.
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading() && screen.showsAvatarPicture(); }));
    settle();
    saveScreenshot(&screen, "profile-view.png");

    // The button is found by its visible text, and every visible push button reading "Edit" is
    // clicked; the editing assertion below fails if none was found.
    for (QPushButton* b : screen.findChildren<QPushButton*>())
        if (b->text() == "Edit" && b->isVisible()) click(b);
    settle();
    ASSERT_TRUE(screen.isEditing());
    saveScreenshot(&screen, "profile-edit.png");
}

// The monitoring page is captured at a wide and a narrow width, each time in a new scroll area
// that is destroyed at the end of its iteration together with the widget it was given.
TEST_F(ProfileScreenshots, OrganisationPages) {
    for (int width : {1300, 760}) {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* inner = new QWidget;
        auto* layout = new QVBoxLayout(inner);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(new MonitoringAndEvaluationScreen);
        area.setWidget(inner);
        area.resize(width, 1700);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        settle();
        saveScreenshot(inner, QStringLiteral("monitoring-%1.png").arg(width));
    }
    // The donor page is captured once, at 900 by 700, in the same scroll-area-and-margins
    // arrangement as the monitoring page.
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new DonorManagementScreen);
    area.setWidget(inner);
    area.resize(900, 700);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    settle();
    saveScreenshot(inner, "donors.png");
}
