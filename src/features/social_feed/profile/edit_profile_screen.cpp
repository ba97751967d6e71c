/*
 * Builds the form for creating or editing a social profile and sends its values to the API. The
 * constructor lays out the widgets, fills them from the optional profile through
 * _initializeControllers, and only then connects the signals that keep gender_, category_,
 * isPrivate_ and the bio counter in step with the inputs. A click on the submit button starts
 * _submitForm, which runs _validateForm before anything is sent. Validation shows an error under
 * each failing field. Saving calls createUserProfile for a new profile or updateUserProfile with a
 * JSON object of changes, then closes the page on success or shows the error and allows a retry.
 */
#include "features/social_feed/profile/edit_profile_screen.h"

#include "features/social_feed/profile/brand_icons.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/plain_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

using base::consolePrint;

namespace {

const QColor kBlue = ui::Colors::blue();
// Grey for secondary text such as the subtitle, the bio counter and the privacy explanation.
const QColor kGrey(0x75, 0x75, 0x75);
// Caps the form's width so that on wide windows the fields do not stretch across the whole scroll
// area.
constexpr int kMaxContentWidth = 720;

// The `invalid` property selector gives a red border to any line or text edit that _validateForm
// marks with invalid=true.
QString fieldStyle() {
    return QStringLiteral(
        "QLineEdit, QPlainTextEdit, QComboBox { background: white; border: 1px solid #BDBDBD; border-radius: 8px;"
        " padding: 8px 10px; font-size: 14px; color: #212121; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %1; }"
        "QLineEdit[invalid=\"true\"], QPlainTextEdit[invalid=\"true\"] { border: 2px solid #D32F2F; }")
        .arg(kBlue.name());
}

// QChar::isSpace also matches tabs, newlines and other Unicode spaces, so a handle containing any
// of these counts as having a blank.
bool hasBlank(const QString& text) {
    for (const QChar c : text)
        if (c.isSpace()) return true;
    return false;
}

// Removes every "@" from a handle field as it is typed or pasted, leaving
// the cursor at the end.
void stripAt(QLineEdit* field) {
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        // setText below emits textChanged again, and this early return ends that second pass
        // because the cleaned text has no '@' left.
        if (!text.contains(QLatin1Char('@'))) return;
        QString cleaned = text;
        cleaned.remove(QLatin1Char('@'));
        field->setText(cleaned);
        field->setCursorPosition(int(cleaned.size()));
    });
}

} // namespace

