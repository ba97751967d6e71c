/*
 * Builds the sheet for writing a forum post: a header with a close button, a scrolling form
 * (category chips, a title with counter and error line, content, an optional course picker), and a
 * bottom Post button with a spinner laid over it. The constructor paints the default category and
 * starts the course load detached. _loadCourses stores the courses and rebuilds the picker through
 * _fillCourses, keeping any earlier choice. Post runs _createPost, which validates and sets
 * m_isSubmitting to lock the button. It then inserts one forum_posts row as the current user and
 * calls the caller's callback. On success the sheet closes and a success bar appears on the window
 * beneath; on failure an error bar shows and all input stays.
 */
#include "features/edtech_hub/forum/create_post_dialog.h"

#include "features/edtech_hub/forum/forum_post.h"
#include "features/edtech_hub/forum/forum_widgets.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/progress_indicator.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using base::consolePrint;

namespace {

// Returns null rather than calling instance() on an uninitialised client; the service built from
// it then has no client, which the load and post paths check for.
supa::SupabaseClient* sharedClient() {
    return supa::SupabaseClient::isInitialized() ? &supa::SupabaseClient::instance() : nullptr;
}

QLabel* heading(const QString& text, QWidget* parent) {
    return ui::plainLabel(text, 15, QFont::DemiBold, QColor(0x21, 0x21, 0x21), parent);
}

// Starts hidden; _validate fills in the text and shows it only when its field fails.
QLabel* errorLine(QWidget* parent) {
    QLabel* label = ui::plainLabel(QString(), 12, QFont::Normal, QColor(0xD3, 0x2F, 0x2F), parent);
    label->hide();
    return label;
}

const QString kFieldStyle = QStringLiteral(
    "border: 1px solid #BDBDBD; border-radius: 10px; padding: 10px 12px; font-size: 14px; background: white;");

// A field with its label above and an icon at the left.
QWidget* labelled(const QString& label, const QString& icon, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(forum::iconLabel(icon, QColor(0x75, 0x75, 0x75), 18, box));
    top->addWidget(ui::plainLabel(label, 13, QFont::Medium, QColor(0x61, 0x61, 0x61), box), 1);
    column->addLayout(top);
    column->addWidget(field);
    return box;
}

} // namespace

// Built once on first call. The list order fixes the chip order from left to right, and the first
// element of each pair is the value stored in a post's category.
const QList<QPair<QString, QString>>& CreatePostDialog::categories() {
    static const QList<QPair<QString, QString>> list = {{QStringLiteral("question"), QStringLiteral("Question")},
                                                        {QStringLiteral("discussion"), QStringLiteral("Discussion")},
                                                        {QStringLiteral("showcase"), QStringLiteral("Showcase")}};
    return list;
}

