/*
 * Shows and edits the signed-in user's profile, with one set of input controllers shared by the
 * read-only view and the edit form: view labels copy the controllers' text in _refreshView, and
 * the completion gauges count the filled ones. Three flags drive _redraw: isLoading_ picks the
 * spinner or the page, isEditing_ picks view or form, and isSaving_ shows the overlay that blocks
 * input. _getProfile fills the controllers from the local store first and then from the backend's
 * "profiles" row. _createOrUpdateProfile writes the local store first, then tries the backend, and
 * queues a pending operation when the device is offline or the backend is unreachable.
 * _uploadAvatar puts the picture in the "avatar" bucket, and _loadAvatarPicture fetches it for
 * both avatar circles.
 */
#include "features/profile/profile_screen.h"

#include "core/api/supabase_manager.h"
#include "core/storage/connectivity_service.h"
#include "core/storage/isar_service.h"
#include "features/profile/avatar_object.h"
#include "flavour/flavor_config.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/http/http_overrides.h"
#include "platform/supabase/storage_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/plain_text.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using base::consolePrint;

namespace {

// The theme's primary colour, or green when reading the flavour configuration throws, so building
// the page does not depend on that configuration.
QColor primaryColour() {
    try {
        return FlavorConfig::instance().theme->primary;
    } catch (...) {
        return ui::Colors::green();
    }
}

// Same fallback as primaryColour: the theme's error colour, or red when the lookup throws.
QColor errorColour() {
    try {
        return FlavorConfig::instance().theme->errorColor;
    } catch (...) {
        return ui::Colors::red();
    }
}

// An absent value becomes an empty string and a present one is trimmed, so " Ann " fills the field
// as "Ann".
QString trimmedOrEmpty(const std::optional<QString>& value) { return value ? value->trimmed() : QString(); }

// Blank or whitespace-only text becomes JSON null, so the row stores null rather than "". For
// example "  Lagos " is sent as "Lagos" and "   " as null.
QJsonValue trimmedOrNull(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

// Only JSON strings give a value. The nulls made by trimmedOrNull become nullopt, so the local
// record has the same empty fields as the backend row.
std::optional<QString> optionalText(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// Reads either kind of controller the page uses. Any other widget reads as empty, which counts as
// unfilled for completion and shows "Not provided" in the view.
QString controllerText(const QWidget* controller) {
    if (auto* line = qobject_cast<const QLineEdit*>(controller)) return line->text();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(controller)) return text->toPlainText();
    return {};
}


// The object name limits the stylesheet to this frame, so child QFrames such as the divider rule
// do not get the white rounded background.
QFrame* card(QWidget* parent = nullptr) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("profileCard"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("QFrame#profileCard { background: white; border-radius: 12px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    frame->setGraphicsEffect(shadow);
    return frame;
}

} // namespace

// The avatar circle (radius 50): the picture when one is loaded, else a
// person icon on grey.
class ProfileAvatar : public QWidget {
public:
    // The fixed 100 by 100 size makes the painted ellipse a circle of radius 50.
    explicit ProfileAvatar(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("profileAvatar"));
        setFixedSize(100, 100);
    }
    void setPicture(const QPixmap& picture) {
        m_picture = picture;
        update();
    }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    // The grey disc is always filled first, so a transparent picture shows grey behind it.
    // KeepAspectRatioByExpanding covers the whole square before centring: a 200x100 picture scales
    // to 200x100 and is drawn at x = (100 - 200) / 2 = -50, and the circle clip cuts off the
    // overflow.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        p.fillPath(circle, QColor(0xE0, 0xE0, 0xE0));
        if (!m_picture.isNull()) {
            p.setClipPath(circle);
            const QPixmap scaled = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
        } else {
            // The 50 px icon is painted into the inner rectangle from 25 to 75 on each axis,
            // centred in the circle.
            ui::materialIcon(QStringLiteral("person"), QColor(0x75, 0x75, 0x75), 50).paint(&p, rect().adjusted(25, 25, -25, -25));
        }
    }

private:
    QPixmap m_picture;
};

// The translucent layer shown while a save or an upload runs: it takes every
// click and key press, so nothing below it reacts.
class SavingOverlay : public QWidget {
public:
    // StrongFocus lets _redraw move focus onto the overlay, so key presses stop reaching the field
    // that had focus. The overlay starts hidden and is shown only while isSaving_ is set.
    explicit SavingOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("savingOverlay"));
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new ui::CircularProgressIndicator(this), 0, Qt::AlignCenter);
        hide();
    }

protected:
    // An alpha of 26 out of 255 gives a faint dark wash, so the page stays readable under the
    // spinner.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 26)); }
    // Accepting each mouse, wheel and key event stops it here, so none passes on to the page.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    // Returning false means Tab and Shift+Tab move no focus, so focus cannot be tabbed onto a
    // field beneath the overlay.
    bool focusNextPrevChild(bool) override { return false; }
};

