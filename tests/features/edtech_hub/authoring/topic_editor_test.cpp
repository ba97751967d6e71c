// The topic editor sheet: its checks, the record it hands back, its uploads
// through the picker seam into the local backend's storage, and the preview.
#include "authoring_fixture.h"

#include "platform/base/async.h"
#include "platform/richtext/html_view.h"
#include "platform/ui/progress_indicator.h"

using namespace authoring_testing;

namespace {

class TopicEditor : public AuthoringTest {
protected:
    // A creator is signed up and a bare window opened as root, the parent every editor in these
    // tests opens over.
    void SetUp() override {
        AuthoringTest::SetUp();
        signUpCreator();
        root = open<QWidget>([] { return new QWidget; });
    }
    // Opens the editor for `topic` over the window; saved records land in `saved`.
    TopicEditDialog* openEditor(std::optional<TopicData> topic = std::nullopt) {
        // The open task is started detached, so this returns while the sheet is still showing;
        // editor() then looks it up, and each save appends one record to saved.
        base::startDetached(TopicEditDialog::open(root, std::move(topic), [this](const TopicData& t) { saved.append(t); }));
        return editor();
    }

    QWidget* root = nullptr;
    // Records handed back by the editor's save, in order; cancel and close add none.
    QList<TopicData> saved;
};

} // namespace

TEST_F(TopicEditor, ChecksTitleAndLessonThenSavesFromEitherTab) {
    TopicEditDialog* dialog = openEditor();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->saveButton()->text(), "Add Topic");
    const struct {
        const char* title;
        const char* lesson;
        const char* bar;
        const char* fieldError;
    } cases[] = {
        {"   ", "Gears turn", "Please fill in all required fields", "Title is required"},
        {"", "Gears turn", "Please fill in all required fields", "Title is required"},
        {"Gears", "\n \n", "Please add lesson content", ""},
    };
    // Each case starts from the Preview tab so the check must switch back to Edit; a title of
    // blanks fails like an empty one, and blank lesson lines fail with no title error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bar);
        dialog->tabs()->setCurrentIndex(1);
        dialog->titleField()->setText(c.title);
        dialog->editor()->textEdit()->setPlainText(c.lesson);
        click(dialog->saveButton());
        EXPECT_EQ(takeBars(), QStringList{c.bar});
        EXPECT_EQ(dialog->titleField()->errorText(), c.fieldError);
        EXPECT_EQ(dialog->currentTab(), 0) << "a failed check shows the Edit tab";
        EXPECT_TRUE(saved.isEmpty());
    }
    // A valid save from the Preview tab hands over one trimmed record and closes.
    dialog->titleField()->setText("  Gears  ");
    dialog->editor()->textEdit()->setPlainText("Count the teeth");
    dialog->durationField()->setText("25");
    dialog->tabs()->setCurrentIndex(1);
    click(dialog->saveButton());
    ASSERT_TRUE(editorClosed());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].title, "Gears");
    EXPECT_EQ(saved[0].durationMinutes, 25);
    EXPECT_TRUE(saved[0].notes.contains("Count the teeth"));
    // 36 is the length of a UUID in its text form without braces, 8-4-4-4-12 hex digits and four
    // dashes.
    EXPECT_EQ(saved[0].id.size(), 36);
    EXPECT_TRUE(waitForBar("Topic added successfully!"));
}

TEST_F(TopicEditor, VideoIsTheUploadElseTheTypedTextElseNone) {
    const QString clip = sizedFile("clip.mp4", 2048);
    const struct {
        const char* what;
        bool upload;
        QString typed;
        std::optional<QString> expected;  // "<upload>" stands for the uploaded name
    } cases[] = {
        {"upload", true, "", QStringLiteral("<upload>")},
        {"pasted text, as typed", false, " https://videos.example/a.mp4 ", QStringLiteral(" https://videos.example/a.mp4 ")},
        {"blanks, as typed", false, "   ", QStringLiteral("   ")},
        {"nothing", false, "", std::nullopt},
    };
    // An upload wins over the typed address, typed text is kept as typed including blanks, and
    // only an empty field gives no video.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        saved.clear();
        TopicEditDialog* dialog = openEditor();
        ASSERT_NE(dialog, nullptr);
        dialog->titleField()->setText("Motors");
        dialog->editor()->textEdit()->setPlainText("Spin");
        if (c.upload) {
            // Text typed before the upload is dropped: the upload empties and disables the address
            // field.
            dialog->videoUrlField()->setText("typed before the upload");
            pickReturns({clip});
            click(dialog->uploadVideoButton());
            ASSERT_TRUE(waitUntil([&] { return dialog->uploadedVideoPath().has_value(); }));
            EXPECT_TRUE(dialog->videoUrlField()->text().isEmpty());
            EXPECT_FALSE(dialog->videoUrlField()->isEnabled());
        } else {
            dialog->videoUrlField()->setText(c.typed);
        }
        click(dialog->saveButton());
        ASSERT_TRUE(editorClosed());
        ASSERT_EQ(saved.size(), 1);
        // For the upload case the saved value is the bare object name, found once in the
        // course_videos bucket.
        if (c.expected == QStringLiteral("<upload>")) {
            ASSERT_TRUE(saved[0].videoUrl);
            EXPECT_TRUE(saved[0].videoUrl->endsWith(".mp4"));
            EXPECT_FALSE(saved[0].videoUrl->contains('/')) << "a bare object name";
            EXPECT_EQ(count("storage.objects", QStringLiteral("bucket_id = 'course_videos' and name = '%1'").arg(*saved[0].videoUrl)), 1);
        } else {
            EXPECT_EQ(saved[0].videoUrl, c.expected);
        }
        takeBars();
    }
}