// Builds the app bar with its submit button and spinner, then a scroll area holding the header and
// the four sections of fields, then fills the fields and wires their signals.
EditProfileScreen::EditProfileScreen(std::optional<UserProfile> profile_, bool isNewProfile_, QWidget* parent)
    : QWidget(parent), profile(std::move(profile_)), isNewProfile(isNewProfile_) {
    setObjectName(QStringLiteral("editProfileScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The object-name selector limits the grey background to the screen itself, so child widgets
    // keep their own backgrounds.
    setStyleSheet(QStringLiteral("QWidget#editProfileScreen { background: #FAFAFA; }"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new ui::PageAppBar(isNewProfile ? QStringLiteral("Create Social Profile") : QStringLiteral("Edit Profile"),
                                   this);
    bar->showBackButton();
    m_submit = new QPushButton(isNewProfile ? QStringLiteral("Create") : QStringLiteral("Save"), bar);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setFlat(true);
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; font-size: 15px; padding: 6px 12px;"
                                           " border: none; }")
                                .arg(kBlue.name()));
    // The save runs as a detached coroutine. A second click while it runs is ignored by the
    // isSaving_ check at the top of _submitForm.
    connect(m_submit, &QPushButton::clicked, this, [this] { base::startDetached(_submitForm()); });
    bar->addAction(m_submit);
    // The spinner shares the bar with the submit button. _redraw shows exactly one of the two,
    // depending on isSaving_.
    m_spinner = new ui::CircularProgressIndicator(bar, 20);
    m_spinner->setStrokeWidth(2);
    bar->addAction(m_spinner);
    root->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("editProfileScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(16, 16, 16, 24);
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("editProfileForm"));
    form->setMaximumWidth(kMaxContentWidth);
    form->setStyleSheet(fieldStyle());
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    pageLayout->addWidget(form, 1);
    scroll->setWidget(page);
    root->addWidget(scroll, 1);

    // Header.
    auto* avatar = new ui::CircleAvatar(50);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    avatar->setBackground(QColor(0x9E, 0x9E, 0x9E));
    // Without a profile the avatar shows the letter "U". With a profile it shows the profile's
    // initials until an image replaces them.
    avatar->setLetters(profile ? profile->initials() : QStringLiteral("U"));
    if (profile && profile->hasAvatar()) avatar->setImageUrl(*profile->profileAvatarUrl);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);
    QLabel* name = ui::plainLabel(!profile ? QStringLiteral("Your Name") : profile->displayName(), 20, QFont::Bold);
    name->setObjectName(QStringLiteral("profileName"));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    QLabel* line = ui::plainLabel(isNewProfile ? QStringLiteral("Complete your social profile")
                                           : QStringLiteral("Edit your social profile"),
                              14, QFont::Normal, kGrey);
    line->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);

    _bioController = new QPlainTextEdit;
    _bioController->setTabChangesFocus(true);
    // Gives the bio box room for three lines of its font plus 26 pixels for padding and border.
    _bioController->setFixedHeight(QFontMetrics(_bioController->font()).lineSpacing() * 3 + 26);
    _professionController = new QLineEdit;
    _locationController = new QLineEdit;
    _phoneController = new QLineEdit;
    _phoneController->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _websiteController = new QLineEdit;
    _websiteController->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    _instagramController = new QLineEdit;
    _twitterController = new QLineEdit;
    _linkedinController = new QLineEdit;
    // The three handle fields drop any typed or pasted '@', matching their "without @" hint.
    for (QLineEdit* handle : {_instagramController, _twitterController, _linkedinController}) stripAt(handle);
    m_gender = new QComboBox;
    m_gender->setObjectName(QStringLiteral("genderField"));
    m_gender->setAccessibleName(QStringLiteral("Gender"));
    m_gender->setPlaceholderText(QStringLiteral("Gender"));
    m_gender->addItems(genderOptions);
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("categoryField"));
    m_category->setAccessibleName(QStringLiteral("Account Category"));
    m_category->setPlaceholderText(QStringLiteral("Account Category"));
    m_category->addItems(categoryOptions);

    layout->addSpacing(12);
    layout->addWidget(_buildSectionTitle(QStringLiteral("About You")));
    m_bioField = _buildField(QStringLiteral("bioField"), QStringLiteral("Bio"), QStringLiteral("Tell people about yourself..."),
                             _bioController);
    m_bioCounter = ui::plainLabel(QString(), 12, QFont::Normal, kGrey);
    m_bioCounter->setObjectName(QStringLiteral("bioCounter"));
    m_bioCounter->setAlignment(Qt::AlignRight);
    // The counter goes inside the bio field's box, below the input and its error label.
    m_bioField.box->layout()->addWidget(m_bioCounter);
    layout->addWidget(m_bioField.box);

    layout->addWidget(_buildSectionTitle(QStringLiteral("Personal Information")));
    layout->addWidget(_buildField(QStringLiteral("professionField"), QStringLiteral("Profession/Job Title"),
                                  QStringLiteral("e.g., Software Developer, Teacher, Student"), _professionController)
                          .box);
    layout->addWidget(_buildField(QStringLiteral("genderField"), QStringLiteral("Gender"), QString(), m_gender).box);

    layout->addWidget(_buildSectionTitle(QStringLiteral("Contact Information")));
    layout->addWidget(_buildField(QStringLiteral("locationField"), QStringLiteral("Location"),
                                  QStringLiteral("e.g., New York, USA"), _locationController)
                          .box);
    m_phoneField = _buildField(QStringLiteral("phoneField"), QStringLiteral("Phone Number"), QStringLiteral("Optional"),
                               _phoneController);
    layout->addWidget(m_phoneField.box);
    m_websiteField = _buildField(QStringLiteral("websiteField"), QStringLiteral("Website"),
                                 QStringLiteral("https://www.example.org"), _websiteController);
    layout->addWidget(m_websiteField.box);

    layout->addWidget(_buildSectionTitle(QStringLiteral("Social Media")));
    const QString handleHint = QStringLiteral("username (without @)");
    m_instagramField = _buildField(QStringLiteral("instagramField"), QStringLiteral("Instagram Username"), handleHint,
                                   _instagramController, brandIcon(QStringLiteral("instagram"), brandColour("instagram")));
    m_twitterField = _buildField(QStringLiteral("twitterField"), QStringLiteral("Twitter Username"), handleHint,
                                 _twitterController, brandIcon(QStringLiteral("twitter"), brandColour("twitter")));
    m_linkedinField = _buildField(QStringLiteral("linkedinField"), QStringLiteral("LinkedIn Username"), handleHint,
                                  _linkedinController, brandIcon(QStringLiteral("linkedin"), brandColour("linkedin")));
    // Adds the three social boxes in the order Instagram, Twitter, LinkedIn.
    for (const Field* f : {&m_instagramField, &m_twitterField, &m_linkedinField}) layout->addWidget(f->box);

    layout->addWidget(_buildSectionTitle(QStringLiteral("Account Settings")));
    layout->addWidget(
        _buildField(QStringLiteral("categoryField"), QStringLiteral("Account Category"), QString(), m_category).box);
    auto* privacy = new QFrame;
    privacy->setObjectName(QStringLiteral("privacyRow"));
    privacy->setStyleSheet(QStringLiteral("QFrame#privacyRow { background: white; border: 1px solid #E0E0E0;"
                                          " border-radius: 8px; }"));
    auto* privacyLayout = new QHBoxLayout(privacy);
    privacyLayout->setContentsMargins(16, 12, 16, 12);
    auto* privacyTexts = new QVBoxLayout;
    privacyTexts->setSpacing(2);
    privacyTexts->addWidget(ui::plainLabel(QStringLiteral("Private Account"), 15, QFont::DemiBold));
    QLabel* privacyLine = ui::plainLabel(QStringLiteral("Only approved followers can see your posts and profile information"), 13,
                                     QFont::Normal, kGrey);
    privacyLine->setWordWrap(true);
    privacyTexts->addWidget(privacyLine);
    privacyLayout->addLayout(privacyTexts, 1);
    m_private = new QCheckBox;
    m_private->setObjectName(QStringLiteral("privateSwitch"));
    m_private->setAccessibleName(QStringLiteral("Private Account"));
    m_private->setCursor(Qt::PointingHandCursor);
    m_private->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; background: #BDBDBD; }"
        "QCheckBox::indicator:checked { background: %1; }")
                                 .arg(kBlue.name()));
    privacyLayout->addWidget(m_private, 0, Qt::AlignVCenter);
    layout->addWidget(privacy);
    layout->addStretch(1);

    // This runs before the connects below, so the setCurrentIndex, setChecked and setPlainText
    // calls inside it do not reach those handlers. That is why _initializeControllers sets
    // gender_, category_, isPrivate_ and the counter itself.
    _initializeControllers();

    // The lists may end with the stored value when it is none of the options: read the item itself.
    connect(m_gender, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means the placeholder is showing, which is stored as no gender.
        gender_ = index >= 0 ? std::optional<QString>(m_gender->itemText(index)) : std::nullopt;
    });
    connect(m_category, &QComboBox::currentIndexChanged, this, [this](int index) {
        category_ = index >= 0 ? std::optional<QString>(m_category->itemText(index)) : std::nullopt;
    });
    // isPrivate_ follows the switch directly, and _submitForm reads it from here.
    connect(m_private, &QCheckBox::toggled, this, [this](bool on) { isPrivate_ = on; });
    // Typing cannot take the biography past the limit; a longer stored one
    // stays as it was until it is shortened.
    connect(_bioController->document(), &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        const QString text = _bioController->toPlainText();
        // The trim happens only when text was inserted, the result is over the limit, and the text
        // grew since the last change. Worked through with a limit of 500: pasting 10 characters at
        // position 20 into a 495-character bio gives 505 characters, so room = 500 - 495 = 5, and
        // characters 25 to 30 are removed to leave exactly 500.
        if (added > 0 && text.size() > kBioLimit && text.size() > m_lastBio.size()) {
            // When the text was already over the limit before the insert, room clamps to 0 and all
            // of the inserted text is removed.
            const int room = std::max<int>(0, kBioLimit - (int(text.size()) - added));
            QTextCursor cursor(_bioController->document());
            cursor.setPosition(position + std::min(room, added));
            cursor.setPosition(position + added, QTextCursor::KeepAnchor);
            // Blocking the document's signals stops removeSelectedText from calling this handler
            // again in the middle of the trim.
            const QSignalBlocker block(_bioController->document());
            cursor.removeSelectedText();
            _bioController->setTextCursor(cursor);
        }
        // m_lastBio records the size after any trim, and the next change compares against it.
        m_lastBio = _bioController->toPlainText();
        m_bioCounter->setText(QStringLiteral("%1/%2").arg(m_lastBio.size()).arg(kBioLimit));
    });
    _redraw();
}

