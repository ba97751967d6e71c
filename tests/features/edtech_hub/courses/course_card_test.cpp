// The course card against files the local backend serves: the download of a
// whole course with the addresses the viewers use, a failed item, the delete
// dialog, where the picture comes from, and what the card shows as text.
#include "catalogue_fixture.h"

#include "core/storage/course_download_service.h"
#include "core/storage/isar_service.h"
#include "features/edtech_hub/courses/course_card.h"
#include "features/edtech_hub/courses/framework_courses_screen.h"
#include "features/edtech_hub/models/course_links.h"
#include "platform/base/console.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/progress_indicator.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPushButton>

using namespace catalogue_testing;
using testing_support::click;
using testing_support::settle;
using testing_support::waitUntil;

namespace {

// Encodes a 64x40 solid-colour image as JPEG bytes in memory, to be uploaded as the course
// picture.
QByteArray jpeg() {
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(QColor(0x42, 0x85, 0xF4));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Lists all files under the folder recursively, hidden ones included. The list is sorted so two
// listings can be compared with ==.
QStringList filesUnder(const QString& directory) {
    QStringList out;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

// The button whose text matches exactly in the active modal dialog, or null if there is no modal
// or no such button.
QPushButton* dialogButton(const QString& text) {
    QDialog* dialog = ui::activeModal();
    if (!dialog) return nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

} // namespace

class CourseCardDownload : public CatalogueTest {
protected:
    // Uploads a picture, two videos (40000 and 30000 bytes) and two PDFs, one in a subfolder.
    // Circuits has a video and one PDF. Sensors has no video, and its pdf_urls holds two.pdf plus
    // an empty string.
    void SetUp() override {
        CatalogueTest::SetUp();
        signUp(QStringLiteral("learner@example.org"));
        upload(course_links::kImagesBucket, "pic.jpg", jpeg());
        upload(course_links::kVideosBucket, "intro.mp4", QByteArray(40000, 'v'));
        upload(course_links::kVideosBucket, "lesson.mp4", QByteArray(30000, 'l'));
        upload(course_links::kPdfsBucket, "sheets/one.pdf", "%PDF-1.4 one");
        upload(course_links::kPdfsBucket, "two.pdf", "%PDF-1.4 two");
        courseId = addCourse(kCustom, QStringLiteral("Electronics"), QString(), QStringLiteral("intro.mp4"),
                             QStringLiteral("pic.jpg"));
        backend().sql(QStringLiteral("insert into topics (course_id, title, video_url, pdf_urls, order_index) values"
                                     " ('%1', 'Circuits', 'lesson.mp4', array['sheets/one.pdf'], 0),"
                                     " ('%1', 'Sensors', null, array['two.pdf', ''], 1)")
                          .arg(courseId));
    }
    void upload(const QString& bucket, const QString& name, const QByteArray& bytes) {
        runTask(client().storage().from(bucket).uploadBinary(name, bytes));
    }
    // Returns null unless the Custom grid shows exactly one card; otherwise it waits for that card
    // to be ready.
    CourseCard* openCard() {
        auto* page = open<FrameworkCoursesScreen>(
            [] { return new FrameworkCoursesScreen(FrameworkStats(kCustom, "Custom Curriculum", "CUSTOM", 1, "")); });
        EXPECT_TRUE(waitUntil([&] { return !page->isLoading(); }));
        if (page->cards().size() != 1) return nullptr;
        CourseCard* card = page->cards().first();
        EXPECT_TRUE(waitUntil([&] { return card->isReady(); }));
        return card;
    }
    // Waits up to 60 s until the service has stopped downloading this course, the card is ready
    // and its button can be pressed again.
    bool finished(CourseCard* card) {
        return waitUntil([&] { return !card->downloadService()->isDownloading(card->course().id) && card->isReady() &&
                                      card->downloadButton()->isEnabled(); },
                         std::chrono::seconds(60));
    }
    QString courseId;
};

TEST_F(CourseCardDownload, WholeCourseIsKeptUnderTheViewersAddressesAndDeletedOnlyOnDelete) {
    CourseCard* card = openCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->downloadButton()->text(), "Download for Offline");
    EXPECT_FALSE(card->downloadedBadge()->isVisible());
    // The first bar is checked right after the click, with no wait.
    click(card->downloadButton());
    // "Preparing download..." comes with a small spinner.
    ui::MessageBarHost* host = ui::MessageBarHost::of(window.get());
    ASSERT_EQ(host->currentText(), "Preparing download...");
    EXPECT_NE(host->currentBar()->findChild<ui::CircularProgressIndicator*>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return card->downloadButton()->text() == "Delete Download"; }, std::chrono::seconds(60)));
    settle();
    EXPECT_TRUE(card->downloadedBadge()->isVisible()) << "the badge changes together with the button";
    // The count is 2 and 2 because the empty PDF entry is not counted. bars.first confirms that
    // the preparing bar came first.
    ASSERT_TRUE(waitUntil([&] { return bars.contains("Downloaded 2 videos and 2 PDFs!"); }));
    EXPECT_EQ(bars.first(), "Preparing download...");

