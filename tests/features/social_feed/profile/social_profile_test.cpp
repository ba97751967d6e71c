// The social profile screen, the course studio and the profile editor
// against the local backend, under the offscreen platform: what the member
// sees and clicks.
#include "features/social_feed/profile/edit_profile_screen.h"
#include "features/social_feed/profile/posts_viewer_screen.h"
#include "features/social_feed/profile/social_profile_screen.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/screen_directory.h"
#include "platform/base/console.h"
#include "platform/ui/collapsing_app_bar.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/page_view.h"
#include "platform/ui/pull_to_refresh.h"
#include "profile_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace profile_testing;
using namespace testing_support;

namespace {

// Pushes a new profile screen and waits until the profile and its current tab have both loaded. A
// timeout records a failure but still returns the screen.
SocialProfileScreen* openProfile(ui::Navigator& nav) {
    auto* screen = new SocialProfileScreen;
    (void)nav.push(screen, "/social-profile");
    EXPECT_TRUE(waitUntil([&] { return !screen->isLoading() && !screen->isLoadingTab(); }));
    settle();
    return screen;
}

// The texts of every visible ElidedLabel and QLabel with this object name.
QString textOf(QWidget* root, const QString& name) {
    // Returns the first visible label's text only. When no label with that name is visible it
    // returns "(none)", so a hidden label can be told apart from an empty one.
    for (QLabel* l : root->findChildren<QLabel*>(name))
        if (l->isVisibleTo(root)) return l->text();
    return "(none)";
}

// The first visible push button with this object name, or null.
QPushButton* buttonNamed(QWidget* root, const QString& name) {
    for (QPushButton* b : root->findChildren<QPushButton*>(name))
        if (b->isVisibleTo(root)) return b;
    return nullptr;
}

// Matches the "tab" property, not the shown text, and returns null when no tab button matches.
QWidget* tabButton(QWidget* root, const QString& tab) {
    for (QWidget* w : root->findChildren<QWidget*>("tabButton"))
        if (w->property("tab").toString() == tab) return w;
    return nullptr;
}

} // namespace

// Four states in order, each on a new screen that is popped afterward. The signed-out part signs
// the member back in at the end, so later tests keep a session.
TEST_F(ProfileScreens, ViewsForSignedOutNoProfileAProfileAndAFailure) {
    // No social profile: the invitation.
    SocialProfileScreen* screen = openProfile(*nav);
    EXPECT_FALSE(screen->userProfile().has_value());
    EXPECT_TRUE(showsText(screen, "Welcome!"));
    EXPECT_TRUE(showsText(screen, "Complete your social profile to get started"));
    EXPECT_TRUE(buttonNamed(screen, "createProfileButton"));
    // Without a social profile the title falls back to "Profile".
    EXPECT_EQ(textOf(screen, "profileTitle"), "Profile");
    nav->pop();

    // A profile.
    addSocialProfile(memberId, "profession, category", "'Mentor', 'Creator'");
    screen = openProfile(*nav);
    ASSERT_TRUE(screen->userProfile().has_value());
    EXPECT_EQ(textOf(screen, "profileTitle"), "Amani Njeri");
    EXPECT_TRUE(showsText(screen, "Mentor"));
    EXPECT_TRUE(showsText(screen, "Creator"));
    // No follower or post rows are written, so these three figures do not come from stored data.
    for (const char* figure : {"42", "1.2K", "256"}) EXPECT_TRUE(showsText(screen, figure)) << figure;
    // The pinned app bar is 100 high at the top of the page and collapses to
    // 56 as the page scrolls, keeping the title.
    auto* appBar = screen->findChild<ui::CollapsingAppBar*>("profileAppBar");
    ASSERT_NE(appBar, nullptr);
    const QSize windowSize = nav->size();
    // At 420 high the page scrolls. Requiring a range over 44 ensures scrolling can cover the full
    // collapse from 100 to 56.
    nav->resize(480, 420);  // short enough for the page to scroll
    settle();
    EXPECT_EQ(appBar->height(), 100);
    QScrollBar* scrollBar = screen->findChild<QScrollArea*>("socialProfileScroll")->verticalScrollBar();
    ASSERT_GT(scrollBar->maximum(), 44);
    scrollBar->setValue(20);
    // The bar shrinks by the scrolled amount: 100 - 20 = 80.
    EXPECT_EQ(appBar->height(), 80);
    scrollBar->setValue(scrollBar->maximum());
    // At the end of the range the height stops at 56, not 100 - maximum.
    EXPECT_EQ(appBar->height(), 56);
    EXPECT_TRUE(screen->findChild<QLabel*>("profileTitle")->isVisibleTo(appBar));
    // Scrolling back and restoring the size lets the next part open at the fixture's window size.
    scrollBar->setValue(0);
    nav->resize(windowSize);
    nav->pop();

    // A failure the read does not swallow: the row cannot be read (two
    // profiles cannot exist, so the embedded base profile is made unreadable).
    sql("alter table public.profiles rename column full_name to full_name_gone");
    sql("alter table public.profiles add column full_name integer");
    sql(QStringLiteral("update public.profiles set full_name = 7 where id = '%1'").arg(memberId));
    screen = openProfile(*nav);
    EXPECT_TRUE(showsText(screen, "Welcome!")) << "a failed read shows the invitation, as the design says";
    sql("alter table public.profiles drop column full_name");
    sql("alter table public.profiles rename column full_name_gone to full_name");
    nav->pop();

    // Signed out: the error view with "Try Again".
    const auto session = SupabaseManager::instance().client().auth().currentSession();
    // Signed out, the screen shows the error view instead of the profile.
    runTask(SupabaseManager::instance().client().auth().signOut());
    screen = openProfile(*nav);
    EXPECT_TRUE(showsText(screen, "Error Loading Profile"));
    EXPECT_EQ(textOf(screen, "errorMessage"), "User not authenticated");
    EXPECT_TRUE(buttonNamed(screen, "tryAgainButton"));
    nav->pop();
    // The address is read back from auth.users because signUp built it from a random UUID.
    const QString email = sql(QStringLiteral("select email from auth.users where id = '%1'").arg(memberId));
    runTask(SupabaseManager::instance().client().auth().signInWithPassword(email, "Profile-pass 1!"));
    Q_UNUSED(session);
}

