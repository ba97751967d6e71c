// The post sheet as a member uses it from the forum's "New Post" button:
// validation, what is stored, one insert for two quick presses, the list
// reloaded with the new post first, and the failures that keep the sheet.
#include "forum_fixture.h"

#include "features/edtech_hub/forum/create_post_dialog.h"
#include "features/edtech_hub/forum/social_forum_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace forum_testing;

namespace {

// Adds to the forum fixture a helper that opens the post sheet, a query on stored posts and a
// check for visible error labels.
class CreatePost : public ForumTest {
protected:
    // Opens the forum and its sheet; the sheet once its courses are in.
    CreatePostDialog* openSheet(int courses = 0) {
        // Replaces any earlier window, so forum always points at the screen behind the current
        // sheet.
        forum = open<SocialForumScreen>([] { return new SocialForumScreen; });
        EXPECT_TRUE(waitUntil([&] { return !forum->isLoading(); }));
        click(forum->newPostButton());
        CreatePostDialog* sheet = nullptr;
        // The sheet is looked for both among the window's children and inside an active modal, on
        // every poll, since it can sit in either.
        EXPECT_TRUE(waitUntil([&] {
            sheet = window->findChild<CreatePostDialog*>();
            if (!sheet) sheet = ui::activeModal() ? ui::activeModal()->findChild<CreatePostDialog*>() : nullptr;
            return sheet && sheet->isVisible();
        }));
        if (sheet) {
            // The course field holds a "No course" entry plus one per course, so a count of 1 +
            // courses means the courses have loaded before the test touches the field.
            EXPECT_TRUE(waitUntil([&] { return sheet->courseField()->count() == 1 + courses; }));
        }
        return sheet;
    }
    // Joins the chosen columns of every post in created_at order with " | "; coalesce turns an
    // empty table into an empty string, so "no posts" compares equal to "".
    static QString postRows(const QString& columns) {
        return backend().sql(QStringLiteral("select coalesce(string_agg(%1, ' | ' order by created_at), '') from public.forum_posts")
                                 .arg(columns));
    }
    // An error counts as shown only if the label exists, is visible within the sheet and has
    // exactly this text.
    static bool errorShown(CreatePostDialog* sheet, const char* name, const QString& text) {
        auto* label = sheet->findChild<QLabel*>(QString::fromLatin1(name));
        return label && label->isVisibleTo(sheet) && label->text() == text;
    }

    SocialForumScreen* forum = nullptr;
};

} // namespace

TEST_F(CreatePost, ValidatesTrimsAndSendsOneInsertThenTheListShowsItFirst) {
    const QString amina = member(QStringLiteral("amina"));
    addCourse(QStringLiteral("Introduction to Electronics"));
    addPost({.userId = amina, .title = "Older post", .age = "2 days"});
    CreatePostDialog* sheet = openSheet(1);
    ASSERT_NE(sheet, nullptr);
    // The sheet starts in the discussion category with no course selected.
    EXPECT_EQ(sheet->category(), "discussion");
    EXPECT_EQ(sheet->selectedCourseId(), std::nullopt);
    QStringList entries;
    for (int i = 0; i < sheet->courseField()->count(); ++i) entries << sheet->courseField()->itemText(i);
    EXPECT_EQ(entries, QStringList({"No course", "Introduction to Electronics"}));

    // Blank fields: both messages at once, nothing sent.
    sheet->titleField()->setText(QStringLiteral("   "));
    // With a whitespace-only title and empty content, one press must raise both messages and store
    // nothing, leaving only the older post.
    click(sheet->postButton());
    settle();
    EXPECT_TRUE(errorShown(sheet, "titleError", "Title is required"));
    EXPECT_TRUE(errorShown(sheet, "contentError", "Content is required"));
    EXPECT_EQ(postRows("title"), "Older post");

    // A 101st character cannot be typed.
    sheet->titleField()->clear();
    // 101 key presses stop at 100 characters, and the counter reads "100/100".
    QTest::keyClicks(sheet->titleField(), QString(101, QLatin1Char('x')));
    EXPECT_EQ(sheet->titleField()->text().size(), 100);
    EXPECT_TRUE(showsText(sheet, "100/100"));

    // Leading and trailing spaces and newlines must be trimmed from what is stored.
    sheet->titleField()->setText(QStringLiteral("  Which battery for a rover?  "));
    sheet->contentField()->setPlainText(QStringLiteral("\n  We need about an hour of driving.  \n"));
    click(sheet->postButton());
    // The second press lands while the first insert is running; the stored rows below show exactly
    // one new post.
    click(sheet->postButton());  // a second quick press while the first insert runs
    ASSERT_TRUE(waitUntil([&] { return bars.contains("Post created successfully!"); }));
    // Each row becomes title/content/category/course or null/whether the author is amina; the
    // older post carries the fixture's default content and the category column's default, which
    // must be discussion.
    EXPECT_EQ(postRows("title || '/' || content || '/' || category || '/' || coalesce(course_id::text, 'null') || '/' || (user_id = '" +
                       amina + "')::text"),
              "Older post/Some words about it./discussion/null/true | "
              "Which battery for a rover?/We need about an hour of driving./discussion/null/true");
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<CreatePostDialog*>() && !ui::activeModal(); })) << "the sheet closed";
    // The list reloads itself after the insert, and the new post must come first.
    ASSERT_TRUE(waitUntil([&] { return !forum->isLoading() && forum->posts().size() == 2; }));
    EXPECT_EQ(forum->posts().first().title, "Which battery for a rover?");
    settle();
    EXPECT_TRUE(showsText(forum, "Just now")) << "a fresh post is just now, whatever the zone";
}

