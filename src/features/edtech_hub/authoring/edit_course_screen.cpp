/*
 * Builds the page on which a course's creator edits its details and topics or deletes it. It has a
 * details tab (title, description, thumbnail and intro video) and a topics tab that is filled only
 * from a backend read. Every async action calls begin and end on one shared busy counter, and that
 * counter drives the Update button. Each coroutine holds a QPointer because the screen can be
 * destroyed while it awaits. Loading fills m_stored and m_storedRows, and the update reads them
 * back: an untouched video, image or topic is written with its stored value. Update and delete
 * first check that the signed-in user created the course, then call CourseWrites and pop the page
 * with true.
 */
#include "features/edtech_hub/authoring/edit_course_screen.h"

#include "core/widgets/style/widget_style.h"
#include "features/edtech_hub/authoring/authoring_kit.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tab_strip.h"

#include <QDialog>
#include <QLineEdit>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace authoring {

EditCourseScreen::EditCourseScreen(CourseModel course, QWidget* parent)
    : QWidget(parent), m_course(std::move(course)) {
    setObjectName(QStringLiteral("editCourseScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#editCourseScreen { background: #F5F5F5; }") + formStyle());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new ui::PageAppBar(QStringLiteral("Edit Course"), this);
    bar->showBackButton();
    m_delete = bar->addIconButton(QStringLiteral("delete"), QStringLiteral("Delete Course"), QStringLiteral("deleteCourseButton"));
    // The confirmation dialog is part of _deleteCourse itself, so clicking the button only starts
    // the coroutine and nothing is deleted before the author confirms.
    connect(m_delete, &QToolButton::clicked, this, [this] { base::startDetached(_deleteCourse()); });
    column->addWidget(bar);

    m_tabs = new ui::TabStrip({QStringLiteral("Course Details"), QStringLiteral("Topics")}, this);
    m_tabs->setColors(wstyle::primary(), QColor(0x75, 0x75, 0x75));
    m_tabs->tab(0)->setIcon(ui::materialIcon(QStringLiteral("info"), wstyle::primary(), 20));
    m_tabs->tab(1)->setIcon(ui::materialIcon(QStringLiteral("list"), wstyle::primary(), 20));
    column->addWidget(m_tabs);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(_buildCourseDetailsTab());
    m_pages->addWidget(_buildTopicsTab());
    column->addWidget(m_pages, 1);
    // The stack's page indices follow the order of addWidget above: 0 is details and 1 is topics,
    // matching the strip's labels.
    connect(m_tabs, &ui::TabStrip::currentChanged, this, [this](int index) { showTab(index); });

    m_update = new BusyButton(QStringLiteral("Update Course"));
    m_update->setObjectName(QStringLiteral("updateCourseButton"));
    connect(m_update, &QPushButton::clicked, this, [this] { base::startDetached(_updateCourse()); });
    column->addWidget(bottomBar(m_update, this));
    // The counter must exist before the refreshUpdateButton call below, which dereferences both
    // m_update and m_busy. The callback ignores its flag and re-reads the counter's state.
    m_busy = std::make_unique<BusyCounter>([this](bool) { refreshUpdateButton(); });
    refreshUpdateButton();

    // Loaded once the screen is on its route, so a failure's bar shows on it.
    QTimer::singleShot(0, this, [this] { base::startDetached(_loadTopics()); });
}

// Defaulted here rather than in the header because std::unique_ptr<BusyCounter> needs the complete
// type at destruction, and the header only forward-declares it.
EditCourseScreen::~EditCourseScreen() = default;

QPushButton* EditCourseScreen::updateButton() const { return m_update; }

// setBusy runs first. While idle and before topics are loaded, whatever enabled state it leaves is
// then forced to disabled. A failed load therefore leaves Update disabled for the life of the
// screen.
void EditCourseScreen::refreshUpdateButton() {
    m_update->setBusy(m_busy->busy());
    // Topics are only written from a list read from the backend.
    if (!m_busy->busy() && !m_topicsLoaded) m_update->setEnabled(false);
}

void EditCourseScreen::showTab(int index) {
    // When this runs from the strip's own currentChanged, the index already matches, so the strip
    // is not set a second time.
    if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);
    m_pages->setCurrentIndex(index);
}