TEST_F(ProfileScreens, HeaderShowsOnlyFilledLinesAndHandlesInOrder) {
    // The profile has no profession, category, bio, location or website, and its links are
    // linkedin, github and instagram.
    addSocialProfile(memberId, "social_links, is_verified", "'{\"linkedin\": \"amani-n\", \"github\": \"x\", \"instagram\": \"amani\"}', false");
    // In PostgreSQL, "disable trigger user" turns off every non-system trigger on the table, so
    // the update can set is_verified to true. They are enabled again straight after.
    sql("alter table public.user_profiles disable trigger user ");
    sql(QStringLiteral("update public.user_profiles set is_verified = true where user_id = '%1'").arg(memberId));
    sql("alter table public.user_profiles enable trigger user");
    SocialProfileScreen* screen = openProfile(*nav);
    // Each empty field has no visible label, so textOf gives "(none)".
    for (const char* name : {"profileProfession", "categoryChip", "profileBio", "profileLocation", "profileWebsite"})
        EXPECT_EQ(textOf(screen, name), "(none)") << name;
    QStringList handles;
    for (QWidget* link : screen->findChildren<QWidget*>("socialLink")) handles << link->property("network").toString();
    // Only instagram and linkedin are shown, with instagram first, although linkedin comes first
    // in the stored JSON; github does not appear.
    EXPECT_EQ(handles, (QStringList{"instagram", "linkedin"}));
    EXPECT_TRUE(showsText(screen, "@amani"));
    EXPECT_TRUE(showsText(screen, "@amani-n"));
    EXPECT_TRUE(screen->findChild<QLabel*>("verifiedBadge"));
    EXPECT_TRUE(screen->findChild<QLabel*>("verifiedIcon"));
}

TEST_F(ProfileScreens, MemberTextStaysPlainAndTheWebsiteIsNeverALink) {
    // The bio holds markup, the website a javascript: text with markup, and the location and
    // twitter handle are each 10240 characters long.
    const QString markup = "<b>bold</b><a href='https://evil.example'>click</a><img src='https://evil.example/x.png'>";
    const QString huge = QString(10240, QLatin1Char('w'));
    addSocialProfile(memberId, "bio, website, location, social_links",
                     q(markup) + ", " + q("javascript:alert(1)<i>x</i>") + ", " + q(huge) + ", '{\"twitter\": \"" + huge + "\"}'");
    SocialProfileScreen* screen = openProfile(*nav);
    int memberLabels = 0;
    // Every visible label must not open links. Labels that show '<' or the long text are the
    // member's, and each must be plain text.
    for (auto* label : screen->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(screen)) continue;
        EXPECT_FALSE(label->openExternalLinks());
        if (!label->text().contains('<') && !label->text().contains(huge)) continue;
        ++memberLabels;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().left(40).toStdString();
    }
    EXPECT_EQ(memberLabels, 4) << "bio, website, location and handle";
    EXPECT_EQ(textOf(screen, "profileBio"), markup);
    // A limit of 1000 wide means the 10240-character texts must wrap.
    EXPECT_LE(screen->findChild<QWidget*>("profileView")->sizeHint().width(), 1000) << "long text wraps, it does not widen the page";
}