// Defaulted because every widget is owned through Qt parenting.
EditProfileScreen::~EditProfileScreen() = default;  // the controllers are children of the page

void EditProfileScreen::_initializeControllers() {
    // Reads one entry of the profile's socialLinks by network key. It gives an empty string when
    // there is no profile, and otherwise whatever value() returns for a missing key.
    const auto link = [this](const char* key) {
        return profile ? profile->socialLinks.value(QString::fromLatin1(key)) : QString();
    };
    _bioController->setPlainText(profile ? profile->bio : QString());
    _professionController->setText(profile ? profile->profession : QString());
    _locationController->setText(profile ? profile->location : QString());
    _phoneController->setText(profile ? profile->phoneNumber : QString());
    _websiteController->setText(profile ? profile->website : QString());
    _instagramController->setText(link("instagram"));
    _twitterController->setText(link("twitter"));
    _linkedinController->setText(link("linkedin"));
    // A stored empty gender or category counts as unset, so the combo box shows its placeholder.
    gender_ = profile && !profile->gender.isEmpty() ? std::optional<QString>(profile->gender) : std::nullopt;
    category_ = profile && !profile->category.isEmpty() ? std::optional<QString>(profile->category) : std::nullopt;
    // A new profile starts public.
    isPrivate_ = profile && profile->isPrivate;
    // A stored value outside the options is still shown as the selection.
    if (gender_ && !genderOptions.contains(*gender_)) m_gender->addItem(*gender_);
    if (category_ && !category_->isEmpty() && !categoryOptions.contains(*category_)) m_category->addItem(*category_);
    // findText locates either a regular option or the extra item added above. With no value, index
    // -1 shows the placeholder.
    m_gender->setCurrentIndex(gender_ ? m_gender->findText(*gender_) : -1);
    m_category->setCurrentIndex(category_ ? m_category->findText(*category_) : -1);
    m_private->setChecked(isPrivate_);
    // The bio's contentsChange handler is not yet connected, so the baseline and the counter are
    // set here by hand.
    m_lastBio = _bioController->toPlainText();
    m_bioCounter->setText(QStringLiteral("%1/%2").arg(m_lastBio.size()).arg(kBioLimit));
    consolePrint(QStringLiteral("Initialized form with isNewProfile: ") +
                 (isNewProfile ? QStringLiteral("true") : QStringLiteral("false")));
    if (!profile) consolePrint(QStringLiteral("Creating new profile"));
    else consolePrint(QStringLiteral("Editing existing profile: ") + profile->displayName());
}