namespace {

// Opens the date picker on a click, Space or Enter in the read-only date field.
class DateFieldFilter : public QObject {
public:
    // The filter is parented to the date field, so it is destroyed together with the field.
    DateFieldFilter(QObject* parent, std::function<void()> onTap) : QObject(parent), m_onTap(std::move(onTap)) {}

protected:
    // Any mouse button release opens the picker, as do Space, Return and Enter. Returning true
    // consumes these events so the read-only field never handles them, while every other event
    // passes through unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onTap();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onTap();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// The client lookup may throw here. client then stays null and _client() retries the lookup, so
// the error surfaces in the first load or save instead of in the constructor.
ProfileScreen::ProfileScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("profileScreen"));
    try {
        client = &SupabaseManager::instance().client();
    } catch (...) {
        client = nullptr;  // reported by the first load or save
    }
    // This network client is used only by _loadAvatarPicture to download the avatar image.
    m_network = http::createClient(this);

    // Every controller edit refreshes the view labels and recounts completion. That includes the
    // setText calls in _populateControllers, so the view and both gauges always follow the
    // controllers.
    auto makeLine = [this](const QString& name) {
        auto* line = new QLineEdit(this);
        line->setObjectName(name);
        connect(line, &QLineEdit::textChanged, this, [this] {
            _refreshView();
            _calculateCompletion();
        });
        return line;
    };
    fullNameController = makeLine(QStringLiteral("fullName"));
    schoolController = makeLine(QStringLiteral("school"));
    roleController = makeLine(QStringLiteral("role"));
    emailController = makeLine(QStringLiteral("email"));
    emailController->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    dateOfBirthController = makeLine(QStringLiteral("dateOfBirth"));
    // The field is read-only: its text is set only by _pickDateOfBirth and _populateControllers.
    // The saved value comes from dateOfBirth_, not from this text.
    dateOfBirthController->setReadOnly(true);
    dateOfBirthController->setCursor(Qt::PointingHandCursor);
    dateOfBirthController->installEventFilter(
        new DateFieldFilter(dateOfBirthController, [this] { base::startDetached(_pickDateOfBirth()); }));
    countryController = makeLine(QStringLiteral("country"));
    cityController = makeLine(QStringLiteral("city"));
    phoneNumberController = makeLine(QStringLiteral("phoneNumber"));
    phoneNumberController->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // A plain text edit allows several lines. setTabChangesFocus makes Tab move to the next field
    // instead of inserting a tab character.
    skillsInterestsController = new QPlainTextEdit(this);
    skillsInterestsController->setObjectName(QStringLiteral("skillsInterests"));
    skillsInterestsController->setTabChangesFocus(true);
    {
        // The height fits two lines of text plus 22 px of room for the field style's padding and
        // border.
        const QFontMetrics metrics(skillsInterestsController->font());
        skillsInterestsController->setFixedHeight(metrics.lineSpacing() * 2 + 22);
    }
    connect(skillsInterestsController, &QPlainTextEdit::textChanged, this, [this] {
        _refreshView();
        _calculateCompletion();
    });
    emergencyContactNameController = makeLine(QStringLiteral("emergencyContactName"));
    emergencyContactPhoneController = makeLine(QStringLiteral("emergencyContactPhone"));
    emergencyContactPhoneController->setInputMethodHints(Qt::ImhDialableCharactersOnly);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // Index 0 holds the loading spinner and index 1 the scrolling page. _redraw chooses between
    // them from isLoading_.
    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack);

    m_stack->addWidget(ui::centeredProgress());

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("profileColumn"));
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(16, 16, 16, 16);
    // The controllers must already exist at this point, because the view rows point at them and
    // the edit form takes them into its own layouts. Each build also adds one avatar, gauge and
    // percent label to the shared lists, so there are two of each.
    m_viewMode = _buildViewMode();
    m_editMode = _buildEditMode();
    columnLayout->addWidget(m_viewMode);
    columnLayout->addWidget(m_editMode);
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    m_stack->addWidget(scroll);

    // The overlay is created last, so it sits above the stack. resizeEvent and _redraw keep it
    // covering the whole page.
    m_overlay = new SavingOverlay(this);

    // The first draw uses the flags as they start. The load itself is deferred by the timer below.
    _redraw();
    // Started from the event loop, once the page sits in its window: a
    // message bar of the load belongs to that window.
    QTimer::singleShot(0, this, [this] { base::startDetached(_getProfile()); });
}

ProfileScreen::~ProfileScreen() = default;  // the controllers are children of the page

// Only the first avatar is checked. _loadAvatarPicture always gives every avatar the same picture,
// so the first one stands for both.
bool ProfileScreen::showsAvatarPicture() const { return !m_avatars.isEmpty() && m_avatars.first()->hasPicture(); }

void ProfileScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_overlay->setGeometry(rect());
}

// ---- building ----