TEST_F(ProfileScreens, EditorResultDecidesTheReload) {
    addSocialProfile(memberId, "bio", "'Before'");
    SocialProfileScreen* screen = openProfile(*nav);
    // The console is captured so the test can see whether a load was logged.
    base::ConsoleCapture console;
    click(buttonNamed(screen, "editProfileButton"));
    settle();
    auto* editor = qobject_cast<EditProfileScreen*>(nav->currentPage());
    ASSERT_TRUE(editor);
    // The row changes while the editor is open. If going back reloaded the profile, "Changed
    // elsewhere" would replace "Before".
    sql(QStringLiteral("update public.user_profiles set bio = 'Changed elsewhere' where user_id = '%1'").arg(memberId));
    nav->pop();  // back: nothing reloads
    settle();
    EXPECT_FALSE(console.contains("Loading profile for user: "));
    EXPECT_TRUE(showsText(screen, "Before"));

    click(buttonNamed(screen, "editProfileButton"));
    settle();
    editor = qobject_cast<EditProfileScreen*>(nav->currentPage());
    ASSERT_TRUE(editor);
    // Saving a new profession must return to the profile screen, reload it, and show "Engineer"
    // with a success message.
    editor->findChild<QLineEdit*>("professionField")->setText("Engineer");
    click(editor->findChild<QPushButton*>("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == screen && !screen->isLoading() && showsText(screen, "Engineer"); }));
    EXPECT_TRUE(console.contains("Profile was updated, refreshing data"));
    EXPECT_EQ(bar(), "Profile updated successfully!");
}

TEST_F(ProfileScreens, EditorKeepsStoredValuesOutsideItsOptionLists) {
    // Both stored values are outside the editor's option lists.
    addSocialProfile(memberId, "gender, category", "'Two-spirit', 'Robotics Club'");
    SocialProfileScreen* screen = openProfile(*nav);
    click(buttonNamed(screen, "editProfileButton"));
    settle();
    auto* editor = qobject_cast<EditProfileScreen*>(nav->currentPage());
    ASSERT_TRUE(editor);
    for (const char* name : {"genderField", "categoryField"}) {
        auto* box = editor->findChild<QComboBox*>(name);
        const QString stored = box->currentText();
        // After choosing index 0, setting the stored text again must bring it back. Saving must
        // then write both values unchanged.
        box->setCurrentIndex(0);  // another value, then the stored one again
        box->setCurrentText(stored);
        EXPECT_EQ(box->currentText(), stored) << name;
    }
    click(editor->findChild<QPushButton*>("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == screen; })) << bar().toStdString();
    // concat_ws joins gender and category with '|' in one text, so one comparison checks both.
    EXPECT_EQ(sql(QStringLiteral("select concat_ws('|', gender, category) from public.user_profiles where user_id = '%1'").arg(memberId)),
              "Two-spirit|Robotics Club");
}

TEST_F(ProfileScreens, PostsGridOpensTheViewerAtTheTappedPost) {
    addSocialProfile(memberId);
    // Five posts; the one with i == 1 has no image URL. Captions run from "Post 1" (1 hour old) to
    // "Post 5" (5 hours old).
    for (int i = 0; i < 5; ++i)
        sql(QStringLiteral("insert into public.posts (user_id, caption, image_url, created_at) values ('%1', 'Post %2', %3, "
                           "now() - interval '%2 hours')")
                .arg(memberId)
                .arg(i + 1)
                .arg(i == 1 ? QString("null") : QString("'http://127.0.0.1:9/p%1.jpg'").arg(i)));
    // The other user's post must not be among the member's five.
    sql(QStringLiteral("insert into public.posts (user_id, caption) values ('%1', 'Not mine')").arg(otherId));
    SocialProfileScreen* screen = openProfile(*nav);
    ASSERT_EQ(screen->posts().size(), 5);
    const QList<QWidget*> cells = screen->findChildren<QWidget*>("postCell");
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells[1]->findChildren<QLabel*>("postCellPlaceholder").size(), 1) << "a post without picture";
    // The fourth cell opens the viewer at index 3, so the badge reads "4/5" and that page shows
    // "Post 4".
    click(cells[3]);
    settle();
    auto* viewer = qobject_cast<PostsViewerScreen*>(nav->currentPage());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->currentIndex(), 3);
    EXPECT_EQ(viewer->findChild<QLabel*>("positionBadge")->text(), "4/5");
    EXPECT_TRUE(showsText(viewer->pager()->page(3), "Post 4"));
}

TEST_F(ProfileScreens, ALongPostsGridMakesCellsNearTheViewOnlyAndReachesTheLastPost) {
    addSocialProfile(memberId);
    constexpr int kPosts = 600;
    // generate_series writes posts 1 to 600, each i minutes back, so "Post 1" is the newest.
    sql(QStringLiteral("insert into public.posts (user_id, caption, created_at) select '%1', 'Post ' || i,"
                       " now() - i * interval '1 minute' from generate_series(1, %2) i")
            .arg(memberId)
            .arg(kPosts));
    SocialProfileScreen* screen = openProfile(*nav);
    ASSERT_EQ(screen->posts().size(), kPosts);
    const auto madeCells = [&] {
        // Flushing deferred deletes first keeps cells already scheduled for deletion out of the
        // count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen->findChildren<QWidget*>("postCell").size();
    };
    EXPECT_LT(madeCells(), 100) << "cells for the rows near the view, not for all " << kPosts;

    QScrollBar* bar = screen->findChild<QScrollArea*>("socialProfileScroll")->verticalScrollBar();
    // The scroll range must cover every post even though only a few cells exist.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 10000; })) << "the page takes the grid's whole height";
    // Up to five jumps to the end, since the maximum can still grow while the grid settles.
    for (int i = 0; i < 5 && bar->value() < bar->maximum(); ++i) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_LT(madeCells(), 100);
    QWidget* last = nullptr;
    // Picks the visible cell with the highest postIndex. After scrolling to the end that must be
    // 599, the last of 600.
    for (QWidget* cell : screen->findChildren<QWidget*>("postCell"))
        if (cell->isVisibleTo(screen) && (!last || cell->property("postIndex").toInt() > last->property("postIndex").toInt()))
            last = cell;
    ASSERT_TRUE(last);
    EXPECT_EQ(last->property("postIndex").toInt(), kPosts - 1);
    click(last);
    settle();
    auto* viewer = qobject_cast<PostsViewerScreen*>(nav->currentPage());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->currentIndex(), kPosts - 1);
}

TEST_F(ProfileScreens, StudioFiguresCardsAndCopyLink) {
    addSocialProfile(memberId);
    // The framework row's id is passed to the older course, "Circuits".
    const QString framework = sql("insert into public.competition_frameworks (name, code) values ('World Robot Olympiad', "
                                  "'WRO-T') returning id");
    addCourse(memberId, "Circuits", 3, "40 days", framework);
    const QString newest = addCourse(memberId, "Sensors", 5, "2 hours");
    addCourse(otherId, "Not mine", 9);
    SocialProfileScreen* screen = openProfile(*nav);
    EXPECT_TRUE(showsText(screen, "No Posts Yet"));
    click(tabButton(screen, "Courses"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingTab() && screen->courses().size() == 2; }));
    settle();
    QStringList figures;
    for (QLabel* f : screen->findChildren<QLabel*>("figureValue")) figures << f->text();
    // The first figure counts the member's two courses. The second, 80, is the 50 plus 30 students
    // shown on the cards.
    EXPECT_EQ(figures, (QStringList{"2", "80", "1.2K"}));
    QStringList chips;
    for (QWidget* c : screen->findChildren<QWidget*>("courseChip")) chips << c->property("text").toString();
    // Cards are newest first: "Sensors" (5 lessons) before "Circuits" (3 lessons).
    EXPECT_EQ(chips, (QStringList{"5 lessons", "50 students", "3 lessons", "30 students"}));
    QStringList ages;
    for (QLabel* a : screen->findChildren<QLabel*>("courseAge")) ages << a->text();
    // Two hours old shows "Today", and 40 days old shows "1mo ago".
    EXPECT_EQ(ages, (QStringList{"Today", "1mo ago"}));
    QStringList frameworks;
    for (QLabel* f : screen->findChildren<QLabel*>("frameworkChip")) frameworks << f->text();
    // A course without a framework shows "Uncategorized".
    EXPECT_EQ(frameworks, (QStringList{"Uncategorized", "World Robot Olympiad"}));
    EXPECT_EQ(screen->findChildren<QLabel*>("publishedBadge").size(), 2);
    for (QLabel* check : screen->findChildren<QLabel*>("publishedCheck")) EXPECT_FALSE(check->pixmap().isNull());
    EXPECT_EQ(screen->findChildren<QLabel*>("publishedCheck").size(), 2) << "each badge has its check icon";

    // The clipboard is cleared first, so the link found afterward must come from this click.
    QGuiApplication::clipboard()->clear();
    // buttonNamed returns the first visible share button. The test expects it to belong to the
    // newest course, so the link ends in that course's id.
    click(buttonNamed(screen, "shareCourseButton"));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_TRUE(showsText(ui::activeModal(), "Share Course"));
    for (QPushButton* b : ui::activeModal()->findChildren<QPushButton*>("shareEntry"))
        if (b->text() == "Copy Link") click(b);
    ASSERT_TRUE(waitUntil([&] { return bar() == "Link copied to clipboard"; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tallowyn://courses/" + newest);
    // The id is percent-encoded in the link: a space becomes %20 and a slash becomes %2F.
    EXPECT_EQ(SocialProfileScreen::courseLink("a b/c"), "tallowyn://courses/a%20b%2Fc");
}

TEST_F(ProfileScreens, StudioWithoutCoursesAndItsEntries) {
    addSocialProfile(memberId);
    ScreenDirectory::resetForTests();
    SocialProfileScreen* screen = openProfile(*nav);
    screen->selectTab(ProfileTab::courses);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingTab(); }));
    settle();
    QStringList figures;
    for (QLabel* f : screen->findChildren<QLabel*>("figureValue")) figures << f->text();
    EXPECT_EQ(figures, (QStringList{"0", "0", "0"}));
    EXPECT_TRUE(showsText(screen, "No Courses Yet"));
    // A student (no creator role in public.users) is not offered a course the backend would refuse.
    EXPECT_FALSE(screen->canCreateCourses());
    EXPECT_EQ(buttonNamed(screen, "emptyStateAction"), nullptr);
    EXPECT_FALSE(screen->findChild<QToolButton*>("studioAddButton")->isVisibleTo(screen));

    // A creator is, in the header and in the empty state.
    sql(QStringLiteral("update public.users set role = 'management' where id = '%1'").arg(memberId));
    // Selecting the tab again reloads it, so the new role is read.
    screen->selectTab(ProfileTab::courses);
    const bool creator = waitUntil([&] { return !screen->isLoadingTab() && screen->canCreateCourses(); });
    sql(QStringLiteral("update public.users set role = null where id = '%1'").arg(memberId));
    ASSERT_TRUE(creator);
    settle();
    EXPECT_TRUE(screen->findChild<QToolButton*>("studioAddButton")->isVisibleTo(screen));
    // The empty-state action opens a placeholder titled "Add Course", and the earnings button
    // opens one titled "Monetization".
    click(buttonNamed(screen, "emptyStateAction"));
    settle();
    auto* page = qobject_cast<PlaceholderPage*>(nav->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "Add Course");
    nav->pop();
    settle();
    click(buttonNamed(screen, "earningsButton"));
    settle();
    page = qobject_cast<PlaceholderPage*>(nav->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "Monetization");
}