CreatePostDialog::CreatePostDialog(std::function<void()> onPostCreated, QWidget* parent)
    : QWidget(parent), m_onPostCreated(std::move(onPostCreated)), m_service(sharedClient()) {
    setObjectName(QStringLiteral("createPostDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#createPostDialog { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 4, 12, 8);
    header->setSpacing(10);
    header->addWidget(forum::iconLabel(QStringLiteral("edit"), forum::purple700(), 24, this));
    header->addWidget(ui::plainLabel(QStringLiteral("Create Post"), 20, QFont::Bold, QColor(0x21, 0x21, 0x21), this), 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(ui::materialIcon(QStringLiteral("close"), QColor(0x61, 0x61, 0x61), 24));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QToolButton::clicked, this, [this] { ui::closeDialog(this); });
    header->addWidget(close);
    layout->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("createPostScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // _buildForm creates the chips, fields and course picker, so it must run before _showCategory
    // and _loadCourses, which use them.
    scroll->setWidget(_buildForm());
    layout->addWidget(scroll, 1);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("postBar"));
    bottom->setStyleSheet(QStringLiteral("QFrame#postBar { background: white; border-top: 1px solid #EEEEEE; }"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(20, 12, 20, 16);
    m_postButton = new QPushButton(QStringLiteral("Post"), bottom);
    m_postButton->setObjectName(QStringLiteral("postButton"));
    m_postButton->setCursor(Qt::PointingHandCursor);
    m_postButton->setMinimumHeight(48);
    m_postButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #7B1FA2; color: white; border: none; border-radius: 12px; font-size: 16px;"
        " font-weight: 600; } QPushButton:disabled { background: #9C27B0; }"));
    // The spinner sits in the button's own layout, so it is centred over the button; it stays
    // hidden until a submit starts.
    auto* spinnerRow = new QHBoxLayout(m_postButton);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new ui::CircularProgressIndicator(m_postButton, 20);
    spinner->setColor(Qt::white);
    m_postSpinner = spinner;
    spinnerRow->addWidget(spinner, 0, Qt::AlignCenter);
    spinner->hide();
    // Each click starts a new detached task; a second click during a submit is turned away by the
    // m_isSubmitting check in _createPost.
    connect(m_postButton, &QPushButton::clicked, this, [this] { base::startDetached(_createPost()); });
    bottomRow->addWidget(m_postButton);
    layout->addWidget(bottom);

    // Paints the chips for the default "discussion" selection.
    _showCategory();
    // Until this load finishes, the picker holds only the "No course" row that _buildForm put
    // there.
    base::startDetached(_loadCourses());
}

QWidget* CreatePostDialog::_buildForm() {
    // Created without a parent; the scroll area takes ownership when it is set as its widget.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("createPostForm"));
    form->setStyleSheet(QStringLiteral("QWidget#createPostForm { background: white; }"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);

    column->addWidget(heading(QStringLiteral("Category"), form));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const auto& [value, label] : categories()) {
        const forum::CategoryStyle style = forum::categoryStyle(value);
        chips->addWidget(_buildCategoryChip(value, label, style.icon, style.color));
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addSpacing(8);

    m_title = new QLineEdit(form);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(QStringLiteral("What's your post about?"));
    // The 100-character limit matches the "/100" shown by the counter.
    m_title->setMaxLength(100);
    m_title->setStyleSheet(QStringLiteral("QLineEdit { ") + kFieldStyle + QStringLiteral(" }"));
    column->addWidget(labelled(QStringLiteral("Title *"), QStringLiteral("title"), m_title, form));
    auto* titleLine = new QHBoxLayout;
    m_titleError = errorLine(form);
    m_titleError->setObjectName(QStringLiteral("titleError"));
    titleLine->addWidget(m_titleError, 1);
    m_titleCounter = ui::plainLabel(QStringLiteral("0/100"), 12, QFont::Normal, QColor(0x75, 0x75, 0x75), form);
    m_titleCounter->setObjectName(QStringLiteral("titleCounter"));
    titleLine->addWidget(m_titleCounter, 0, Qt::AlignRight);
    column->addLayout(titleLine);
    connect(m_title, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_titleCounter->setText(QStringLiteral("%1/100").arg(text.size())); });

    m_content = new QPlainTextEdit(form);
    m_content->setObjectName(QStringLiteral("contentField"));
    m_content->setPlaceholderText(QStringLiteral("Share your thoughts, questions, or ideas..."));
    m_content->setTabChangesFocus(true);
    m_content->setStyleSheet(QStringLiteral("QPlainTextEdit { ") + kFieldStyle + QStringLiteral(" }"));
    // Fixed to eight lines of the field's font plus 24px, so the field does not grow with its
    // text.
    m_content->setFixedHeight(QFontMetrics(m_content->font()).lineSpacing() * 8 + 24);
    column->addWidget(labelled(QStringLiteral("Content *"), QStringLiteral("article"), m_content, form));
    m_contentError = errorLine(form);
    m_contentError->setObjectName(QStringLiteral("contentError"));
    column->addWidget(m_contentError);
    column->addSpacing(8);

    column->addWidget(heading(QStringLiteral("Related Course (Optional)"), form));
    m_course = new QComboBox(form);
    m_course->setObjectName(QStringLiteral("courseField"));
    m_course->setPlaceholderText(QStringLiteral("Select a course"));
    m_course->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_course->setMinimumContentsLength(12);
    m_course->setMinimumHeight(44);
    m_course->setCursor(Qt::PointingHandCursor);
    m_course->setStyleSheet(QStringLiteral("QComboBox { ") + kFieldStyle + QStringLiteral(" }"));
    // activated fires only on a user's choice, not on the setCurrentIndex in _fillCourses. The "No
    // course" row carries no data, so picking it yields an invalid QVariant and clears the
    // selection.
    connect(m_course, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_course->itemData(index);
        m_selectedCourseId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    });
    auto* courseRow = new QHBoxLayout;
    courseRow->setSpacing(8);
    courseRow->addWidget(forum::iconLabel(QStringLiteral("school"), QColor(0x75, 0x75, 0x75), 20, form));
    courseRow->addWidget(m_course, 1);
    column->addLayout(courseRow);
    column->addStretch(1);
    _fillCourses();
    return form;
}

QWidget* CreatePostDialog::_buildCategoryChip(const QString& value, const QString& label, const QString& icon,
                                              const QColor& color) {
    // Created without a parent and placed by the chips layout in _buildForm. The category, colour
    // name and icon are stored as properties so _showCategory can repaint every chip from the chip
    // alone.
    auto* chip = new QPushButton(label);
    chip->setObjectName(QStringLiteral("chip_") + value);
    chip->setProperty("category", value);
    chip->setProperty("chipColor", color.name());
    chip->setProperty("iconName", icon);
    chip->setFixedHeight(34);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    // A click toggles the checkable button, but selectCategory repaints and re-checks it, so
    // clicking the selected chip leaves it selected.
    connect(chip, &QPushButton::clicked, this, [this, value] { selectCategory(value); });
    m_chips << chip;
    return chip;
}

void CreatePostDialog::selectCategory(const QString& value) {
    m_category = value;
    _showCategory();
}

// The selected chip is filled with its colour and given white text and icon; every other chip gets
// a 10% alpha tint of its colour with coloured text and icon.
void CreatePostDialog::_showCategory() {
    for (QPushButton* chip : m_chips) {
        const bool selected = chip->property("category").toString() == m_category;
        const QColor color(chip->property("chipColor").toString());
        QColor tint = color;
        tint.setAlphaF(0.10f);
        chip->setChecked(selected);
        chip->setIcon(ui::materialIcon(chip->property("iconName").toString(), selected ? QColor(Qt::white) : color, 18));
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 17px;"
                                           " padding: 0 14px; font-weight: 600; }")
                                .arg(selected ? color.name() : forum::rgba(tint), selected ? QStringLiteral("white") : color.name()));
    }
}