QWidget* ProfileScreen::_buildHeaderCard(bool editing) {
    // This is called once for the view and once for the form. Each call registers its avatar,
    // gauge and percent label, so that later updates reach both header cards.
    QFrame* header = card();
    header->setObjectName(QStringLiteral("profileCard"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);

    auto* avatarBox = new QWidget(header);
    avatarBox->setFixedSize(100, 100);
    auto* avatar = new ProfileAvatar(avatarBox);
    m_avatars.append(avatar);
    if (editing) {
        auto* camera = new QToolButton(avatarBox);
        camera->setObjectName(QStringLiteral("cameraButton"));
        camera->setAccessibleName(QStringLiteral("Upload avatar"));
        camera->setToolTip(QStringLiteral("Upload avatar"));
        camera->setIcon(ui::materialIcon(QStringLiteral("camera_alt"), Qt::white, 18));
        camera->setIconSize(QSize(18, 18));
        camera->setFixedSize(32, 32);
        camera->setCursor(Qt::PointingHandCursor);
        camera->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 2px solid white; border-radius: 16px; }")
                                  .arg(primaryColour().name()));
        // Puts the 32 px button in the avatar box's bottom-right corner, at 68,68 of the 100 px
        // box.
        camera->move(100 - 32, 100 - 32);
        connect(camera, &QToolButton::clicked, this, [this] { base::startDetached(_uploadAvatar()); });
    }
    row->addWidget(avatarBox, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(8);
    QLabel* title = ui::plainLabel(editing ? QStringLiteral("Editing Profile") : QStringLiteral("Profile"), 22, QFont::Bold);
    title->setWordWrap(true);
    // Only the view header's title is kept. _refreshView replaces it with the full name, while the
    // form keeps "Editing Profile".
    if (!editing) m_viewName = title;
    text->addWidget(title);
    text->addWidget(ui::plainLabel(QStringLiteral("Profile Completion"), 14, QFont::Normal, ui::Colors::black54()));
    auto* gauge = new QProgressBar(header);
    gauge->setObjectName(QStringLiteral("completionGauge"));
    // The gauge runs in permille for smoother steps than whole percent: 7 of 12 filled is set as
    // 583.
    gauge->setRange(0, 1000);
    gauge->setTextVisible(false);
    gauge->setFixedHeight(10);
    gauge->setStyleSheet(QStringLiteral("QProgressBar { background: #E0E0E0; border: none; border-radius: 5px; }"
                                        "QProgressBar::chunk { background: %1; border-radius: 5px; }")
                             .arg(primaryColour().name()));
    m_gauges.append(gauge);
    text->addWidget(gauge);
    QLabel* percent = ui::plainLabel(QStringLiteral("0% Complete"), 13, QFont::Medium, ui::Colors::black54());
    percent->setObjectName(QStringLiteral("completionText"));
    m_gaugeTexts.append(percent);
    text->addWidget(percent);
    text->addStretch(1);
    row->addLayout(text, 1);
    return header;
}

// Pairs each value label with its controller in m_viewValues, so _refreshView can copy the text
// later. PlainText shows any markup the user typed as literal characters.
QWidget* ProfileScreen::_buildViewItem(const QString& label, QWidget* controller) {
    auto* item = new QWidget;
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    layout->addWidget(ui::plainLabel(label, 12, QFont::Medium, QColor(0x75, 0x75, 0x75)));
    QLabel* value = ui::plainLabel(QString(), 16);
    value->setObjectName(QStringLiteral("viewValue"));
    value->setWordWrap(true);
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(value);
    m_viewValues.append({value, controller});
    return item;
}

QWidget* ProfileScreen::_buildViewMode() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("viewMode"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(_buildHeaderCard(false));

    QFrame* details = card();
    auto* d = new QVBoxLayout(details);
    d->setContentsMargins(20, 16, 20, 16);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(ui::plainLabel(QStringLiteral("Profile Details"), 18, QFont::Bold));
    titleRow->addStretch(1);
    auto* edit = new QPushButton(ui::materialIcon(QStringLiteral("edit"), primaryColour(), 18), QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("editButton"));
    edit->setFlat(true);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; padding: 6px 12px; border: none; }")
                            .arg(primaryColour().name()));
    connect(edit, &QPushButton::clicked, this, [this] { _enterEditMode(); });
    titleRow->addWidget(edit);
    d->addLayout(titleRow);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #EEEEEE;"));
    d->addWidget(rule);

    // The view lists Email second. The edit form below uses a different order.
    const QList<QPair<QString, QWidget*>> rows{
        {QStringLiteral("Full Name"), fullNameController},
        {QStringLiteral("Email"), emailController},
        {QStringLiteral("School / Institution"), schoolController},
        {QStringLiteral("Role"), roleController},
        {QStringLiteral("Date of Birth"), dateOfBirthController},
        {QStringLiteral("Country"), countryController},
        {QStringLiteral("City"), cityController},
        {QStringLiteral("Phone Number"), phoneNumberController},
        {QStringLiteral("Skills & Interests"), skillsInterestsController},
        {QStringLiteral("Emergency Contact Name"), emergencyContactNameController},
        {QStringLiteral("Emergency Contact Phone"), emergencyContactPhoneController},
    };
    for (const auto& [label, controller] : rows) d->addWidget(_buildViewItem(label, controller));
    layout->addWidget(details);
    return view;
}