TEST(StudioTexts, CompactCountsAndCourseAges) {
    // Counts under 1000 are shown as they are. From 1000 they get one decimal and K, so 999999
    // gives "1000.0K", not "1.0M". From a million they get M, so 2345678 gives "2.3M".
    const QList<QPair<qint64, QString>> counts = {{0, "0"},         {999, "999"},         {1000, "1.0K"},
                                                  {1500, "1.5K"},   {999999, "1000.0K"},  {1000000, "1.0M"},
                                                  {2345678, "2.3M"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(SocialProfileScreen::_formatNumber(n), text) << n;
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));
    // Anything under a day old, and the future, is "Today". 30 days is still "30d ago" and 31 is
    // "1mo ago". 365 days gives "12mo ago" and 366 gives "1y ago".
    const QList<QPair<QDateTime, QString>> ages = {
        {now.addSecs(-3600), "Today"},     {now.addDays(1), "Today"},       {now.addDays(-1), "1d ago"},
        {now.addDays(-30), "30d ago"},     {now.addDays(-31), "1mo ago"},   {now.addDays(-365), "12mo ago"},
        {now.addDays(-366), "1y ago"},     {now.addDays(-800), "2y ago"},
    };
    for (const auto& [time, text] : ages) EXPECT_EQ(SocialProfileScreen::_formatDate(time, now), text) << time.toString().toStdString();
}