    // Every video is found under the address the viewers look up.
    auto& store = IsarService::instance();
    const auto topics = runTask(service.getTopicsForCourse(courseId));
    ASSERT_EQ(topics.size(), 2);
    // The stored video must be found under the same address the viewer resolves, for both the
    // topic and the course intro.
    const QString lessonAddress = *topics[0].playableVideoUrl();
    EXPECT_TRUE(runTask(store.getVideoSource(lessonAddress, courseId)).startsWith(IsarService::downloadsDirectory()));
    const auto courses = runTask(service.getCourses(kCustom));
    EXPECT_TRUE(runTask(store.getVideoSource(*courses[0].videoUrl, courseId)).startsWith(IsarService::downloadsDirectory()));
    const QStringList saved = filesUnder(IsarService::downloadsDirectory());
    // Five files: the picture, two videos and two PDFs.
    EXPECT_EQ(saved.size(), 5) << saved.join('\n').toStdString();  // picture, 2 videos, 2 PDFs

    // The picture now comes from the file.
    EXPECT_TRUE(card->picture()->localPath().startsWith(IsarService::downloadsDirectory()));

    // "Cancel" keeps everything; "Delete" removes it.
    click(card->downloadButton());
    // The confirmation dialog opens asynchronously, so the test waits for it.
    ASSERT_TRUE(waitUntil([] { return dialogButton("Cancel") != nullptr; }));
    EXPECT_TRUE(testing_support::showsText(ui::activeModal(),
                                           "This will remove offline access to this course. You can download it again anytime."));
    click(dialogButton("Cancel"));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    settle();
    // After Cancel, the file listing and the store's downloaded flag are unchanged.
    EXPECT_EQ(filesUnder(IsarService::downloadsDirectory()), saved);
    EXPECT_TRUE(runTask(store.isCourseDownloaded(courseId)));
    EXPECT_EQ(card->downloadButton()->text(), "Delete Download");

    click(card->downloadButton());
    ASSERT_TRUE(waitUntil([] { return dialogButton("Delete") != nullptr; }));
    click(dialogButton("Delete"));
    ASSERT_TRUE(waitUntil([&] { return card->downloadButton()->text() == "Download for Offline"; }));
    EXPECT_TRUE(filesUnder(IsarService::downloadsDirectory()).isEmpty());
    EXPECT_FALSE(card->downloadedBadge()->isVisible());
    // The success bar may still be queued behind earlier bars, so either is accepted.
    EXPECT_TRUE(bars.contains("Download deleted successfully") ||
                ui::MessageBarHost::of(window.get())->queued() > 0);
}

TEST_F(CourseCardDownload, AFailedRemovalSaysSoAndTheCardReadsTheStoreAgain) {
    CourseCard* card = openCard();
    ASSERT_NE(card, nullptr);
    click(card->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return card->downloadButton()->text() == "Delete Download"; }, std::chrono::seconds(60)));
    ASSERT_TRUE(finished(card));
    const QStringList saved = filesUnder(IsarService::downloadsDirectory());

    IsarService::resetForTests();  // the local store can no longer be written
    // Snapshot of the card's store-read counter. It must rise after the failure to show that the
    // card read the store again.
    const int reads = CourseCard::storeReads();
    click(card->downloadButton());
    ASSERT_TRUE(waitUntil([] { return dialogButton("Delete") != nullptr; }));
    click(dialogButton("Delete"));
    // Checked on the joined bars because the error detail follows the colon.
    ASSERT_TRUE(waitUntil([&] { return bars.join("|").contains("Failed to delete download: "); })) << bars.join(" | ").toStdString();
    EXPECT_FALSE(bars.contains("Download deleted successfully"));
    EXPECT_TRUE(waitUntil([&] { return CourseCard::storeReads() > reads && card->isReady(); })) << "the card is refreshed";
    EXPECT_EQ(filesUnder(IsarService::downloadsDirectory()), saved) << "nothing was removed";
    // Re-initialises the store after the forced failure.
    runTask(IsarService::instance().initialize());
}

