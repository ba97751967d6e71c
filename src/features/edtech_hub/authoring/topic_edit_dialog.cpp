/*
 * Shows a bottom-sheet form for adding or editing one topic. The Edit tab holds the title,
 * duration, rich-text lesson, PDF list and video upload or URL. The Preview tab is rebuilt from
 * the current values each time it is shown. m_pdfUrls, m_uploadedVideoPath and m_uploading are
 * shared state, and refreshVideoSection matches every upload-related control to them. Saving
 * validates the form, builds a TopicData that keeps the id when editing, hands it to the onSave
 * callback, closes the sheet with true and shows a success bar on the window. Uploads run as
 * detached coroutines guarded by QPointer and offer Retry when they fail.
 */
#include "features/edtech_hub/authoring/topic_edit_dialog.h"

#include "core/widgets/style/widget_style.h"
#include "features/edtech_hub/authoring/authoring_kit.h"
#include "features/edtech_hub/authoring/course_writes.h"
#include "features/edtech_hub/lesson/lesson_rich_text.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/richtext/rich_text_editor.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tab_strip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace authoring {

namespace {

// The three selectors cover the scroll area, its viewport and the content widget, so the whole
// sheet page is white.
QScrollArea* scrolling(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setStyleSheet(QStringLiteral("#sheetScroll, #sheetScroll > QWidget, #sheetScroll > QWidget > QWidget { background: white; }"));
    return scroll;
}

// Returns the card and hands back its layout through column. The name serves as both the object
// name and the style selector, so each card is styled only by its own name.
QWidget* card(QWidget* parent, QVBoxLayout** column, const QString& name = QStringLiteral("previewCard")) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }").arg(name));
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(16, 14, 16, 14);
    (*column)->setSpacing(8);
    return box;
}

// The returned layout has no parent. Whichever layout it is added to takes ownership of it.
QHBoxLayout* iconRow(const QString& icon, const QColor& color, const QString& text, int px, QFont::Weight weight,
                     QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(wstyle::iconLabel(icon, color, 20, parent));
    auto* label = wstyle::text(text, px, weight, QColor(0, 0, 0, 222), parent);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return row;
}

} // namespace