QLabel* EditProfileScreen::_buildSectionTitle(const QString& title) {
    QLabel* label = ui::plainLabel(title, 17, QFont::Bold);
    label->setObjectName(QStringLiteral("sectionTitle"));
    label->setContentsMargins(0, 12, 0, 0);
    return label;
}

// Wraps an input in a box holding a caption, the input and a hidden red error label. It returns
// all three in a Field so _validateForm can reach them. Only line and text edits get the hint as a
// placeholder, and only line edits get the leading icon. Combo boxes keep the placeholders they
// were given.
EditProfileScreen::Field EditProfileScreen::_buildField(const QString& name, const QString& label, const QString& hint,
                                                        QWidget* input, const QIcon& icon) {
    Field field;
    field.box = new QWidget;
    auto* layout = new QVBoxLayout(field.box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(ui::plainLabel(label, 13, QFont::Medium, QColor(0x61, 0x61, 0x61)));
    field.input = input;
    input->setObjectName(name);
    input->setAccessibleName(label);
    if (auto* line = qobject_cast<QLineEdit*>(input)) {
        line->setPlaceholderText(hint);
        if (!icon.isNull()) line->addAction(icon, QLineEdit::LeadingPosition);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(input)) {
        text->setPlaceholderText(hint);
    }
    layout->addWidget(input);
    field.error = ui::plainLabel(QString(), 12, QFont::Normal, QColor(0xD3, 0x2F, 0x2F));
    // The error label's name is derived from the input's, for example "phoneFieldError".
    field.error->setObjectName(name + QStringLiteral("Error"));
    field.error->setWordWrap(true);
    field.error->hide();
    layout->addWidget(field.error);
    return field;
}

// While a save runs, the submit button is hidden and the spinner shown in its place, so no second
// save can be started from the bar.
void EditProfileScreen::_redraw() {
    m_submit->setVisible(!isSaving_);
    m_spinner->setVisible(isSaving_);
}

// ---- validation ----

QString EditProfileScreen::validateBio(const QString& text) {
    // Counts QString code units against kBioLimit. An empty bio passes.
    return text.size() > kBioLimit ? QStringLiteral("Bio must be 500 characters or less") : QString();
}

QString EditProfileScreen::validatePhone(const QString& text) {
    const QString trimmed = text.trimmed();
    // Only the trimmed length is checked, never the characters. An empty value passes, "12345"
    // fails with 5 characters, and any 10 characters pass.
    return !trimmed.isEmpty() && trimmed.size() < 10 ? QStringLiteral("Please enter a valid phone number") : QString();
}

QString EditProfileScreen::validateWebsite(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().startsWith(QLatin1String("http"))) return {};
    return QStringLiteral("Please enter a valid URL (starting with http:// or https://)");
}