TEST_F(CourseCardDownload, AMissingObjectFailsTheCourseLeavesNoPartialFileAndARetryCompletes) {
    // Removing the stored object makes the two.pdf download fail while the rest of the course is
    // available.
    backend().sql("delete from storage.objects where bucket_id = 'course_pdfs' and name = 'two.pdf'");
    CourseCard* card = openCard();
    ASSERT_NE(card, nullptr);
    click(card->downloadButton());
    // One failed item fails the whole course: the button and badge revert, the store is not
    // marked, and no file named after the missing PDF remains.
    ASSERT_TRUE(waitUntil([&] { return bars.contains("Download failed - check logs"); }, std::chrono::seconds(60)));
    ASSERT_TRUE(finished(card));
    EXPECT_EQ(card->downloadButton()->text(), "Download for Offline");
    EXPECT_FALSE(card->downloadedBadge()->isVisible());
    EXPECT_FALSE(runTask(IsarService::instance().isCourseDownloaded(courseId)));
    for (const QString& file : filesUnder(IsarService::downloadsDirectory()))
        EXPECT_FALSE(file.contains("two")) << "no partial file: " << file.toStdString();
    EXPECT_FALSE(bars.contains("Downloaded 2 videos and 2 PDFs!"));

    // After the object is uploaded again, the same button retries and the full success message
    // appears.
    upload(course_links::kPdfsBucket, "two.pdf", "%PDF-1.4 two");
    click(card->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return card->downloadButton()->text() == "Delete Download"; }, std::chrono::seconds(60)));
    EXPECT_TRUE(waitUntil([&] { return bars.contains("Downloaded 2 videos and 2 PDFs!"); }));
}

TEST_F(CourseCardDownload, NothingToDownloadSaysSo) {
    // Removes every video and PDF. The picture is still set, yet nothing is written, so the
    // picture alone does not start a download.
    backend().sql(QStringLiteral("update courses set video_url = null; update topics set video_url = null,"
                                 " pdf_urls = '{}'"));
    CourseCard* card = openCard();
    ASSERT_NE(card, nullptr);
    click(card->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return bars.contains("No videos or PDFs to download"); }));
    EXPECT_TRUE(filesUnder(IsarService::downloadsDirectory()).isEmpty());
    EXPECT_EQ(card->downloadButton()->text(), "Download for Offline");
}

TEST_F(CourseCardDownload, PictureFallsBackToTheNetworkWhenTheFileWentMissing) {
    CourseCard* card = openCard();
    ASSERT_NE(card, nullptr);
    click(card->downloadButton());
    ASSERT_TRUE(waitUntil([&] { return card->downloadButton()->text() == "Delete Download"; }, std::chrono::seconds(60)));
    // Deletes the downloaded picture. openCard then builds a new window and card, which must log
    // the missing file and load the picture from its network address.
    const QString file = card->picture()->localPath();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(QFile::remove(file));
    base::ConsoleCapture console;
    card = openCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Local image file missing: ") + file));
    EXPECT_TRUE(card->picture()->localPath().isEmpty());
    EXPECT_EQ(card->picture()->url(), card->course().imageUrl);
    EXPECT_TRUE(waitUntil([&] { return card->picture()->state() == ui::NetworkImage::State::loaded; }));
}

class CourseCardLook : public CatalogueTest {};

TEST_F(CourseCardLook, LocalPathRuleMarkupAsTextAndAFailedPicture) {
    signUp(QStringLiteral("learner@example.org"));
    // Drive paths with either slash and absolute paths count as local files. A bare drive letter
    // and an http address count as network URLs.
    const struct { const char* image; const char* detected; } cases[] = {
        {"C:\\pics\\a.jpg", "LOCAL FILE"}, {"C:/pics/a.jpg", "LOCAL FILE"}, {"/pics/a.jpg", "LOCAL FILE"},
        {"C:", "NETWORK URL"}, {"http://127.0.0.1:9/broken.jpg", "NETWORK URL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        CourseModel course;
        course.id = QStringLiteral("bbbbbbbb-0000-0000-0000-000000000001");
        // The title has markup and an ampersand. It must appear verbatim in a plain-text label,
        // not be rendered.
        course.title = QStringLiteral("<b>Bold</b> & <i>co</i>");
        course.imageUrl = QString::fromUtf8(c.image);
        base::ConsoleCapture console;
        CourseCard card(course, {}, {}, false);
        card.resize(300, 420);
        card.show();
        ASSERT_TRUE(waitUntil([&] { return card.isReady(); }));
        // Each card logs exactly one detection line for its picture.
        EXPECT_EQ(console.count(QStringLiteral("🎨 Detected as: ") + c.detected), 1);
        // Nothing of these loads: the fallback shows.
        ASSERT_TRUE(waitUntil([&] { return card.picture()->state() == ui::NetworkImage::State::failed; },
                              std::chrono::seconds(20)));
        auto* title = card.findChild<ui::ElidedLabel*>("courseTitle");
        EXPECT_EQ(title->text(), course.title);
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
    }
}