// The sheet is in edit mode when a topic is given. The PDF list is copied, so removals change only
// m_pdfUrls until save.
TopicEditDialog::TopicEditDialog(std::optional<TopicData> topic, OnSave onSave, QWidget* parent)
    : QWidget(parent), m_topic(std::move(topic)), m_onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("topicEditDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#topicEditDialog { background: white; }") + formStyle());
    const bool editing = m_topic.has_value();
    if (editing) m_pdfUrls = m_topic->pdfUrls;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 4, 8, 8);
    header->setSpacing(10);
    header->addWidget(wstyle::iconLabel(editing ? QStringLiteral("edit") : QStringLiteral("add_circle"),
                                        wstyle::primary(), 26, this));
    auto* title = wstyle::text(editing ? QStringLiteral("Edit Topic") : QStringLiteral("Add New Topic"), 20,
                               QFont::Bold, QColor(0, 0, 0, 222), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    header->addWidget(title, 1);
    m_close = new QToolButton(this);
    m_close->setIcon(ui::materialIcon(QStringLiteral("close"), ui::Colors::black54(), 24));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    // Close and Cancel close the sheet without a value. Only _saveTopic closes it with true.
    connect(m_close, &QToolButton::clicked, this, [this] { ui::closeDialog(this); });
    header->addWidget(m_close);
    column->addLayout(header);

    m_tabs = new ui::TabStrip({QStringLiteral("Edit"), QStringLiteral("Preview")}, this);
    m_tabs->setColors(wstyle::primary(), QColor(0x75, 0x75, 0x75));
    m_tabs->tab(0)->setIcon(ui::materialIcon(QStringLiteral("edit_note"), wstyle::primary(), 20));
    m_tabs->tab(1)->setIcon(ui::materialIcon(QStringLiteral("visibility"), wstyle::primary(), 20));
    column->addWidget(m_tabs);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildEditTab());
    m_pages->addWidget(buildPreviewTab());
    column->addWidget(m_pages, 1);
    connect(m_tabs, &ui::TabStrip::currentChanged, this, [this](int index) { showTab(index); });

    // Action bar
    auto* actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("topicActions"));
    actions->setAttribute(Qt::WA_StyledBackground, true);
    actions->setStyleSheet(QStringLiteral("#topicActions { background: white; border-top: 1px solid #EEEEEE; }"));
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(16, 10, 16, 12);
    row->setSpacing(12);
    m_cancel = outlinedButton(QStringLiteral("Cancel"), QString(), actions);
    m_cancel->setMinimumHeight(46);
    connect(m_cancel, &QPushButton::clicked, this, [this] { ui::closeDialog(this); });
    row->addWidget(m_cancel, 1);
    // It is stored as a QPushButton. refreshVideoSection casts it back to BusyButton.
    auto* save = new BusyButton(editing ? QStringLiteral("Save Changes") : QStringLiteral("Add Topic"), actions);
    save->setIcon(ui::materialIcon(QStringLiteral("save"), Qt::white, 20));
    m_save = save;
    connect(m_save, &QPushButton::clicked, this, [this] { _saveTopic(); });
    row->addWidget(m_save, 2);
    column->addWidget(actions);

    // Initial values
    if (editing) {
        // These fields exist only after buildEditTab, so they are filled here rather than earlier.
        m_title->setText(m_topic->title);
        // An existing video, even an uploaded object name, appears as URL text.
        // m_uploadedVideoPath stays empty, so the upload section stays visible.
        m_videoUrl->setText(m_topic->videoUrl.value_or(QString()));
        if (m_topic->durationMinutes) m_duration->setText(QString::number(*m_topic->durationMinutes));
        // The stored HTML notes are converted into the editor's document.
        m_editor->setDocument(LessonRichText::_parseHtmlToQuill(m_topic->notes));
    }
    // Runs for new topics as well, to hide the empty PDF list and set the video controls.
    rebuildPdfCards();
    refreshVideoSection();
}

// The dialog has no parent until the sheet takes it. The await lasts until the sheet closes.
QCoro::Task<void> TopicEditDialog::open(QWidget* from, std::optional<TopicData> topic, OnSave onSave) {
    auto* dialog = new TopicEditDialog(std::move(topic), std::move(onSave));
    co_await ui::showModalBottomSheet(from, dialog, ui::SheetHeight::draggable);
}

int TopicEditDialog::currentTab() const { return m_tabs->currentIndex(); }