QWidget* ProfileScreen::_buildEditMode() {
    auto* edit = new QWidget;
    edit->setObjectName(QStringLiteral("editMode"));
    auto* layout = new QVBoxLayout(edit);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(_buildHeaderCard(true));

    QFrame* form = card();
    auto* f = new QVBoxLayout(form);
    f->setContentsMargins(20, 16, 20, 20);
    f->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(ui::plainLabel(QStringLiteral("Edit Profile"), 18, QFont::Bold));
    titleRow->addStretch(1);
    auto* cancelTop = new QPushButton(QStringLiteral("Cancel"));
    cancelTop->setObjectName(QStringLiteral("cancelTextButton"));
    cancelTop->setFlat(true);
    cancelTop->setCursor(Qt::PointingHandCursor);
    cancelTop->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; padding: 6px 12px; border: none; }")
                                 .arg(primaryColour().name()));
    connect(cancelTop, &QPushButton::clicked, this, [this] { _exitEditMode(); });
    titleRow->addWidget(cancelTop);
    f->addLayout(titleRow);

    // One style is shared by every field, with a 2 px border in the primary colour on the focused
    // field.
    const QString fieldStyle = QStringLiteral(
        "QLineEdit, QPlainTextEdit { border: 1px solid #BDBDBD; border-radius: 8px; padding: 8px 10px; background: white; }"
        "QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %1; }")
                                   .arg(primaryColour().name());
    const QList<QPair<QString, QWidget*>> fields{
        {QStringLiteral("Full Name"), fullNameController},
        {QStringLiteral("School / Institution"), schoolController},
        {QStringLiteral("Role (e.g., Student, Field Officer)"), roleController},
        {QStringLiteral("Email"), emailController},
        {QStringLiteral("Date of Birth (YYYY-MM-DD)"), dateOfBirthController},
        {QStringLiteral("Country"), countryController},
        {QStringLiteral("City"), cityController},
        {QStringLiteral("Phone Number"), phoneNumberController},
        {QStringLiteral("Skills & Interests"), skillsInterestsController},
        {QStringLiteral("Emergency Contact Name"), emergencyContactNameController},
        {QStringLiteral("Emergency Contact Phone"), emergencyContactPhoneController},
    };
    for (const auto& [label, controller] : fields) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        QLabel* caption = ui::plainLabel(label, 13, QFont::Medium, QColor(0x61, 0x61, 0x61));
        box->addWidget(caption);
        // The caption, including hints such as "(YYYY-MM-DD)", becomes the field's accessible
        // name.
        controller->setAccessibleName(label);
        controller->setStyleSheet(fieldStyle);
        box->addWidget(controller);
        f->addLayout(box);
    }

    auto* save = new QPushButton(QStringLiteral("Save Changes"));
    save->setObjectName(QStringLiteral("saveButton"));
    save->setCursor(Qt::PointingHandCursor);
    save->setMinimumHeight(44);
    save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                       " font-weight: 600; font-size: 15px; }")
                            .arg(primaryColour().name()));
    // Pressing Save again has no effect, because _createOrUpdateProfile returns at once while
    // isSaving_ is set.
    connect(save, &QPushButton::clicked, this, [this] { base::startDetached(_createOrUpdateProfile()); });
    f->addSpacing(8);
    f->addWidget(save);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setMinimumHeight(44);
    cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                         " border-radius: 8px; font-weight: 600; font-size: 15px; }")
                              .arg(primaryColour().name()));
    connect(cancel, &QPushButton::clicked, this, [this] { _exitEditMode(); });
    f->addWidget(cancel);
    layout->addWidget(form);
    return edit;
}

// ---- drawing ----

void ProfileScreen::_redraw() {
    // Redraws from the stored profileCompletion_ without recounting the fields. Callers that
    // changed the fields also call _calculateCompletion.
    m_stack->setCurrentIndex(isLoading_ ? 0 : 1);
    m_viewMode->setVisible(!isEditing_);
    m_editMode->setVisible(isEditing_);
    if (isSaving_) {
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
        m_overlay->setFocus();
    } else {
        m_overlay->hide();
    }
    // Both figures are rounded from the same fraction: 7/12 = 0.5833 gives 583 permille and "58%
    // Complete".
    const int permille = int(std::lround(profileCompletion_ * 1000));
    const QString percent = QString::number(std::lround(profileCompletion_ * 100)) + QStringLiteral("% Complete");
    for (QProgressBar* gauge : std::as_const(m_gauges)) gauge->setValue(permille);
    for (QLabel* text : std::as_const(m_gaugeTexts)) text->setText(percent);
    _refreshView();
}

void ProfileScreen::_refreshView() {
    if (m_viewName) {
        const QString name = fullNameController->text();
        // An empty name keeps the title "Profile". The name is taken untrimmed.
        m_viewName->setText(name.isEmpty() ? QStringLiteral("Profile") : name);
    }
    // Text is copied untrimmed. Only truly empty text shows as the grey italic "Not provided", so
    // a whitespace-only field shows blank here even though _calculateCompletion counts it as
    // unfilled.
    for (const auto& [value, controller] : std::as_const(m_viewValues)) {
        const QString text = controllerText(controller);
        if (text.isEmpty()) {
            value->setText(QStringLiteral("Not provided"));
            value->setStyleSheet(QStringLiteral("color: #9E9E9E; font-style: italic;"));
        } else {
            value->setText(text);
            value->setStyleSheet(QString());
        }
    }
}

void ProfileScreen::_loadAvatarPicture() {
    // Each call takes a new generation number, and only an answer carrying the latest number is
    // applied. If the URL changes twice quickly, the first download's reply is dropped.
    const int generation = ++m_pictureGeneration;
    // Clears every avatar first, so an old picture never stays next to a new or removed URL.
    for (ProfileAvatar* avatar : std::as_const(m_avatars)) avatar->setPicture(QPixmap());
    if (!avatarUrl_) return;
    const QUrl url(*avatarUrl_);
    // A missing, invalid or non-http(s) URL leaves the grey person icon and starts no request.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) return;
    QNetworkReply* reply = m_network->get(QNetworkRequest(url));
    QPointer<ProfileScreen> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, generation] {
        // The reply is always released, whether its answer is used or dropped.
        reply->deleteLater();
        // A newer URL, or a closed page, makes this answer stale.
        if (!self || generation != self->m_pictureGeneration || reply->error() != QNetworkReply::NoError) return;
        QPixmap picture;
        // Data that does not decode as an image leaves the placeholder icon.
        if (!picture.loadFromData(reply->readAll())) return;
        for (ProfileAvatar* avatar : std::as_const(self->m_avatars)) avatar->setPicture(picture);
    });
}