namespace {
// One table row: the field, its input, and the expected message, which is empty when the input is
// valid.
struct ValidationCase {
    const char* field;
    QString text;
    const char* message;
};
} // namespace

TEST(ProfileEditorRules, ValidationTable) {
    // Bio allows 500 characters but not 501. An empty phone passes, and nine digits fail even with
    // spaces around them. A website needs http or https, and spaces around it are accepted.
    // Instagram rejects a dot and accepts a leading '@', while twitter and linkedin accept the
    // dot.
    const QList<ValidationCase> cases = {
        {"bio", QString(500, 'b'), ""},
        {"bio", QString(501, 'b'), "Bio must be 500 characters or less"},
        {"phone", "", ""},
        {"phone", "123456789", "Please enter a valid phone number"},
        {"phone", "   123456789   ", "Please enter a valid phone number"},
        {"phone", "12345 7890", ""},
        {"website", "", ""},
        {"website", "www.example.org", "Please enter a valid URL (starting with http:// or https://)"},
        {"website", "ftp://example.org", "Please enter a valid URL (starting with http:// or https://)"},
        {"website", "http://example.org", ""},
        {"website", " https://example.org/a?b=c ", ""},
        {"instagram", "amani.n", "Please enter a valid Instagram username"},
        {"instagram", "amani n", "Please enter a valid Instagram username"},
        {"instagram", "@amani_n", ""},
        {"twitter", "amani.n", ""},
        {"twitter", "amani n", "Please enter a valid Twitter username"},
        {"linkedin", "amani.n", ""},
        {"linkedin", "amani n", "Please enter a valid LinkedIn username"},
        {"linkedin", "  amani  ", ""},
    };
    for (const ValidationCase& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        QString message;
        // Any field other than bio, phone and website is a social handle, passed by its name.
        if (field == "bio") message = EditProfileScreen::validateBio(c.text);
        else if (field == "phone") message = EditProfileScreen::validatePhone(c.text);
        else if (field == "website") message = EditProfileScreen::validateWebsite(c.text);
        else message = EditProfileScreen::validateHandle(field, c.text);
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.field << ": " << c.text.left(30).toStdString();
    }
}