QWidget* TopicEditDialog::buildEditTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    m_title = new FormField(QStringLiteral("Topic Title *"), QStringLiteral("Enter a descriptive topic title"), 1,
                            [](const QString& text) {
                                return text.trimmed().isEmpty() ? QStringLiteral("Title is required") : QString();
                            },
                            page);
    column->addWidget(m_title);

    m_duration = new FormField(QStringLiteral("Estimated Duration"), QStringLiteral("15"), 1, {}, page);
    // Only digits are accepted, and empty input passes, so the duration stays optional.
    m_duration->line()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")),
                                                                     m_duration->line()));
    m_duration->line()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_duration->setSuffix(QStringLiteral("minutes"));
    column->addWidget(m_duration);

    auto* lesson = new QWidget(page);
    auto* lessonColumn = new QVBoxLayout(lesson);
    lessonColumn->setContentsMargins(0, 0, 0, 0);
    lessonColumn->setSpacing(8);
    lessonColumn->addWidget(heading(QStringLiteral("Lesson Content *"), QStringLiteral("Write your lesson content with formatting"), lesson));
    m_editor = new richtext::RichTextEditor(lesson);
    m_editor->setObjectName(QStringLiteral("lessonEditor"));
    m_editor->setMinimumHeight(250);
    m_editor->setMaximumHeight(400);
    m_editor->setStyleSheet(QStringLiteral("#lessonEditor { border: 1px solid #D0D0D0; border-radius: 10px; }"));
    lessonColumn->addWidget(m_editor);
    auto* tip = wstyle::text(QStringLiteral("Use the toolbar to format text, add headers, lists, and more"), 12,
                             QFont::Normal, QColor(0x75, 0x75, 0x75), lesson);
    tip->setWordWrap(true);
    lessonColumn->addWidget(tip);
    column->addWidget(lesson);

    column->addWidget(heading(QStringLiteral("PDF Resources"),
                              QStringLiteral("Add supplementary materials (PDFs, slides, references)"), page));
    m_pdfList = new QWidget(page);
    m_pdfLayout = new QVBoxLayout(m_pdfList);
    m_pdfLayout->setContentsMargins(0, 0, 0, 0);
    m_pdfLayout->setSpacing(8);
    column->addWidget(m_pdfList);
    m_addPdf = outlinedButton(QStringLiteral("Add PDF Resource"), QStringLiteral("upload_file"), page);
    connect(m_addPdf, &QPushButton::clicked, this, [this] { base::startDetached(_uploadPdfFile()); });
    column->addWidget(m_addPdf);

    column->addWidget(heading(QStringLiteral("Topic Video (Optional)"), QStringLiteral("Add a video explanation or tutorial"), page));
    m_uploadVideo = outlinedButton(QStringLiteral("Upload Video File"), QStringLiteral("video_call"), page);
    connect(m_uploadVideo, &QPushButton::clicked, this, [this] { base::startDetached(_uploadTopicVideo()); });
    column->addWidget(m_uploadVideo);
    m_orDivider = new QWidget(page);
    auto* orRow = new QHBoxLayout(m_orDivider);
    orRow->setContentsMargins(0, 4, 0, 4);
    auto line = [this] {
        auto* rule = new QFrame(m_orDivider);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        return rule;
    };
    orRow->addWidget(line(), 1);
    orRow->addWidget(wstyle::text(QStringLiteral("OR"), 12, QFont::DemiBold, QColor(0x9E, 0x9E, 0x9E), m_orDivider));
    orRow->addWidget(line(), 1);
    column->addWidget(m_orDivider);
    m_videoDone = new QWidget(page);
    m_videoDone->setObjectName(QStringLiteral("videoDone"));
    m_videoDone->setAttribute(Qt::WA_StyledBackground, true);
    m_videoDone->setStyleSheet(QStringLiteral("#videoDone { background: #E8F5E9; border: 1px solid #A5D6A7; border-radius: 10px; }"));
    auto* doneRow = new QHBoxLayout(m_videoDone);
    doneRow->setContentsMargins(12, 8, 8, 8);
    doneRow->addWidget(wstyle::iconLabel(QStringLiteral("check_circle"), ui::Colors::green(), 22, m_videoDone));
    doneRow->addWidget(wstyle::text(QStringLiteral("Video uploaded successfully"), 14, QFont::Medium,
                                    QColor(0x2E, 0x7D, 0x32), m_videoDone), 1);
    m_removeVideo = new QPushButton(QStringLiteral("Remove"), m_videoDone);
    m_removeVideo->setCursor(Qt::PointingHandCursor);
    m_removeVideo->setStyleSheet(QStringLiteral("QPushButton { color: #F44336; border: none; font-weight: 600; padding: 6px; }"));
    connect(m_removeVideo, &QPushButton::clicked, this, [this] { _removeVideo(); });
    doneRow->addWidget(m_removeVideo);
    column->addWidget(m_videoDone);
    m_videoUrl = new QLineEdit(page);
    m_videoUrl->setPlaceholderText(QStringLiteral("https://www.youtube.com/watch?v=..."));
    m_videoUrl->setAccessibleName(QStringLiteral("Video URL"));
    auto* videoLabel = wstyle::text(QStringLiteral("Video URL"), 14, QFont::DemiBold, QColor(0, 0, 0, 190), page);
    column->addWidget(videoLabel);
    column->addWidget(m_videoUrl);
    column->addStretch(1);
    return scrolling(page, this);
}

QWidget* TopicEditDialog::buildPreviewTab() {
    m_previewPage = new QWidget;
    m_previewPage->setObjectName(QStringLiteral("previewPage"));
    m_previewLayout = new QVBoxLayout(m_previewPage);
    m_previewLayout->setContentsMargins(16, 16, 16, 16);
    m_previewLayout->setSpacing(12);
    return scrolling(m_previewPage, this);
}