TEST_F(TopicEditor, EditingKeepsTheIdAndClearingVideoOrDurationClearsThem) {
    // An existing topic with HTML notes, a video name, one PDF address and 30 minutes; its id is
    // what the save must keep.
    const TopicData topic("Sensors", "<p>Light <strong>and</strong> dark</p>", QStringLiteral("abc.mp4"), {"https://x.example/a.pdf"}, 30);
    TopicEditDialog* dialog = openEditor(topic);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->saveButton()->text(), "Save Changes");
    EXPECT_EQ(dialog->titleField()->text(), "Sensors");
    EXPECT_EQ(dialog->videoUrlField()->text(), "abc.mp4");
    EXPECT_EQ(dialog->durationField()->text(), "30");
    EXPECT_EQ(dialog->editor()->toPlainText().trimmed(), "Light and dark") << "reopens as plain text";
    // Clearing the address and the duration must hand back no video and no duration, not empty
    // values.
    dialog->videoUrlField()->clear();
    dialog->durationField()->setText("");
    click(dialog->saveButton());
    ASSERT_TRUE(editorClosed());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].id, topic.id);
    EXPECT_EQ(saved[0].videoUrl, std::nullopt);
    EXPECT_EQ(saved[0].durationMinutes, std::nullopt);
    EXPECT_EQ(saved[0].pdfUrls, topic.pdfUrls);
    EXPECT_TRUE(waitForBar("Topic updated successfully!"));

    // Cancel and the close button hand back nothing.
    saved.clear();
    // Once through Cancel and once through the close button, each after changing the title.
    for (bool viaClose : {false, true}) {
        dialog = openEditor(topic);
        ASSERT_NE(dialog, nullptr);
        dialog->titleField()->setText("Changed");
        if (viaClose) click(dialog->closeButton());
        else click(dialog->cancelButton());
        ASSERT_TRUE(editorClosed());
    }
    EXPECT_TRUE(saved.isEmpty());
}