// Row 0 is "No course" with no data; each course follows with its id as data. The earlier choice
// is found again by id. When several rows match, the last one wins; when none does, row 0 is
// shown.
void CreatePostDialog::_fillCourses() {
    m_course->clear();
    m_course->addItem(QStringLiteral("No course"));
    for (const CourseModel& course : m_courses) m_course->addItem(course.title, course.id);
    int index = 0;
    if (m_selectedCourseId)
        for (int i = 1; i < m_course->count(); ++i)
            if (m_course->itemData(i).toString() == *m_selectedCourseId) index = i;
    m_course->setCurrentIndex(index);
}

// While submitting, the button is disabled and its text emptied, so only the spinner shows on it.
void CreatePostDialog::_showSubmitting() {
    m_postButton->setEnabled(!m_isSubmitting);
    m_postButton->setText(m_isSubmitting ? QString() : QStringLiteral("Post"));
    m_postSpinner->setVisible(m_isSubmitting);
}

// Text made only of spaces fails after trimming. Both error lines are set on every call, so fixing
// one field hides its message on the next Post.
bool CreatePostDialog::_validate() {
    const bool titleOk = !m_title->text().trimmed().isEmpty();
    const bool contentOk = !m_content->toPlainText().trimmed().isEmpty();
    m_titleError->setText(titleOk ? QString() : QStringLiteral("Title is required"));
    m_titleError->setVisible(!titleOk);
    m_contentError->setText(contentOk ? QString() : QStringLiteral("Content is required"));
    m_contentError->setVisible(!contentOk);
    return titleOk && contentOk;
}