void ProfileScreen::_showError(const QString& text) {
    ui::MessageBarSpec bar;
    bar.text = text;
    bar.background = errorColour();
    ui::MessageBarHost::of(this)->show(bar);
}

void ProfileScreen::_showSuccess(const QString& text) {
    ui::MessageBarSpec bar;
    bar.text = text;
    bar.background = ui::Colors::green();
    ui::MessageBarHost::of(this)->show(bar);
}

// ---- immediate state changes ----

void ProfileScreen::_enterEditMode() {
    // Only the flag changes. The controllers already hold the current values, so the form opens
    // with them.
    isEditing_ = true;
    _redraw();
}

// Leaving the form throws the edits away by refilling the controllers from profile_, or clearing
// them when there is none. That also puts back profile_'s avatar URL, so a picture uploaded but
// not saved no longer shows.
void ProfileScreen::_exitEditMode() {
    isEditing_ = false;
    if (profile_) _populateControllers(*profile_);
    else _clearControllers();
    _redraw();
    _calculateCompletion();
}

// Counts 12 items: the 11 fields plus the avatar. Fields are trimmed, so whitespace does not count
// as filled. For example, 5 filled fields and an avatar give 6/12, shown as 500 permille and "50%
// Complete".
void ProfileScreen::_calculateCompletion() {
    int filled = 0;
    const QList<QWidget*> fields{fullNameController, schoolController,      roleController,
                                 emailController,    dateOfBirthController, countryController,
                                 cityController,     phoneNumberController, skillsInterestsController,
                                 emergencyContactNameController, emergencyContactPhoneController};
    for (QWidget* field : fields)
        if (!controllerText(field).trimmed().isEmpty()) ++filled;
    if (avatarUrl_) ++filled;
    profileCompletion_ = filled / 12.0;
    const int permille = int(std::lround(profileCompletion_ * 1000));
    const QString percent = QString::number(std::lround(profileCompletion_ * 100)) + QStringLiteral("% Complete");
    for (QProgressBar* gauge : std::as_const(m_gauges)) gauge->setValue(permille);
    for (QLabel* text : std::as_const(m_gaugeTexts)) text->setText(percent);
}

void ProfileScreen::_populateControllers(const Profile& profile) {
    // Each setText fires textChanged, so the view and the completion update once per field during
    // the fill.
    fullNameController->setText(trimmedOrEmpty(profile.fullName));
    schoolController->setText(trimmedOrEmpty(profile.school));
    roleController->setText(trimmedOrEmpty(profile.role));
    emailController->setText(trimmedOrEmpty(profile.email));
    countryController->setText(trimmedOrEmpty(profile.country));
    cityController->setText(trimmedOrEmpty(profile.city));
    phoneNumberController->setText(trimmedOrEmpty(profile.phoneNumber));
    skillsInterestsController->setPlainText(trimmedOrEmpty(profile.skillsInterests));
    emergencyContactNameController->setText(trimmedOrEmpty(profile.emergencyContactName));
    emergencyContactPhoneController->setText(trimmedOrEmpty(profile.emergencyContactPhone));
    dateOfBirth_ = profile.dateOfBirth;
    // Keeps only the part before the first 'T' of the date-time text, so the field shows just the
    // date. An absent date leaves the field empty.
    dateOfBirthController->setText(dateOfBirth_ ? localIsoText(*dateOfBirth_).section(QLatin1Char('T'), 0, 0) : QString());
    const QString avatar = trimmedOrEmpty(profile.profileAvatarUrl);
    const std::optional<QString> previous = avatarUrl_;
    // A blank URL counts as no avatar. A non-blank URL is kept as stored, untrimmed.
    avatarUrl_ = avatar.isEmpty() ? std::nullopt : profile.profileAvatarUrl;
    // The picture is fetched again only when the URL changed, or when a URL exists but no picture
    // is showing (for example after a failed download). Refilling with the same URL does not
    // download it again.
    if (avatarUrl_ != previous || (avatarUrl_ && !showsAvatarPicture())) _loadAvatarPicture();
}

void ProfileScreen::_clearControllers() {
    for (QLineEdit* line : {fullNameController, schoolController, roleController, emailController, dateOfBirthController,
                            countryController, cityController, phoneNumberController, emergencyContactNameController,
                            emergencyContactPhoneController})
        line->clear();
    skillsInterestsController->clear();
    dateOfBirth_.reset();
    avatarUrl_.reset();
    // With avatarUrl_ reset, this only clears the pictures and raises the generation, so any
    // download still running is ignored.
    _loadAvatarPicture();
}

// ---- session ----

supa::SupabaseClient& ProfileScreen::_client() const {
    // Uses the client found in the constructor. If there was none, the lookup is tried again and
    // any error it raises passes to the caller.
    if (client) return *client;
    return SupabaseManager::instance().client();  // raises its not-initialised error
}