QString EditProfileScreen::validateHandle(const QString& network, const QString& text) {
    // The '@' is removed before checking, and an empty handle passes for every network.
    QString handle = text.trimmed();
    handle.remove(QLatin1Char('@'));
    // Instagram also rejects dots, so "john.doe" fails here but would pass for Twitter or
    // LinkedIn. "john doe" fails for all three networks.
    if (network == QLatin1String("instagram")) {
        return hasBlank(handle) || handle.contains(QLatin1Char('.')) ? QStringLiteral("Please enter a valid Instagram username")
                                                                     : QString();
    }
    // Any network other than Instagram is checked only for blanks. A non-"twitter" network gets
    // the LinkedIn message.
    if (!hasBlank(handle)) return {};
    return network == QLatin1String("twitter") ? QStringLiteral("Please enter a valid Twitter username")
                                               : QStringLiteral("Please enter a valid LinkedIn username");
}

bool EditProfileScreen::_validateForm() {
    // Sets or clears a field's error text and its invalid property and returns whether the field
    // passed. unpolish and polish are needed so the stylesheet re-reads the changed property and
    // the red border appears or goes away.
    const auto show = [](Field& field, const QString& message) {
        field.error->setText(message);
        field.error->setVisible(!message.isEmpty());
        field.input->setProperty("invalid", !message.isEmpty());
        field.input->style()->unpolish(field.input);
        field.input->style()->polish(field.input);
        return message.isEmpty();
    };
    bool valid = show(m_bioField, validateBio(_bioController->toPlainText()));
    // show runs before `&& valid`, so every field is checked and every error displayed, even after
    // an earlier field has failed.
    valid = show(m_phoneField, validatePhone(_phoneController->text())) && valid;
    valid = show(m_websiteField, validateWebsite(_websiteController->text())) && valid;
    valid = show(m_instagramField, validateHandle(QStringLiteral("instagram"), _instagramController->text())) && valid;
    valid = show(m_twitterField, validateHandle(QStringLiteral("twitter"), _twitterController->text())) && valid;
    valid = show(m_linkedinField, validateHandle(QStringLiteral("linkedin"), _linkedinController->text())) && valid;
    return valid;
}