TEST_F(CreatePost, ChosenCategoryAndCourseAreStored) {
    const QString amina = member(QStringLiteral("amina"));
    const QString older = addCourse(QStringLiteral("Older course"));
    // The older course is backdated a day so Newest course sorts right after "No course".
    backend().sql(QStringLiteral("update public.courses set created_at = now() - interval '1 day' where id = '%1'").arg(older));
    const QString newest = addCourse(QStringLiteral("Newest course"));
    CreatePostDialog* sheet = openSheet(2);
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<QPushButton*>(QStringLiteral("chip_question")));
    EXPECT_EQ(sheet->category(), "question");
    sheet->courseField()->setFocus();
    // One Down key moves the selection from index 0 to index 1.
    QTest::keyClick(sheet->courseField(), Qt::Key_Down);  // "Newest course", the first after "No course"
    EXPECT_EQ(sheet->selectedCourseId(), newest);
    sheet->titleField()->setText(QStringLiteral("Help"));
    sheet->contentField()->setPlainText(QStringLiteral("Please"));
    click(sheet->postButton());
    ASSERT_TRUE(waitUntil([&] { return bars.contains("Post created successfully!"); }));
    EXPECT_EQ(postRows("category || '/' || course_id"), "question/" + newest);
    // A new post starts with zero likes and comments and is not pinned.
    EXPECT_EQ(backend().sql("select likes || '/' || comments_count || '/' || is_pinned from public.forum_posts"), "0/0/false");
}

TEST_F(CreatePost, AFailureKeepsTheSheetAndWhatWasEntered) {
    member(QStringLiteral("amina"));
    CreatePostDialog* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Signing out after the sheet is open makes the insert fail with no user.
    runTask(client().auth().signOut());
    sheet->titleField()->setText(QStringLiteral("Title"));
    sheet->contentField()->setPlainText(QStringLiteral("Content"));
    click(sheet->postButton());
    ASSERT_TRUE(waitUntil([&] { return !bars.isEmpty(); }));
    EXPECT_EQ(bars.last(), "Failed to create post: Exception: User not logged in");
    EXPECT_TRUE(sheet->isVisible());
    // After a failure the sheet stays open, the button is enabled again and the typed title is
    // kept.
    EXPECT_TRUE(sheet->postButton()->isEnabled());
    EXPECT_EQ(sheet->titleField()->text(), "Title");

    click(sheet->findChild<QWidget*>(QStringLiteral("closeButton")));  // closes without saving
    EXPECT_TRUE(waitUntil([&] { return !window->findChild<CreatePostDialog*>(); }));
    EXPECT_EQ(window->currentPage(), forum);
    // Closing stores nothing, so the aggregate over an empty table is "".
    EXPECT_EQ(postRows("title"), "");
}