void EditCourseScreen::_showErrorSnackBar(const QString& text) {
    ui::Navigator* nav = ui::Navigator::of(this);
    // If the user has navigated away while a call was pending, the bar is skipped. Without a
    // navigator it is always shown.
    if (nav && !nav->isCurrent(this)) return;
    ui::showErrorBar(this, text);
}

QWidget* EditCourseScreen::_buildCourseDetailsTab() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    m_title = new FormField(QStringLiteral("Course Title *"), QString(), 1, requiredText(QStringLiteral("Title is required")), page);
    m_title->line()->addAction(ui::materialIcon(QStringLiteral("title"), QColor(0x75, 0x75, 0x75), 20), QLineEdit::LeadingPosition);
    m_title->setText(m_course.title);
    column->addWidget(m_title);
    m_description = new FormField(QStringLiteral("Course Description *"), QString(), 4,
                                  requiredText(QStringLiteral("Description is required")), page);
    m_description->setText(m_course.description);
    column->addWidget(m_description);

    column->addWidget(heading(QStringLiteral("Course Thumbnail"), QString(), page));
    // The preview starts on the course's own image and stays hidden when that address is empty.
    m_imageUrl = m_course.imageUrl;
    m_image = new ui::NetworkImage(page);
    m_image->setObjectName(QStringLiteral("thumbnailPreview"));
    m_image->setFixedHeight(200);
    m_image->setFit(ui::NetworkImage::Fit::cover);
    m_image->setCornerRadius(12);
    m_image->setFallbackIcon(QStringLiteral("error"), QColor(0x9E, 0x9E, 0x9E), QColor(0xEE, 0xEE, 0xEE));
    m_image->setUrl(m_imageUrl);
    m_image->setVisible(!m_imageUrl.isEmpty());
    column->addWidget(m_image);
    m_changeImage = outlinedButton(QStringLiteral("Change Image"), QStringLiteral("image"), page);
    connect(m_changeImage, &QPushButton::clicked, this, [this] { base::startDetached(_uploadCourseImage()); });
    column->addWidget(m_changeImage);

    column->addWidget(heading(QStringLiteral("Course Introduction Video"), QString(), page));
    m_videoUrl = new FormField(QStringLiteral("Video URL (Optional)"), QStringLiteral("YouTube, Vimeo, or direct video URL"), 1, {}, page);
    m_videoUrl->line()->addAction(ui::materialIcon(QStringLiteral("link"), QColor(0x75, 0x75, 0x75), 20), QLineEdit::LeadingPosition);
    // Kept so _updateCourse can tell whether the author touched the field. A course without a
    // video starts with empty text.
    m_initialVideoText = m_course.videoUrl.value_or(QString());
    m_videoUrl->setText(m_initialVideoText);
    column->addWidget(m_videoUrl);
    m_uploadVideo = outlinedButton(QStringLiteral("Upload Video File"), QStringLiteral("videocam"), page);
    connect(m_uploadVideo, &QPushButton::clicked, this, [this] { base::startDetached(_uploadCourseVideo()); });
    column->addWidget(m_uploadVideo);
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* EditCourseScreen::_buildTopicsTab() {
    // Page 0 is a spinner and page 1 is the editor. Only a successful load switches to page 1, so
    // after a failure the spinner stays.
    m_topicsStack = new QStackedWidget(this);
    auto* waiting = new QWidget(m_topicsStack);
    auto* waitingColumn = new QVBoxLayout(waiting);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new ui::CircularProgressIndicator(waiting), 0, Qt::AlignHCenter);
    waitingColumn->addStretch(1);
    m_topicsStack->addWidget(waiting);
    m_topics = new TopicListEditor(TopicListEditor::Cards::chips, m_topicsStack);
    m_topicsStack->addWidget(m_topics);
    // This set only grows. topicsToWrite sends the editor's values only for stored topics whose
    // ids are in it.
    connect(m_topics, &TopicListEditor::topicSaved, this, [this](const QString& id) { m_savedInEditor.insert(id); });
    return m_topicsStack;
}