// ---- saving ----

QCoro::Task<void> EditProfileScreen::_submitForm() {
    // Guards against a second save starting while one is in progress.
    if (isSaving_) co_return;
    if (!_validateForm()) {
        consolePrint(QStringLiteral("Form validation failed"));
        co_return;
    }
    // The page can be closed while a request is awaited. self becomes null in that case, and every
    // later use of this is guarded by it.
    QPointer<EditProfileScreen> self(this);
    isSaving_ = true;
    _redraw();
    // The mode is fixed before the await, and the success message depends on it.
    const bool creating = isNewProfile;
    try {
        QMap<QString, QString> links;
        const QList<QPair<QString, QLineEdit*>> handles = {{QStringLiteral("instagram"), _instagramController},
                                                           {QStringLiteral("twitter"), _twitterController},
                                                           {QStringLiteral("linkedin"), _linkedinController}};
        // Only non-empty trimmed handles are included, keyed by network name.
        for (const auto& [key, field] : handles)
            if (!field->text().trimmed().isEmpty()) links.insert(key, field->text().trimmed());

        const ApiService api = apiService;
        if (creating) {
            consolePrint(QStringLiteral("Creating new profile..."));
            UserProfileDraft draft;
            draft.bio = _bioController->toPlainText().trimmed();
            draft.website = _websiteController->text().trimmed();
            draft.location = _locationController->text().trimmed();
            draft.phoneNumber = _phoneController->text().trimmed();
            draft.profession = _professionController->text().trimmed();
            draft.gender = gender_;
            draft.category = category_;
            draft.isPrivate = isPrivate_;
            // socialLinks is left unset when no handle was entered.
            if (!links.isEmpty()) draft.socialLinks = links;
            co_await api.createUserProfile(draft);
            consolePrint(QStringLiteral("Profile created successfully"));
        } else {
            consolePrint(QStringLiteral("Updating existing profile..."));
            QJsonObject linkObject;
            // Copies the handle map into a JSON object. It is sent as social_links even when
            // empty.
            for (auto it = links.cbegin(); it != links.cend(); ++it) linkObject.insert(it.key(), it.value());
            QJsonObject changes;
            changes.insert(QStringLiteral("bio"), _bioController->toPlainText().trimmed());
            changes.insert(QStringLiteral("website"), _websiteController->text().trimmed());
            changes.insert(QStringLiteral("location"), _locationController->text().trimmed());
            changes.insert(QStringLiteral("phone_number"), _phoneController->text().trimmed());
            changes.insert(QStringLiteral("profession"), _professionController->text().trimmed());
            // An unset gender or category is sent as an empty string, because the update path
            // always sends every key.
            changes.insert(QStringLiteral("gender"), gender_.value_or(QString()));
            changes.insert(QStringLiteral("category"), category_.value_or(QString()));
            changes.insert(QStringLiteral("is_private"), isPrivate_);
            changes.insert(QStringLiteral("social_links"), linkObject);
            // If no profile exists on the edit path, the update is sent with an empty id.
            const QString profileId = profile ? profile->id : QString();
            co_await api.updateUserProfile(profileId, changes);
            consolePrint(QStringLiteral("Profile updated successfully"));
        }
        // On success the page is popped from the navigator instead of being redrawn, and this
        // co_return skips the reset at the end.
        if (self) {
            ui::showSuccessBar(this, creating ? QStringLiteral("Profile created successfully!")
                                              : QStringLiteral("Profile updated successfully!"),
                               3000);
            isSaving_ = false;
            if (ui::Navigator* nav = ui::Navigator::of(this)) nav->popPage(this, true);
        }
        co_return;
    } catch (const std::exception& e) {
        const QString error = base::errorText(e);
        consolePrint(QStringLiteral("Error saving profile: ") + error);
        if (self) ui::showErrorBar(this, QStringLiteral("Error: ") + error, 5000);
    }
    // After a failure the button comes back so the user can correct the form and try again.
    if (!self) co_return;
    isSaving_ = false;
    _redraw();
}