TEST_F(ProfileScreens, EditorStripsAtSignsAndLimitsTheBio) {
    // The editor is opened directly for a new profile, with no stored one.
    auto* editor = new EditProfileScreen(std::nullopt, true);
    (void)nav->push(editor, "/edit");
    settle();
    auto* instagram = editor->findChild<QLineEdit*>("instagramField");
    instagram->setFocus();
    // Each '@' is dropped as it is typed, so "@ama@ni" leaves "amani" with the cursor at 5.
    QTest::keyClicks(instagram, "@ama@ni");
    EXPECT_EQ(instagram->text(), "amani");
    EXPECT_EQ(instagram->cursorPosition(), 5);
    instagram->clear();
    // Pasted text loses every '@' too: "@@team@lab" becomes "teamlab", with the cursor at its end,
    // 7.
    QApplication::clipboard()->setText("@@team@lab");
    instagram->paste();
    EXPECT_EQ(instagram->text(), "teamlab");
    EXPECT_EQ(instagram->cursorPosition(), 7);

    auto* bio = editor->findChild<QPlainTextEdit*>("bioField");
    bio->setFocus();
    // After 498 characters, typing "bcde" only fits "bc", so the bio stops at 500 and the counter
    // reads "500/500".
    bio->setPlainText(QString(498, 'a'));
    bio->moveCursor(QTextCursor::End);
    QTest::keyClicks(bio, "bcde");
    EXPECT_EQ(bio->toPlainText().size(), 500);
    EXPECT_TRUE(bio->toPlainText().endsWith("bc"));
    EXPECT_EQ(editor->findChild<QLabel*>("bioCounter")->text(), "500/500");
}