void TopicEditDialog::showTab(int index) {
    if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);
    // Rebuilt on every switch to Preview so it reflects edits made since the last look.
    if (index == 1) rebuildPreview();
    m_pages->setCurrentIndex(index);
}

void TopicEditDialog::rebuildPreview() {
    // Removes everything from the last build, including the trailing stretch. Widgets are deleted
    // later because a click handler may still be running in one of them.
    while (QLayoutItem* item = m_previewLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    QWidget* page = m_previewPage;
    QVBoxLayout* column = nullptr;

    QWidget* titleCard = card(page, &column, QStringLiteral("previewTitleCard"));
    // An empty title shows a placeholder in the preview only.
    const QString title = m_title->text().isEmpty() ? QStringLiteral("Topic Title") : m_title->text();
    auto* titleLabel = wstyle::text(title, 20, QFont::Bold, QColor(0, 0, 0, 222), titleCard);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    if (!m_duration->text().isEmpty())
        column->addLayout(iconRow(QStringLiteral("schedule"), QColor(0x75, 0x75, 0x75),
                                  m_duration->text() + QStringLiteral(" minutes"), 14, QFont::Normal, titleCard));
    m_previewLayout->addWidget(titleCard);

    QWidget* content = card(page, &column, QStringLiteral("previewContentCard"));
    column->addWidget(wstyle::text(QStringLiteral("Content Preview"), 16, QFont::Bold, QColor(0, 0, 0, 222), content));
    // The preview is built from the editor's current document, not from saved notes.
    QWidget* lessonPreview = LessonRichText::_buildHtmlPreview(*m_editor, content);
    if (auto* frame = qobject_cast<QFrame*>(lessonPreview)) frame->setFrameShape(QFrame::NoFrame);
    column->addWidget(lessonPreview);
    m_previewLayout->addWidget(content);

    if (!m_pdfUrls.isEmpty()) {
        QWidget* resources = card(page, &column, QStringLiteral("previewResourcesCard"));
        column->addWidget(wstyle::text(QStringLiteral("Attached Resources"), 16, QFont::Bold, QColor(0, 0, 0, 222), resources));
        // Resources are named by position only, for example "Resource 2.pdf" for the second URL.
        for (int i = 0; i < m_pdfUrls.size(); ++i) {
            auto* row = iconRow(QStringLiteral("picture_as_pdf"), ui::Colors::red(),
                                QStringLiteral("Resource %1.pdf").arg(i + 1), 14, QFont::Normal, resources);
            row->addWidget(wstyle::iconLabel(QStringLiteral("download"), QColor(0x75, 0x75, 0x75), 20, resources));
            column->addLayout(row);
        }
        m_previewLayout->addWidget(resources);
    }
    // The video card shows for either source, uploaded or typed.
    if (m_uploadedVideoPath || !m_videoUrl->text().isEmpty()) {
        QWidget* video = card(page, &column, QStringLiteral("previewVideoCard"));
        column->addLayout(iconRow(QStringLiteral("play_circle"), ui::Colors::green(), QStringLiteral("Video Attached"), 16,
                                  QFont::Bold, video));
        column->addWidget(wstyle::text(QStringLiteral("Video will be available for students"), 13, QFont::Normal,
                                       QColor(0x75, 0x75, 0x75), video));
        m_previewLayout->addWidget(video);
    }
    m_previewLayout->addStretch(1);
}

void TopicEditDialog::rebuildPdfCards() {
    // Cards are rebuilt from m_pdfUrls each time, so positions and labels are renumbered after a
    // removal.
    while (QLayoutItem* item = m_pdfLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_pdfUrls.size(); ++i) {
        auto* row = new QWidget(m_pdfList);
        row->setObjectName(QStringLiteral("pdfCard"));
        row->setAttribute(Qt::WA_StyledBackground, true);
        row->setStyleSheet(QStringLiteral("#pdfCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 8, 4, 8);
        layout->setSpacing(10);
        layout->addWidget(wstyle::iconLabel(QStringLiteral("picture_as_pdf"), ui::Colors::red(), 26, row));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = wstyle::text(QStringLiteral("Resource %1").arg(i + 1), 14, QFont::DemiBold, QColor(0, 0, 0, 222), row);
        name->setObjectName(QStringLiteral("pdfTitle"));
        texts->addWidget(name);
        const QString url = m_pdfUrls.at(i);
        // Shows the text after the last '/'. A URL with no '/' gives an index of -1 plus 1, which
        // is 0, so the whole URL is shown.
        auto* file = wstyle::elidedText(url.mid(url.lastIndexOf(QLatin1Char('/')) + 1), 1, 12, QFont::Normal,
                                        QColor(0x75, 0x75, 0x75), row);
        texts->addWidget(file);
        layout->addLayout(texts, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("deletePdfButton"));
        remove->setIcon(ui::materialIcon(QStringLiteral("delete"), ui::Colors::red(), 20));
        remove->setToolTip(QStringLiteral("Delete"));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            // Each card's handler holds its index from this build. The check skips a removal whose
            // index is no longer in range.
            if (i < m_pdfUrls.size()) m_pdfUrls.removeAt(i);
            rebuildPdfCards();
        });
        layout->addWidget(remove);
        m_pdfLayout->addWidget(row);
    }
    // The list is hidden when it has no PDFs, so no empty box shows.
    m_pdfList->setVisible(!m_pdfUrls.isEmpty());
}

// An uploaded video hides the upload button and the OR divider, shows the done banner and disables
// the URL field. Any upload in progress, of a video or a PDF, disables upload, add, URL and Cancel
// and marks Save as busy.
void TopicEditDialog::refreshVideoSection() {
    const bool uploaded = m_uploadedVideoPath.has_value();
    m_uploadVideo->setVisible(!uploaded);
    m_orDivider->setVisible(!uploaded);
    m_videoDone->setVisible(uploaded);
    m_videoUrl->setEnabled(!uploaded && !m_uploading);
    const QString uploading = QStringLiteral("Uploading...");
    m_uploadVideo->setText(m_uploading ? uploading : QStringLiteral("Upload Video File"));
    m_addPdf->setText(m_uploading ? uploading : QStringLiteral("Add PDF Resource"));
    m_uploadVideo->setEnabled(!m_uploading);
    m_addPdf->setEnabled(!m_uploading);
    ui::ButtonSpinner::of(m_uploadVideo, wstyle::primary())->setSpinning(m_uploading);
    ui::ButtonSpinner::of(m_addPdf, wstyle::primary())->setSpinning(m_uploading);
    m_cancel->setEnabled(!m_uploading);
    // The cast is valid because m_save is always the BusyButton made in the constructor.
    static_cast<BusyButton*>(m_save)->setBusy(m_uploading);
}

void TopicEditDialog::setUploading(bool uploading) {
    m_uploading = uploading;
    refreshVideoSection();
}

void TopicEditDialog::showBar(const QString& text, const QColor& color, bool floating, std::function<void()> retry) {
    ui::MessageBarSpec spec;
    spec.text = text;
    spec.background = color;
    spec.floating = floating;
    // The bar gets a Retry action only when a retry callback is given.
    if (retry) spec.action = ui::MessageBarAction{QStringLiteral("Retry"), std::move(retry)};
    ui::MessageBarHost::of(this)->show(spec);
}

// Validates the title first, then the lesson text. Either failure returns to the Edit tab with an
// orange bar and leaves the sheet open.
void TopicEditDialog::_saveTopic() {
    const bool titleValid = m_title->validate();
    if (!titleValid) {
        showTab(0);
        showBar(QStringLiteral("Please fill in all required fields"), ui::Colors::orange());
        return;
    }
    if (m_editor->toPlainText().trimmed().isEmpty()) {
        showTab(0);
        showBar(QStringLiteral("Please add lesson content"), ui::Colors::orange());
        return;
    }
    try {
        std::optional<QString> video;
        // An uploaded video wins over typed URL text. With neither, the topic has no video.
        if (m_uploadedVideoPath) video = m_uploadedVideoPath;
        else if (!m_videoUrl->text().isEmpty()) video = m_videoUrl->text();
        std::optional<qint64> duration;
        if (!m_duration->text().isEmpty()) {
            bool ok = false;
            // A number too large for qint64 fails to parse, so ok stays false and no duration is
            // stored.
            const qint64 value = m_duration->text().toLongLong(&ok);
            if (ok) duration = value;
        }
        const QString notes = LessonRichText::_convertQuillToHtml(*m_editor);
        const QString title = m_title->text().trimmed();
        const bool editing = m_topic.has_value();
        // Editing keeps the topic's id, while a new topic draws a fresh UUID.
        const TopicData result = editing ? m_topic->copyWith(title, notes, video, m_pdfUrls, duration)
                                         : TopicData(title, notes, video, m_pdfUrls, duration);
        // The bars belong to the window, which outlives the sheet.
        QWidget* host = window();
        // The callback runs before the close, and the sheet then closes with true.
        if (m_onSave) m_onSave(result);
        ui::closeDialog(this, true);
        ui::MessageBarSpec spec;
        spec.text = editing ? QStringLiteral("Topic updated successfully!") : QStringLiteral("Topic added successfully!");
        spec.background = ui::Colors::green();
        spec.floating = true;
        spec.action = ui::MessageBarAction{QStringLiteral("OK"), [] {}};
        // The "OK" action does nothing but dismiss the bar.
        ui::MessageBarHost::of(host)->show(spec);
    } catch (const std::exception& e) {
        showBar(QStringLiteral("Failed to save topic: ") + base::errorText(e), ui::Colors::red(), true);
    }
}

// Marks the sheet as uploading and awaits the video upload. An empty result only clears the
// uploading state. Success stores the object name and clears the URL text so there is a single
// video source. Failure offers Retry, which starts the whole upload again.
QCoro::Task<void> TopicEditDialog::_uploadTopicVideo() {
    QPointer<TopicEditDialog> self(this);
    setUploading(true);
    try {
        const std::optional<QString> name = co_await edtech::SupabaseService().uploadCourseVideo(this);
        if (!self) co_return;
        if (!name) {
            self->setUploading(false);
            co_return;
        }
        self->m_uploadedVideoPath = name;
        self->m_videoUrl->clear();
        self->setUploading(false);
        self->showBar(QStringLiteral("Video uploaded successfully!"), ui::Colors::green());
    } catch (const std::exception& e) {
        if (!self) co_return;
        self->setUploading(false);
        self->showBar(QStringLiteral("Failed to upload video: ") + base::errorText(e), ui::Colors::red(), false,
                      [self] {
                          if (self) base::startDetached(self->_uploadTopicVideo());
                      });
    }
}

QCoro::Task<void> TopicEditDialog::_uploadPdfFile() {
    QPointer<TopicEditDialog> self(this);
    // The picker comes first, so cancelling it never puts the sheet into the uploading state.
    const std::optional<QString> picked = co_await ui::pickPdf(this);
    if (!self || !picked) co_return;
    self->setUploading(true);
    try {
        // CourseWrites stores the PDF and returns its public URL. It raises on failure, including
        // files over kMaxPdfBytes.
        const QString url = co_await CourseWrites().uploadPdf(*picked);
        if (!self) co_return;
        self->m_pdfUrls.append(url);
        self->rebuildPdfCards();
        self->setUploading(false);
        self->showBar(QStringLiteral("PDF uploaded successfully!"), ui::Colors::green());
    } catch (const std::exception& e) {
        if (!self) co_return;
        base::consolePrint(QStringLiteral("Error uploading PDF: ") + base::errorText(e));
        self->setUploading(false);
        self->showBar(QStringLiteral("Failed to upload PDF: ") + base::errorText(e), ui::Colors::red(), false,
                      [self] {
                          // Retry opens the picker again rather than reusing the file that failed.
                          if (self) base::startDetached(self->_uploadPdfFile());
                      });
    }
}

// Clears both video sources, so a saved topic from here has no video unless one is added again.
void TopicEditDialog::_removeVideo() {
    m_uploadedVideoPath.reset();
    m_videoUrl->clear();
    refreshVideoSection();
}

} // namespace authoring