QString ProfileScreen::_currentUserId() const {
    const std::optional<supa::Session> session = _client().auth().currentSession();
    // Throws when there is no session or the session's user id is empty. Each caller's catch block
    // turns this into its error handling.
    if (!session || session->user.id.isEmpty()) throw base::AppException(QStringLiteral("User not authenticated"));
    return session->user.id;
}

// ---- loading ----

QCoro::Task<void> ProfileScreen::_getProfile() {
    // After each co_await the page may have been destroyed, so every resume checks self before
    // touching members.
    QPointer<ProfileScreen> self(this);
    isLoading_ = true;
    _redraw();
    try {
        const QString userId = _currentUserId();
        supa::SupabaseClient* backend = &_client();

        const std::optional<storage::LocalProfile> cached = co_await IsarService::instance().getProfile(userId);
        if (!self) co_return;
        // A cached profile ends the loading state right away, so the page shows without waiting
        // for the network.
        if (cached) {
            profile_ = Profile::fromLocal(*cached);
            profileExists_ = true;
            _populateControllers(*profile_);
            isLoading_ = false;
            _redraw();
            _calculateCompletion();
        }

        // When offline, whatever the cache gave stays on screen.
        if (ConnectivityService::instance().isOnline()) {
            const supa::Query query = backend->from(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), userId);
            const std::optional<QJsonObject> row = co_await query.maybeSingle();
            if (!self) co_return;
            // No backend row leaves the cached values and the profileExists_ flag as they were. A
            // backend row replaces them.
            if (row) {
                profile_ = Profile::fromJson(*row);
                profileExists_ = true;
                _populateControllers(*profile_);
                // The backend row is written back to the local store, so the next cached load
                // starts from it.
                storage::LocalProfile record = Profile::localFromRow(*row);
                co_await IsarService::instance().saveProfile(record);
                if (!self) co_return;
            }
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        consolePrint(QStringLiteral("Error fetching profile: ") + base::errorText(e));
        // An error (no session, store or network failure) clears the page and shows a message only
        // when nothing was loaded. A profile already shown from the cache stays as it is.
        if (!profile_) {
            profileExists_ = false;
            _clearControllers();
            _showError(QStringLiteral("Could not load profile data. Check your connection."));
        }
    }
    // Runs after both success and error, so the spinner never stays up.
    isLoading_ = false;
    _redraw();
    _calculateCompletion();
}

// ---- date of birth ----

QCoro::Task<void> ProfileScreen::_pickDateOfBirth() {
    // Dates cannot be picked while a save or upload runs.
    if (isSaving_) co_return;
    QPointer<ProfileScreen> self(this);
    // The picker opens on the stored date, or on 2000-01-01 when there is none. The range is from
    // 1900-01-01 to today.
    const QDate initial = dateOfBirth_ ? dateOfBirth_->date() : QDate(2000, 1, 1);
    const std::optional<QDate> picked =
        co_await ui::showDatePicker(this, initial, QDate(1900, 1, 1), QDate::currentDate());
    if (!self || !picked) co_return;
    // Stored as local midnight of the picked day, and shown as "yyyy-MM-dd".
    dateOfBirth_ = QDateTime(*picked, QTime(0, 0), Qt::LocalTime);
    dateOfBirthController->setText(picked->toString(Qt::ISODate));
    _calculateCompletion();
}

// ---- avatar ----

QCoro::Task<void> ProfileScreen::_uploadAvatar() {
    // The image is picked before isSaving_ is set, so the overlay does not cover the picker and
    // cancelling it changes no state.
    if (isSaving_) co_return;
    QPointer<ProfileScreen> self(this);
    std::optional<QString> picked;
    try {
        picked = co_await ui::pickImage(this);
    } catch (const std::exception& e) {
        if (self) _showError(QStringLiteral("Error uploading avatar: ") + base::errorText(e));
        co_return;
    }
    if (!self || !picked) co_return;

    isSaving_ = true;
    _redraw();
    try {
        const QString userId = _currentUserId();
        // Throws for an unusable user id or a file without a jpg, jpeg, png or webp extension. The
        // catch below shows this as an upload error.
        const AvatarObject object = avatarObjectFor(userId, *picked);
        supa::FileOptions options;
        options.cacheControl = QStringLiteral("3600");
        options.contentType = object.contentType;
        // upsert replaces an earlier object of the same name. Because the name is the user id plus
        // extension, a new png overwrites the old png. cacheControl is in seconds, so 3600 is one
        // hour.
        options.upsert = true;
        const supa::StorageFileApi bucket = _client().storage().from(QStringLiteral("avatar"));
        const QString file = *picked;
        co_await bucket.upload(object.name, file, options);
        if (!self) co_return;
        // Only avatarUrl_ changes here: the profile row gets the URL at the next Save, through
        // _buildRow. Until then the avatar counts toward completion.
        avatarUrl_ = bucket.getPublicUrl(object.name);
        _redraw();
        _loadAvatarPicture();
        _calculateCompletion();
    } catch (const std::exception& e) {
        if (!self) co_return;
        _showError(QStringLiteral("Error uploading avatar: ") + base::errorText(e));
    }
    // Reached after both success and error, unless the page is gone.
    isSaving_ = false;
    _redraw();
}

// ---- saving ----