TEST_F(ProfileScreens, EditorCreatesAndRefusesASecondProfile) {
    base::ConsoleCapture console;
    auto* editor = new EditProfileScreen(std::nullopt, true);
    (void)nav->push(editor, "/edit");
    settle();
    EXPECT_TRUE(showsText(editor, "Your Name"));
    EXPECT_TRUE(showsText(editor, "Complete your social profile"));
    // "example.org" has no scheme, so submitting stops at validation and writes nothing.
    editor->findChild<QLineEdit*>("websiteField")->setText("example.org");
    click(editor->findChild<QPushButton*>("submitButton"));
    settle();
    EXPECT_EQ(textOf(editor, "websiteFieldError"), "Please enter a valid URL (starting with http:// or https://)");
    EXPECT_TRUE(console.contains("Form validation failed"));
    EXPECT_EQ(sql("select count(*) from public.user_profiles"), "0");

    editor->findChild<QLineEdit*>("websiteField")->setText("https://amani.example");
    // The bio is given spaces around it but is stored trimmed.
    editor->findChild<QPlainTextEdit*>("bioField")->setPlainText("  Maker of small robots  ");
    editor->findChild<QLineEdit*>("twitterField")->setText("amani_n");
    editor->findChild<QComboBox*>("genderField")->setCurrentText("Female");
    click(editor->findChild<QPushButton*>("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() != editor; }));
    EXPECT_EQ(bar(), "Profile created successfully!");
    // concat_ws skips nulls, so the double '|' means category was stored as an empty text.
    // social_links holds only the twitter handle, and is_verified is false.
    EXPECT_EQ(sql("select concat_ws('|', bio, website, gender, category, social_links::text, is_verified) from "
                  "public.user_profiles"),
              "Maker of small robots|https://amani.example|Female||{\"twitter\": \"amani_n\"}|f");

    // A second create keeps the page open with the reason.
    ui::MessageBarHost::of(nav.get())->clear();
    // A second new-profile editor for the same member, submitted with empty fields.
    editor = new EditProfileScreen(std::nullopt, true);
    (void)nav->push(editor, "/edit");
    settle();
    click(editor->findChild<QPushButton*>("submitButton"));
    ASSERT_TRUE(waitUntil([&] { return !bar().isEmpty(); }));
    // The backend's refusal shows in the bar, the editor stays open, and it is no longer saving.
    EXPECT_EQ(bar(), "Error: Exception: Profile already exists");
    EXPECT_EQ(nav->currentPage(), editor);
    EXPECT_FALSE(editor->isSaving());
}

TEST(ProfileRecord, InitialsSkipEmptyPieces) {
    // Initials take the first letter of the first two non-empty words, in upper case. A blank or
    // empty name gives "U", and "élan vital" gives "ÉV".
    const QList<QPair<QString, QString>> names = {
        {"ada", "A"},          {"ada lovelace", "AL"}, {"ada byron lovelace", "AB"}, {" green  river", "GR"},
        {"  ", "U"},           {"", "U"},              {"élan vital", "ÉV"},         {"x  ", "X"},
    };
    for (const auto& [name, initials] : names) {
        // A minimal row in which only the embedded base profile's full_name varies.
        QJsonObject row{{"id", "p"}, {"user_id", "u"}, {"created_at", "2025-05-01T10:00:00"},
                        {"updated_at", "2025-05-01T10:00:00"}, {"profiles", QJsonObject{{"full_name", name}}}};
        EXPECT_EQ(ApiService::_convertToUserProfile(row).initials(), initials) << name.toStdString();
    }
}

TEST_F(ProfileScreens, TheLoadPrintsTheRowIdNotItsContents) {
    // The profile has a phone number and the base profile a birth date, which must stay out of the
    // log.
    const QString id = addSocialProfile(memberId, "phone_number", "'+255712345678'");
    sql(QStringLiteral("update public.profiles set date_of_birth = '2001-02-03' where id = '%1'").arg(memberId));
    base::ConsoleCapture console;
    openProfile(*nav);
    // Exactly one log line names the row id.
    EXPECT_EQ(console.count("Profile data received: " + id), 1) << console.text().toStdString();
    EXPECT_FALSE(console.contains("+255712345678"));
    EXPECT_FALSE(console.contains("2001-02-03"));
}