QCoro::Task<void> CreatePostDialog::_loadCourses() {
    QPointer<CreatePostDialog> self(this);
    QList<CourseModel> courses;
    try {
        // Called only for its exception when there is no client. The catch below logs the error;
        // the picker is still refilled, empty, and coursesLoaded is still emitted.
        if (!m_service.client) supa::SupabaseClient::instance();  // raises: no backend client
        courses = co_await edtech::SupabaseService(m_service).getCourses();
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("Error loading courses: ") + base::errorText(e));
    }
    // On a failed load courses is still empty, so the stored list and the picker are replaced with
    // no courses.
    if (!self) co_return;
    m_courses = courses;
    _fillCourses();
    emit coursesLoaded();
}

QCoro::Task<void> CreatePostDialog::_createPost() {
    QPointer<CreatePostDialog> self(this);
    // Returns before touching any state when a submit is already running or the form is invalid;
    // in the second case the error lines are now shown.
    if (m_isSubmitting || !_validate()) co_return;
    m_isSubmitting = true;
    _showSubmitting();
    // The service and callback are copied before the await, so the callback can still run after
    // the insert even if the sheet was deleted meanwhile.
    const edtech::SupabaseService service = m_service;
    const std::function<void()> onPostCreated = m_onPostCreated;
    QString error;
    try {
        // With no client or no signed-in user this raises "User not logged in", which ends as an
        // error bar.
        const auto user = service.client ? service.client->auth().currentUser() : std::nullopt;
        if (!user) throw base::AppException(QStringLiteral("User not logged in"));
        base::OrderedJsonObject row;
        row.insert(QStringLiteral("title"), m_title->text().trimmed());
        row.insert(QStringLiteral("content"), m_content->toPlainText().trimmed());
        row.insert(QStringLiteral("category"), m_category);
        row.insert(QStringLiteral("user_id"), user->id);
        // With no course chosen, course_id is sent as JSON null.
        row.insert(QStringLiteral("course_id"), m_selectedCourseId ? QJsonValue(*m_selectedCourseId) : QJsonValue());
        row.insert(QStringLiteral("created_at"), base::json::localNowIso());
        const supa::Query insert = service.client->from(QStringLiteral("forum_posts")).insertOrdered(row);
        co_await insert.execute();
        // Anything the callback throws is caught below and reported as a failed post, although the
        // row was already inserted.
        if (onPostCreated) onPostCreated();
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    // If the sheet was destroyed during the insert nothing more is done; the row may already
    // exist.
    if (!self) co_return;
    m_isSubmitting = false;
    _showSubmitting();
    if (!error.isEmpty()) {
        // The entered title, content, category and course stay as they were, and the button is
        // enabled again for another try.
        ui::showErrorBar(this, QStringLiteral("Failed to create post: ") + error);
        co_return;
    }
    // The bar goes to the window the sheet was opened over.
    QWidget* host = window();
    // When the sheet lives in a QDialog that has a parent, the bar is sent to the parent's window,
    // since the dialog is about to close. The host is chosen before closeDialog for the same
    // reason.
    if (auto* dialog = qobject_cast<QDialog*>(host); dialog && dialog->parentWidget()) host = dialog->parentWidget()->window();
    ui::closeDialog(this);
    ui::showSuccessBar(host, QStringLiteral("Post created successfully!"), 4000);
}