base::OrderedJsonObject ProfileScreen::_buildRow(const QString& userId) const {
    // Keys are kept in this order in the JSON. Text fields are trimmed or null, the avatar URL is
    // sent as stored when not blank, and updated_at is the current local time.
    base::OrderedJsonObject row;
    row.insert(QStringLiteral("id"), userId);
    row.insert(QStringLiteral("full_name"), trimmedOrNull(fullNameController->text()));
    row.insert(QStringLiteral("school"), trimmedOrNull(schoolController->text()));
    row.insert(QStringLiteral("role"), trimmedOrNull(roleController->text()));
    row.insert(QStringLiteral("email"), trimmedOrNull(emailController->text()));
    row.insert(QStringLiteral("profile_avatar_url"),
               avatarUrl_ && !avatarUrl_->trimmed().isEmpty() ? QJsonValue(*avatarUrl_) : QJsonValue(QJsonValue::Null));
    row.insert(QStringLiteral("country"), trimmedOrNull(countryController->text()));
    row.insert(QStringLiteral("city"), trimmedOrNull(cityController->text()));
    row.insert(QStringLiteral("phone_number"), trimmedOrNull(phoneNumberController->text()));
    row.insert(QStringLiteral("skills_interests"), trimmedOrNull(skillsInterestsController->toPlainText()));
    row.insert(QStringLiteral("emergency_contact_name"), trimmedOrNull(emergencyContactNameController->text()));
    row.insert(QStringLiteral("emergency_contact_phone"), trimmedOrNull(emergencyContactPhoneController->text()));
    row.insert(QStringLiteral("date_of_birth"),
               dateOfBirth_ ? QJsonValue(localIsoText(*dateOfBirth_)) : QJsonValue(QJsonValue::Null));
    row.insert(QStringLiteral("updated_at"), localIsoText(QDateTime::currentDateTime()));
    return row;
}

QString ProfileScreen::_changedFields(const base::OrderedJsonObject& row) const {
    // Names only: the values are personal data and stay off the console.
    const base::OrderedJsonObject before = profile_ ? profile_->toJson() : base::OrderedJsonObject();
    QStringList changed;
    for (const auto& [key, value] : row.entries()) {
        if (key == QLatin1String("id") || key == QLatin1String("updated_at")) continue;
        QJsonValue old = before.value(key);
        // A key missing from the old profile counts as null, so a field still null is not reported
        // as changed. For example, editing only the city gives "changed fields: city".
        if (old.isUndefined()) old = QJsonValue(QJsonValue::Null);
        if (old != value) changed.append(key);
    }
    return QStringLiteral("changed fields: ") + (changed.isEmpty() ? QStringLiteral("none") : changed.join(QStringLiteral(", ")));
}