// Reads the stored course, turns each topics row into a TopicData and also keeps the raw row under
// its id. It then marks the topics loaded and shows the editor. On failure it logs and shows a
// bar, and m_topicsLoaded stays false. The busy count is ended on both paths, but only while the
// screen exists.
QCoro::Task<void> EditCourseScreen::_loadTopics() {
    QPointer<EditCourseScreen> self(this);
    // Copied before the await, because the screen may be destroyed while the read is pending.
    const QString courseId = m_course.id;
    m_busy->begin();
    try {
        StoredCourse stored = co_await CourseWrites().readStoredCourse(courseId);
        if (!self) co_return;
        QList<TopicData> topics;
        for (const QJsonObject& row : stored.topics) {
            topics.append(TopicData::fromRow(row));
            // fromRow takes the id from the row, so topics.last().id is this row's id. If two rows
            // share an id, the later row is kept.
            self->m_storedRows.insert(topics.last().id, row);
        }
        self->m_stored = std::move(stored);
        self->m_topics->setTopics(topics);
        // Set before m_busy->end() below, so the refresh that end triggers sees loaded as true and
        // enables Update.
        self->m_topicsLoaded = true;
        self->m_topicsStack->setCurrentIndex(1);
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error loading topics: ") + base::errorText(e));
        if (self) self->_showErrorSnackBar(QStringLiteral("Failed to load topics: ") + base::errorText(e));
    }
    if (self) self->m_busy->end();
}

QCoro::Task<void> EditCourseScreen::_uploadCourseImage() {
    QPointer<EditCourseScreen> self(this);
    m_busy->begin();
    try {
        const std::optional<QString> url = co_await edtech::SupabaseService().uploadCourseImage(this);
        // An empty result leaves the image and the stored image_url untouched.
        if (self && url) {
            // This is the only place m_uploadedImageUrl is set, and only then does an update send
            // a new image_url.
            self->m_uploadedImageUrl = url;
            self->m_imageUrl = *url;
            self->m_image->setUrl(*url);
            self->m_image->show();
        }
    } catch (const std::exception& e) {
        if (self) self->_showErrorSnackBar(QStringLiteral("Failed to upload image: ") + base::errorText(e));
    }
    if (self) self->m_busy->end();
}

QCoro::Task<void> EditCourseScreen::_uploadCourseVideo() {
    QPointer<EditCourseScreen> self(this);
    m_busy->begin();
    try {
        const std::optional<QString> name = co_await edtech::SupabaseService().uploadCourseVideo(this);
        // Putting the uploaded object name into the field makes its text differ from
        // m_initialVideoText, so the update sends it.
        if (self && name) self->m_videoUrl->setText(*name);
    } catch (const std::exception& e) {
        if (self) self->_showErrorSnackBar(QStringLiteral("Failed to upload video: ") + base::errorText(e));
    }
    if (self) self->m_busy->end();
}

// Turns each topic in the editor into a row, in editor order. Topics that exist in m_storedRows
// keep their id. New topics carry a fresh UUID that is not in the map, so they get no id. For
// example, stored topic "a" titled "Intro" and never saved in the editor goes out as "Intro" even
// if the editor shows something else. Once saved in the editor as "Intro 2", it goes out as "Intro
// 2".
QList<QJsonObject> EditCourseScreen::topicsToWrite() const {
    QList<QJsonObject> rows;
    for (const TopicData& topic : m_topics->topics()) {
        QJsonObject row = topic.toJson();
        const auto stored = m_storedRows.constFind(topic.id);
        if (stored != m_storedRows.constEnd()) {
            row.insert(QStringLiteral("id"), topic.id);
            // A topic the author did not save in the editor goes back as stored.
            if (!m_savedInEditor.contains(topic.id)) {
                // Copying the stored fields avoids fromRow/toJson round-trip changes. For example,
                // a stored duration of 12.5 would become 12, and a non-string video_url would
                // become null.
                for (const char* key : {"title", "notes", "video_url", "pdf_urls", "duration_minutes"})
                    row.insert(QLatin1String(key), stored->value(QLatin1String(key)));
            }
        }
        rows.append(row);
    }
    return rows;
}

bool EditCourseScreen::closeWithSuccess(const QString& message) {
    // The window is taken before the pop, so the success bar still has a host once the page is
    // gone.
    QWidget* window = this->window();
    ui::Navigator* nav = ui::Navigator::of(this);
    const bool shown = nav && nav->isCurrent(this);
    // The page is popped only when it is the current page. The bar is shown either way, and the
    // return value tells whether the pop happened.
    if (shown) nav->popPage(this, true);
    ui::showMessageBar(window, message, ui::Colors::green(), 4000);
    return shown;
}