TEST_F(TopicEditor, UploadLimitsAreInclusiveAndAFailedUploadOffersRetry) {
    TopicEditDialog* dialog = openEditor();
    ASSERT_NE(dialog, nullptr);
    // PDFs: exactly 10 MiB is stored; one byte more is refused before any upload.
    pickReturns({sizedFile("exact.pdf", 10 * 1024 * 1024)});
    click(dialog->addPdfButton());
    ASSERT_TRUE(waitUntil([&] { return dialog->pdfUrls().size() == 1; }));
    EXPECT_TRUE(waitForBar("PDF uploaded successfully!"));
    const QString url = dialog->pdfUrls()[0];
    // The stored address is the public object URL of the course_pdfs bucket; its last path
    // segment, taken by section('/', -1), is the object name.
    EXPECT_TRUE(url.startsWith(backend().url() + "/storage/v1/object/public/course_pdfs/"));
    EXPECT_EQ(backend().sql(QStringLiteral("select metadata->>'size' from storage.objects where bucket_id = 'course_pdfs' and name = '%1'")
                                .arg(url.section('/', -1))),
              "10485760");

    pickReturns({sizedFile("over.pdf", 10 * 1024 * 1024 + 1)});
    click(dialog->addPdfButton());
    const QString pdfFailure = "Failed to upload PDF: Exception: PDF size must be less than 10MB";
    ASSERT_TRUE(waitUntil([&] { return bars.contains(pdfFailure); }));
    // The refusal comes before any upload: the dialog is not uploading, still lists one PDF and
    // can still save.
    EXPECT_FALSE(dialog->isUploading());
    EXPECT_EQ(dialog->pdfUrls().size(), 1);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    // "Retry" runs the upload again: now with a file that fits.
    QWidget* bar = ui::MessageBarHost::of(window.get())->currentBar();
    ASSERT_NE(bar, nullptr);
    QPushButton* retry = nullptr;
    for (QPushButton* b : bar->findChildren<QPushButton*>())
        if (b->text() == "Retry") retry = b;
    ASSERT_NE(retry, nullptr);
    // The picker's next answer is set before Retry is pressed, so the rerun picks the small file.
    pickReturns({sizedFile("small.pdf", 1000)});
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return dialog->pdfUrls().size() == 2; }));
    takeBars();
    // Both uploaded PDFs appear as rows in the dialog.
    EXPECT_EQ(dialog->findChildren<QLabel*>("pdfTitle").size(), 2);

    // Videos: one byte over 100 MiB is refused, exactly 100 MiB is stored.
    pickReturns({sizedFile("over.mp4", edtech::SupabaseService::kMaxVideoBytes + 1)});
    click(dialog->uploadVideoButton());
    // kMaxVideoBytes + 1 is refused with the message wrapped twice in the Failed to upload video
    // prefix, and no video path is kept.
    ASSERT_TRUE(waitUntil([&] { return bars.contains("Failed to upload video: Exception: Failed to upload video: "
                                                     "Exception: Video size should be less than 100MB"); }))
        << bars.join(" | ").toStdString();
    EXPECT_FALSE(dialog->uploadedVideoPath());
    takeBars();
    pickReturns({sizedFile("exact.mp4", edtech::SupabaseService::kMaxVideoBytes)});
    click(dialog->uploadVideoButton());
    // The busy state is checked while the exact-size upload is still running.
    ASSERT_TRUE(waitUntil([&] { return dialog->isUploading(); }));
    // Busy: both upload buttons read "Uploading..." beside a small spinner.
    for (QPushButton* button : {dialog->uploadVideoButton(), dialog->addPdfButton()}) {
        EXPECT_EQ(button->text(), "Uploading...");
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(ui::ButtonSpinner::of(button)->isSpinning());
    }
    // A longer timeout for the upload of kMaxVideoBytes.
    ASSERT_TRUE(waitUntil([&] { return dialog->uploadedVideoPath().has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(waitForBar("Video uploaded successfully!"));
    // "Remove" forgets the upload and frees the address field again.
    click(dialog->removeVideoButton());
    EXPECT_FALSE(dialog->uploadedVideoPath());
    EXPECT_TRUE(dialog->videoUrlField()->isEnabled());
    EXPECT_TRUE(dialog->videoUrlField()->text().isEmpty());
    // Cancelling the PDF pick never starts an upload.
    pickReturns({});
    // An empty list from the picker is a cancelled pick: the button keeps its idle label and the
    // PDF count stays at two.
    click(dialog->addPdfButton());
    settle();
    EXPECT_EQ(dialog->addPdfButton()->text(), "Add PDF Resource");
    EXPECT_EQ(dialog->pdfUrls().size(), 2);
}

TEST_F(TopicEditor, PreviewShowsWhatTheEditTabHolds) {
    // A topic with no title, lesson or video but two PDF addresses.
    TopicEditDialog* dialog = openEditor(TopicData("", "", std::nullopt, {"https://x.example/a.pdf", "https://x.example/b.pdf"}, std::nullopt));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(1);
    settle();
    QWidget* preview = dialog->previewPage();
    // The preview shows the placeholder Topic Title for an empty title and labels PDFs by
    // position, Resource 2.pdf for the second, not by their file names.
    EXPECT_TRUE(showsText(preview, "Topic Title"));
    EXPECT_TRUE(showsText(preview, "Resource 2.pdf"));
    EXPECT_FALSE(showsText(preview, "Video Attached"));

    // Back on the Edit tab the fields are filled; switching to Preview again must show each value.
    dialog->tabs()->setCurrentIndex(0);
    dialog->titleField()->setText("Gear ratios");
    dialog->durationField()->setText("15");
    dialog->editor()->textEdit()->setPlainText("Small gear turns a large one");
    dialog->videoUrlField()->setText("https://videos.example/gears.mp4");
    dialog->tabs()->setCurrentIndex(1);
    settle();
    for (const char* text : {"Gear ratios", "15 minutes", "Content Preview", "Attached Resources", "Video Attached",
                             "Video will be available for students"})
        EXPECT_TRUE(showsText(preview, text)) << text;
    // The lesson text is rendered in the preview's HtmlView.
    auto* lesson = preview->findChild<richtext::HtmlView*>();
    ASSERT_NE(lesson, nullptr);
    EXPECT_TRUE(lesson->toPlainText().contains("Small gear turns a large one")) << lesson->toPlainText().toStdString();
}