QCoro::Task<void> ProfileScreen::_createOrUpdateProfile() {
    if (isSaving_) co_return;
    QPointer<ProfileScreen> self(this);
    // The database name is read once for the log lines of this save.
    const QString db = IsarService::databaseName();
    isSaving_ = true;
    _redraw();

    // What the save needs is taken now, so that it still reaches the store
    // and the backend when the page is closed while it runs.
    bool saved = false;
    bool queued = false;
    std::optional<Profile> confirmed;
    try {
        const QString userId = _currentUserId();
        supa::SupabaseClient* backend = &_client();
        // Read before any await, this flag decides whether a queued operation is an update or a
        // create.
        const bool existed = profileExists_;
        consolePrint(QStringLiteral("=== DEBUG: Starting profile save ==="));
        consolePrint(QStringLiteral("User ID: ") + userId);
        consolePrint(QStringLiteral("Profile exists flag: ") + (existed ? QStringLiteral("true") : QStringLiteral("false")));

        const base::OrderedJsonObject row = _buildRow(userId);
        consolePrint(QStringLiteral("Profile data to save: ") + _changedFields(row));

        consolePrint(QStringLiteral("Attempting to save to ") + db + QStringLiteral("..."));
        storage::LocalProfile local;
        local.id = objectdb::kAutoIncrement;
        local.userId = userId;
        local.fullName = optionalText(row.value(QStringLiteral("full_name")));
        local.school = optionalText(row.value(QStringLiteral("school")));
        local.role = optionalText(row.value(QStringLiteral("role")));
        local.email = optionalText(row.value(QStringLiteral("email")));
        local.profileAvatarUrl = optionalText(row.value(QStringLiteral("profile_avatar_url")));
        local.country = optionalText(row.value(QStringLiteral("country")));
        local.city = optionalText(row.value(QStringLiteral("city")));
        local.phoneNumber = optionalText(row.value(QStringLiteral("phone_number")));
        local.skillsInterests = optionalText(row.value(QStringLiteral("skills_interests")));
        local.emergencyContactName = optionalText(row.value(QStringLiteral("emergency_contact_name")));
        local.emergencyContactPhone = optionalText(row.value(QStringLiteral("emergency_contact_phone")));
        if (dateOfBirth_) local.dateOfBirth = objectdb::DateTime::fromQDateTime(*dateOfBirth_);
        local.lastSyncedAt = objectdb::DateTime::now();
        // needsSync records whether the device is offline at the moment of the local write.
        local.needsSync = !ConnectivityService::instance().isOnline();
        // If the local write fails, the error is logged and rethrown to the outer handler, so
        // nothing is sent to the backend.
        try {
            co_await IsarService::instance().saveProfile(local);
        } catch (const std::exception& e) {
            consolePrint(QStringLiteral("❌ ") + db.toUpper() + QStringLiteral(" ERROR: ") + base::errorText(e));
            throw;
        }
        consolePrint(QStringLiteral("Successfully saved to ") + db + QStringLiteral("!"));

        // Connectivity is read again here, so it can differ from the reading used for needsSync
        // above.
        bool queue = !ConnectivityService::instance().isOnline();
        if (queue) {
            consolePrint(QStringLiteral("Device is offline, queuing operation..."));
        } else {
            consolePrint(QStringLiteral("Device is online, attempting Supabase sync..."));
            consolePrint(QStringLiteral("Using upsert for Supabase sync..."));
            bool upsertFailed = false;
            bool unreachable = false;
            try {
                const supa::Query upsert =
                    backend->from(QStringLiteral("profiles")).upsertOrdered(row, QStringLiteral("id")).select();
                // A null answer still counts as a save, but confirmed stays empty and profile_
                // keeps its old value.
                const std::optional<QJsonObject> answer = co_await upsert.maybeSingle();
                if (answer) {
                    consolePrint(QStringLiteral("Supabase upsert successful"));
                    confirmed = Profile::fromJson(*answer);
                } else {
                    consolePrint(QStringLiteral("⚠️ Upsert returned null, but no error"));
                }
            } catch (const supa::NetworkException& e) {
                consolePrint(QStringLiteral("❌ Supabase sync error: ") + base::errorText(e));
                unreachable = true;
            } catch (const std::exception& e) {
                consolePrint(QStringLiteral("❌ Supabase sync error: ") + base::errorText(e));
                upsertFailed = true;
            }
            // After any other upsert error, the row is looked up by id and then inserted or
            // updated. single() on the insert expects exactly one row back.
            if (upsertFailed) {
                // Errors of the fallback other than an unreachable backend
                // fail the save (the outer handler).
                try {
                    consolePrint(QStringLiteral("Attempting fallback: checking if profile exists..."));
                    const supa::Query check =
                        backend->from(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), userId);
                    const std::optional<QJsonObject> existing = co_await check.maybeSingle();
                    if (!existing) {
                        consolePrint(QStringLiteral("Profile does not exist in Supabase, using insert..."));
                        const supa::Query insert = backend->from(QStringLiteral("profiles")).insertOrdered(row).select();
                        const QJsonObject inserted = co_await insert.single();
                        confirmed = Profile::fromJson(inserted);
                    } else {
                        consolePrint(QStringLiteral("Profile exists in Supabase, using update..."));
                        const supa::Query update = backend->from(QStringLiteral("profiles"))
                                                       .updateOrdered(row)
                                                       .eq(QStringLiteral("id"), userId)
                                                       .select();
                        const std::optional<QJsonObject> updated = co_await update.maybeSingle();
                        if (updated) confirmed = Profile::fromJson(*updated);
                    }
                } catch (const supa::NetworkException& e) {
                    consolePrint(QStringLiteral("❌ Supabase sync error: ") + base::errorText(e));
                    unreachable = true;
                }
            }
            // The local record is written again with needsSync set, so it matches the queued
            // operation.
            if (unreachable) {
                // The backend could not be reached although the device has a
                // network: keep the save and send it later, as offline.
                consolePrint(QStringLiteral("Backend unreachable, queuing operation..."));
                queue = true;
                local.needsSync = true;
                co_await IsarService::instance().saveProfile(local);
            }
        }

        if (queue) {
            // The queued operation carries the full row as JSON text and starts with no retries.
            storage::PendingOperation operation;
            operation.type = existed ? storage::OperationType::update : storage::OperationType::create;
            operation.entityType = QStringLiteral("profile");
            operation.entityId = userId;
            operation.jsonData = row.toJsonText();
            operation.createdAt = objectdb::DateTime::now();
            operation.retryCount = 0;
            co_await IsarService::instance().addPendingOperation(operation);
            consolePrint(QStringLiteral("Operation queued successfully"));
            queued = true;
        }
        // Only reached when the local write and any backend step or queueing finished without
        // throwing.
        saved = true;
    } catch (const std::exception& e) {
        // On failure the form stays open with the edits in place and the overlay is removed.
        consolePrint(QStringLiteral("❌ ERROR saving profile: ") + base::errorText(e));
        if (self) _showError(QStringLiteral("Error: ") + base::errorText(e));
    }
    // The page is gone. The save work above has already finished, so only the screen updates are
    // skipped.
    if (!self) co_return;

    if (saved) {
        // profile_ changes only with a row confirmed by the backend. After a queued save, profile_
        // and profileExists_ keep their old values, so Cancel on a later edit brings back the
        // older data, and a second offline save of a new profile is queued as create again.
        if (confirmed) {
            profile_ = confirmed;
            profileExists_ = true;
        }
        const bool online = ConnectivityService::instance().isOnline();
        // "saved successfully" needs the device online now and nothing queued. Otherwise the
        // message says the sync comes later.
        _showSuccess(online && !queued ? QStringLiteral("Profile saved successfully!")
                                       : QStringLiteral("Profile saved locally. Will sync when online."));
        // Edit mode ends without refilling the controllers, so the view shows the values just
        // typed.
        isEditing_ = false;
        _calculateCompletion();
    }
    isSaving_ = false;
    _redraw();
}