QCoro::Task<void> EditCourseScreen::_updateCourse() {
    // No write happens before a successful load. Clicks while any upload, load or write is running
    // are ignored.
    if (!m_topicsLoaded || !m_stored || m_busy->busy()) co_return;
    bool valid = m_title->validate();
    // Both fields are validated, with description first in the expression, so both can show their
    // errors at once.
    valid = m_description->validate() && valid;
    if (!valid) co_return;
    QPointer<EditCourseScreen> self(this);
    m_busy->begin();
    try {
        CourseWrites writes;
        const QString user = writes.signedInUserId();
        // The creator check happens before any write. A course with no created_by is compared as
        // an empty string.
        if (m_course.createdBy.value_or(QString()) != user)
            throw base::AppException(QStringLiteral("Only the creator of a course can change it."));
        const QJsonObject& stored = m_stored->course;
        const QString videoText = m_videoUrl->text();
        // Unchanged text sends the stored value as it was, even null. Cleared text sends null, and
        // anything else sends the typed text. For example, an initial "intro.mp4" cleared to ""
        // becomes null.
        const QJsonValue video = videoText == m_initialVideoText
                                     ? stored.value(QStringLiteral("video_url"))
                                     : (videoText.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(videoText));
        QJsonObject values;
        values.insert(QStringLiteral("title"), m_title->text());
        values.insert(QStringLiteral("description"), m_description->text());
        // Without an upload in this session, the stored image_url is sent back unchanged.
        values.insert(QStringLiteral("image_url"), m_uploadedImageUrl ? QJsonValue(*m_uploadedImageUrl) : stored.value(QStringLiteral("image_url")));
        values.insert(QStringLiteral("video_url"), video);
        // Taken before the awaits, so the rows match the editor at the moment of the click.
        const QList<QJsonObject> topics = topicsToWrite();
        // The course row is written before the topics, so a failing update leaves the topics
        // untouched. A failing sync still reports an error after the row has been updated.
        co_await writes.updateCourse(m_course.id, values);
        co_await writes.syncCourseTopics(m_course.id, topics);
        if (!self) co_return;
        // Ending here and returning keeps the end at the bottom from running a second time.
        self->m_busy->end();
        self->closeWithSuccess(QStringLiteral("Course updated successfully!"));
        co_return;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error updating course: ") + base::errorText(e));
        if (self) self->_showErrorSnackBar(QStringLiteral("Failed to update course: ") + base::errorText(e));
    }
    if (self) self->m_busy->end();
}

// Builds and awaits a confirmation dialog. Only a Bool true answer from the Delete button goes on
// to the creator check and the delete.
QCoro::Task<void> EditCourseScreen::_deleteCourse() {
    QPointer<EditCourseScreen> self(this);
    auto* dialog = new QDialog(window());
    dialog->setWindowTitle(QStringLiteral("Delete Course"));
    dialog->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    dialog->setMaximumWidth(480);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 12);
    auto* title = wstyle::text(QStringLiteral("Delete Course"), 20, QFont::DemiBold, QColor(0, 0, 0, 222), dialog);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    auto* text = wstyle::text(QStringLiteral("Are you sure you want to delete this course? This action cannot be undone "
                                             "and will delete all topics and progress data."),
                              14, QFont::Normal, QColor(0, 0, 0, 180), dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* confirm = new QPushButton(QStringLiteral("Delete"), dialog);
    confirm->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(ui::Colors::red().name()));
    connect(cancel, &QPushButton::clicked, dialog, [cancel] { ui::closeDialog(cancel, false); });
    connect(confirm, &QPushButton::clicked, dialog, [confirm] { ui::closeDialog(confirm, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    const QVariant answer = co_await ui::showDialog(dialog);
    // Closing the dialog any other way than the Delete button gives something other than true, so
    // nothing is deleted.
    if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;

    self->m_busy->begin();
    try {
        CourseWrites writes;
        const QString user = writes.signedInUserId();
        // Uses self because the screen may have changed during the dialog's await. The check is
        // the same as for updates.
        if (self->m_course.createdBy.value_or(QString()) != user)
            throw base::AppException(QStringLiteral("Only the creator of a course can delete it."));
        co_await writes.deleteCourse(self->m_course.id);
        if (!self) co_return;
        self->m_busy->end();
        self->closeWithSuccess(QStringLiteral("Course deleted successfully!"));
        co_return;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error deleting course: ") + base::errorText(e));
        if (self) self->_showErrorSnackBar(QStringLiteral("Failed to delete course: ") + base::errorText(e));
    }
    if (self) self->m_busy->end();
}

} // namespace authoring
