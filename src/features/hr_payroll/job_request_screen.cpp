/*
 * Builds and drives the page on which an employer posts a job: four text fields, a row of
 * checkable skill chips, a map on which a tap picks the job's place, and two create buttons, one
 * in the app bar and one in the bottom bar, that both start the same submission coroutine. Each
 * user action changes one of three pieces of state (selected skills, selected location, submitting
 * flag) and then calls refresh(), which re-derives every dependent widget from that state.
 * Submission validates the text fields, then requires a location and at least one skill, builds a
 * Job, hands it to the JobProvider found from this widget and, when the job is stored, pops the
 * page through the Navigator.
 */
#include "features/hr_payroll/job_request_screen.h"

#include "core/providers/job_provider.h"
#include "core/screens/auth/auth_provider.h"
#include "features/hr_payroll/jobs_style.h"
#include "platform/base/async.h"
#include "platform/base/clock.h"
#include "platform/base/app_exception.h"
#include "platform/base/number_input.h"
#include "platform/base/number_text.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/colors.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Starting camera for the location map at zoom 12, wider than kTappedZoom, so the user sees the
// area before picking a point; a tap then zooms in to 15 around that point.
const map::CameraPosition kInitialCamera{{-2.9167, 32.9167}, 12};
constexpr double kTappedZoom = 15;

// Style shared by all line and text edits, appended to the screen's own sheet in the constructor
// so it reaches every field; %1 becomes the brand colour, giving a focused field a 2px brand
// border in place of the grey 1px one.
QString kFieldStyle() {
    return QStringLiteral("QLineEdit, QPlainTextEdit { background: white; border: 1px solid #BDBDBD; border-radius: 8px; "
                          "padding: 8px; font-size: 14px; } QLineEdit:focus, QPlainTextEdit:focus { border: 2px solid %1; }")
        .arg(hr::brandColor().name());
}

// Error lines start empty and hidden; validate() sets their text and shows them only when the
// message is non-empty. The object name lets findChild look each one up.
QLabel* errorLabel(const QString& name, QWidget* parent) {
    QLabel* l = hr::label({}, 12, false, ui::Colors::red(), parent, true);
    l->setObjectName(name);
    l->hide();
    return l;
}

// A labelled field: the label, the input (with an optional prefix or
// suffix) and its error line.
QWidget* field(const QString& caption, QWidget* input, QLabel* error, const QString& prefix = {},
               const QString& suffix = {}) {
    // The box stacks caption, input and error line; the row below is built only when there is a
    // prefix or suffix.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(hr::label(caption, 13, true, QColor(0x42, 0x42, 0x42)));
    if (prefix.isEmpty() && suffix.isEmpty()) {
        column->addWidget(input);
    } else {
        // The input gets stretch 1 so it takes the width the prefix and suffix labels leave; the
        // pay rate uses "$" as prefix and the duration "hrs" as suffix.
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        if (!prefix.isEmpty()) row->addWidget(hr::label(prefix, 15, true, ui::Colors::grey()));
        row->addWidget(input, 1);
        if (!suffix.isEmpty()) row->addWidget(hr::label(suffix, 13, false, ui::Colors::grey()));
        column->addLayout(row);
    }
    column->addWidget(error);
    return box;
}

// Returns the card and hands its inner column back through the reference, so the caller adds rows
// to it; an empty title adds no heading, which the location card relies on to build its own header
// row with a Clear button.
QFrame* sectionCard(const QString& title, QVBoxLayout*& content) {
    QFrame* card = hr::card();
    content = new QVBoxLayout(card);
    content->setContentsMargins(16, 14, 16, 16);
    content->setSpacing(10);
    if (!title.isEmpty()) content->addWidget(hr::label(title, 17, true));
    return card;
}

} // namespace

// Built once on first call; the chips follow this order, while m_selectedSkills keeps the order in
// which the user picked them.
const QStringList& JobRequestScreen::availableSkills() {
    static const QStringList skills = {
        QStringLiteral("Plumbing"),  QStringLiteral("Electrical"),  QStringLiteral("Carpentry"),
        QStringLiteral("Painting"),  QStringLiteral("Cleaning"),    QStringLiteral("Landscaping"),
        QStringLiteral("Delivery"),  QStringLiteral("Installation"), QStringLiteral("Repair"),
        QStringLiteral("Maintenance"),
    };
    return skills;
}

JobRequestScreen::JobRequestScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("jobRequestScreen"));
    setAttribute(Qt::WA_StyledBackground);
    // The background rule is scoped by object name so it colours only this screen, while the field
    // style that follows applies to every edit inside it.
    setStyleSheet(QStringLiteral("QWidget#jobRequestScreen { background: #F5F5F5; }") + kFieldStyle());
    const QColor brand = hr::brandColor();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* appBar = new ui::PageAppBar(QStringLiteral("Create Job Request"), this);
    appBar->setColors(brand, Qt::white);
    appBar->showBackButton();
    // Mirrors the bottom "Create Job" button; both start _submitJob, whose first check returns at
    // once while a submission is running, so a click on either button during a request does
    // nothing.
    m_createAction = new QPushButton(QStringLiteral("CREATE"), appBar);
    m_createAction->setObjectName(QStringLiteral("createAction"));
    m_createAction->setCursor(Qt::PointingHandCursor);
    m_createAction->setMinimumWidth(84);
    m_createAction->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; "
                                                 "font-weight: 700; padding: 6px 10px; } QPushButton:hover { background: "
                                                 "rgba(255,255,255,0.15); border-radius: 6px; }"));
    // The spinner is a child of the action button; refresh() empties the button's text and centres
    // this 18px spinner in it while submitting.
    m_createActionSpinner = new ui::CircularProgressIndicator(m_createAction, 18);
    m_createActionSpinner->setColor(Qt::white);
    m_createActionSpinner->hide();
    appBar->addAction(m_createAction);
    // startDetached runs the coroutine without awaiting it, so the click handler returns at once
    // and the page stays responsive during the request.
    connect(m_createAction, &QPushButton::clicked, this, [this] { base::startDetached(_submitJob()); });
    column->addWidget(appBar);

    auto* scroll = new QScrollArea(this);
    // Resizable so the page follows the scroll area's width and only scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("jobRequestPage"));
    page->setStyleSheet(QStringLiteral("QWidget#jobRequestPage { background: #F5F5F5; }"));
    auto* cards = new QVBoxLayout(page);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(16);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    // Job Details.
    QVBoxLayout* details = nullptr;
    // sectionCard sets `details` through its reference parameter before the fields are added to
    // it.
    cards->addWidget(sectionCard(QStringLiteral("Job Details"), details));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(QStringLiteral("e.g., Fix Kitchen Sink"));
    m_titleError = errorLabel(QStringLiteral("titleFieldError"), this);
    details->addWidget(field(QStringLiteral("Job Title*"), m_title, m_titleError));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(QStringLiteral("Describe what needs to be done..."));
    m_description->setTabChangesFocus(true);
    // Room for three text lines plus 26 pixels of padding and border; a line spacing of 17 gives
    // 17 * 3 + 26 = 77 pixels.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 26);
    m_descriptionError = errorLabel(QStringLiteral("descriptionFieldError"), this);
    details->addWidget(field(QStringLiteral("Description*"), m_description, m_descriptionError));
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(12);
    m_payRate = new QLineEdit;
    m_payRate->setObjectName(QStringLiteral("payRateField"));
    // The hint only affects on-screen keyboards and no validator restricts the text, so validate()
    // parses and range-checks it on submit.
    m_payRate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_payRateError = errorLabel(QStringLiteral("payRateFieldError"), this);
    numbers->addWidget(field(QStringLiteral("Pay Rate ($/hr)*"), m_payRate, m_payRateError, QStringLiteral("$")), 1);
    m_duration = new QLineEdit;
    m_duration->setObjectName(QStringLiteral("durationField"));
    m_duration->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_durationError = errorLabel(QStringLiteral("durationFieldError"), this);
    numbers->addWidget(field(QStringLiteral("Duration (hours)*"), m_duration, m_durationError, {}, QStringLiteral("hrs")), 1);
    details->addLayout(numbers);

    // Required Skills.
    QVBoxLayout* skills = nullptr;
    cards->addWidget(sectionCard(QStringLiteral("Required Skills"), skills));
    skills->addWidget(hr::label(QStringLiteral("Select skills required for this job"), 14, false, ui::Colors::grey()));
    auto* chips = new QWidget;
    auto* flow = new ui::FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& skill : availableSkills()) {
        // The lambda below captures the skill string itself, so toggling works on the skill name
        // and not on the chip's shown text.
        auto* chip = new QPushButton(ui::plainButtonText(skill), chips);
        chip->setObjectName(QStringLiteral("skillChip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background: #F0F0F0; border: 1px solid #DDDDDD; border-radius: 13px; "
                           "padding: 5px 12px; color: #424242; } QPushButton:checked { background: %1; border: 1px "
                           "solid %2; color: #212121; }")
                .arg(QColor(brand.red(), brand.green(), brand.blue(), 51).name(QColor::HexArgb), brand.name()));
        connect(chip, &QPushButton::clicked, this, [this, skill] { toggleSkill(skill); });
        flow->addWidget(chip);
        m_skillChips << chip;
    }
    skills->addWidget(chips);
    // Visible at first; refresh() hides it as soon as one skill is selected.
    m_skillsHint = hr::label(QStringLiteral("Select at least one skill"), 12, false, ui::Colors::red());
    m_skillsHint->setObjectName(QStringLiteral("skillsHint"));
    skills->addWidget(m_skillsHint);

    // Job Location.
    QVBoxLayout* place = nullptr;
    // No title here: the header row below pairs the heading with the Clear button.
    cards->addWidget(sectionCard({}, place));
    auto* header = new QHBoxLayout;
    header->addWidget(hr::label(QStringLiteral("Job Location"), 17, true), 1);
    m_clearButton = hr::textButton(QStringLiteral("Clear"), ui::Colors::red());
    m_clearButton->setObjectName(QStringLiteral("clearLocationButton"));
    m_clearButton->setIcon(ui::materialIcon(QStringLiteral("clear"), ui::Colors::red(), 16));
    // refresh() shows Clear only while a location is chosen.
    connect(m_clearButton, &QPushButton::clicked, this, &JobRequestScreen::_clearLocation);
    header->addWidget(m_clearButton);
    place->addLayout(header);
    m_locationHint = hr::label({}, 13, false, ui::Colors::grey());
    m_locationHint->setObjectName(QStringLiteral("locationHint"));
    place->addWidget(m_locationHint);
    auto* mapFrame = new QFrame;
    mapFrame->setObjectName(QStringLiteral("mapFrame"));
    mapFrame->setStyleSheet(QStringLiteral("QFrame#mapFrame { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    mapFrame->setFixedHeight(200);
    auto* mf = new QVBoxLayout(mapFrame);
    mf->setContentsMargins(1, 1, 1, 1);
    m_map = new map::MapView(kInitialCamera, mapFrame);
    mf->addWidget(m_map);
    // Until the map reports ready, m_mapController stays null and _onMapTapped places the marker
    // but skips the camera move.
    connect(m_map, &map::MapView::mapReady, this, [this](map::MapView* controller) { m_mapController = controller; });
    connect(m_map, &map::MapView::tapped, this, &JobRequestScreen::_onMapTapped);
    place->addWidget(mapFrame);
    m_locationBox = new QFrame;
    m_locationBox->setObjectName(QStringLiteral("locationBox"));
    auto* box = new QHBoxLayout(m_locationBox);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(8);
    m_locationIcon = new QLabel;
    m_locationIcon->setFixedSize(20, 20);
    box->addWidget(m_locationIcon);
    // Its text, colour and the box's tint all come from refresh().
    m_locationText = hr::label({}, 13, false, {}, nullptr, true);
    m_locationText->setObjectName(QStringLiteral("locationStatus"));
    box->addWidget(m_locationText, 1);
    place->addWidget(m_locationBox);
    cards->addStretch(1);

    // Bottom bar.
    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("bottomBar"));
    bottom->setStyleSheet(QStringLiteral("QFrame#bottomBar { background: white; border-top: 1px solid #E6E6E6; }"));
    auto* bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(12);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; color: %1; "
                                         "border-radius: 8px; padding: 9px 16px; font-weight: 600; }")
                              .arg(brand.name()));
    // Pops this page when a Navigator is found for it; without one the click does nothing.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    bar->addWidget(cancel, 1);
    m_createButton = hr::raisedButton(QStringLiteral("Create Job"), brand, bottom);
    m_createButton->setObjectName(QStringLiteral("createJobButton"));
    // Overlay inside the create button holding a spinner and "Creating..."; refresh() shows it and
    // sizes it to the button's rect while submitting, and empties the button's own text so the two
    // don't overlap.
    m_creatingContent = new QWidget(m_createButton);
    auto* creating = new QHBoxLayout(m_creatingContent);
    creating->setContentsMargins(0, 0, 0, 0);
    creating->setSpacing(8);
    creating->addStretch(1);
    auto* spinner = new ui::CircularProgressIndicator(m_creatingContent, 16);
    creating->addWidget(spinner);
    creating->addWidget(hr::label(QStringLiteral("Creating..."), 14, true, QColor(0x75, 0x75, 0x75)));
    creating->addStretch(1);
    m_creatingContent->hide();
    connect(m_createButton, &QPushButton::clicked, this, [this] { base::startDetached(_submitJob()); });
    bar->addWidget(m_createButton, 2);
    column->addWidget(bottom);

    // Draws the empty starting state: no chip checked, both hints visible, the location box in
    // red.
    refresh();
}

// Re-derives every dependent widget from m_selectedSkills, m_selectedLocation and m_isSubmitting;
// it only sets properties, so it can run after every change without side effects.
void JobRequestScreen::refresh() {
    for (QPushButton* chip : m_skillChips) {
        // The checked state is set from the list even after a click, overriding the toggle Qt
        // applied, so the list stays the single source of truth.
        const bool on = m_selectedSkills.contains(chip->text());
        chip->setChecked(on);
        chip->setIcon(on ? ui::materialIcon(QStringLiteral("check"), hr::brandColor(), 16) : QIcon());
    }
    m_skillsHint->setVisible(m_selectedSkills.isEmpty());
    const bool chosen = m_selectedLocation.has_value();
    m_clearButton->setVisible(chosen);
    m_locationHint->setText(chosen ? QStringLiteral("Tap on map to change location")
                                   : QStringLiteral("Tap on map to select job location"));
    // Green once a location is chosen, red otherwise; the box uses the tint at alpha 25 for
    // background and 90 for border, and the text uses it darkened by 130.
    const QColor tint = chosen ? ui::Colors::green() : ui::Colors::red();
    m_locationBox->setStyleSheet(QStringLiteral("QFrame#locationBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                     .arg(QColor(tint.red(), tint.green(), tint.blue(), 25).name(QColor::HexArgb),
                                          QColor(tint.red(), tint.green(), tint.blue(), 90).name(QColor::HexArgb)));
    m_locationIcon->setPixmap(
        ui::materialIcon(chosen ? QStringLiteral("location_on") : QStringLiteral("location_off"), tint, 20).pixmap(20, 20));
    m_locationText->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(tint.darker(130).name()));
    // Six decimals each, so a latitude of 1.5 reads "1.500000".
    m_locationText->setText(chosen ? QStringLiteral("Location selected: %1, %2")
                                         .arg(base::fixedText(m_selectedLocation->latitude, 6),
                                              base::fixedText(m_selectedLocation->longitude, 6))
                                   : QStringLiteral("Please select a location for the job"));
    m_createAction->setEnabled(!m_isSubmitting);
    m_createAction->setText(m_isSubmitting ? QString() : QStringLiteral("CREATE"));
    m_createActionSpinner->setVisible(m_isSubmitting);
    // Centres the 18px spinner: a button 84 wide and 36 high puts it at (33, 9).
    if (m_isSubmitting)
        m_createActionSpinner->move((m_createAction->width() - 18) / 2, (m_createAction->height() - 18) / 2);
    m_createButton->setEnabled(!m_isSubmitting);
    m_createButton->setText(m_isSubmitting ? QString() : QStringLiteral("Create Job"));
    m_creatingContent->setVisible(m_isSubmitting);
    if (m_isSubmitting) m_creatingContent->setGeometry(m_createButton->rect());
}

// Removes the skill if present, otherwise appends it, so the list keeps the order of selection and
// never holds a duplicate.
void JobRequestScreen::toggleSkill(const QString& skill) {
    if (m_selectedSkills.contains(skill)) m_selectedSkills.removeAll(skill);
    else m_selectedSkills.append(skill);
    refresh();
}

void JobRequestScreen::_onMapTapped(const map::LatLng& position) {
    m_selectedLocation = position;
    // Replaces the whole marker list with this one marker, so at most one pin shows and a new tap
    // moves it.
    m_map->setMarkers({{QStringLiteral("job_location"), position, 240.0, QStringLiteral("Job Location"),
                        QStringLiteral("Selected job location")}});
    refresh();
    // Refreshes before moving the camera, and moves it only once the map has reported ready.
    if (m_mapController) m_mapController->animateCamera({position, kTappedZoom});
}

void JobRequestScreen::_clearLocation() {
    m_selectedLocation.reset();
    // Clears the pin as well as the state, so map and location box stay in step.
    m_map->setMarkers({});
    refresh();
}

// Runs every check rather than stopping at the first failure, so each field shows or hides its own
// message; `ok &=` stays false once any check fails.
bool JobRequestScreen::validate() {
    const auto show = [](QLabel* label, const QString& message) {
        label->setText(message);
        label->setVisible(!message.isEmpty());
        return message.isEmpty();
    };
    // True only when readReal parses the text to a value above zero; "0", "-3" and "abc" all fail.
    const auto positiveNumber = [](const QString& text) {
        const std::optional<double> value = base::readReal(text.trimmed());
        return value && *value > 0;
    };
    bool ok = true;
    ok &= show(m_titleError, m_title->text().trimmed().isEmpty() ? QStringLiteral("Job title is required") : QString());
    ok &= show(m_descriptionError, m_description->toPlainText().trimmed().isEmpty()
                                       ? QStringLiteral("Job description is required")
                                       : QString());
    const QString pay = m_payRate->text().trimmed();
    // Checked in order: empty, then not a positive number, then above kMaxPayRate. "2000000" gets
    // the cap message, while "1000000" passes because the test is strictly greater; readReal is
    // called again here only after positiveNumber has parsed the same text.
    ok &= show(m_payRateError, pay.isEmpty()          ? QStringLiteral("Pay rate is required")
                               : !positiveNumber(pay) ? QStringLiteral("Enter a valid pay rate")
                               : *base::readReal(pay) > kMaxPayRate
                                   ? QStringLiteral("Pay rate cannot exceed $1,000,000/hr")
                                   : QString());
    const QString duration = m_duration->text().trimmed();
    // Duration has the same empty and positive checks but no upper bound.
    ok &= show(m_durationError, duration.isEmpty()          ? QStringLiteral("Duration is required")
                                : !positiveNumber(duration) ? QStringLiteral("Enter valid duration")
                                                            : QString());
    return ok;
}

QCoro::Task<void> JobRequestScreen::_submitJob() {
    // Stops a second submission from either create button while one is in flight.
    if (m_isSubmitting) co_return;
    if (!validate()) co_return;
    // Location and skills are checked after the fields and reported in a message bar rather than a
    // field error; only the first missing one is reported.
    if (!m_selectedLocation) {
        ui::showErrorBar(this, QStringLiteral("Please select a job location on the map"));
        co_return;
    }
    if (m_selectedSkills.isEmpty()) {
        ui::showErrorBar(this, QStringLiteral("Please select at least one required skill"));
        co_return;
    }
    // Set and drawn before the first await, so both buttons are disabled and their spinners show
    // for the whole request.
    m_isSubmitting = true;
    refresh();
    // Becomes null if the screen is destroyed while awaiting, so the code after the co_await
    // checks it before touching any member.
    QPointer<JobRequestScreen> self(this);
    try {
        const QDateTime now = base::Clock::now();
        UserLocationData place;
        place.latitude = m_selectedLocation->latitude;
        place.longitude = m_selectedLocation->longitude;
        place.timestamp = now;
        AuthProvider* auth = AuthProvider::of(this);
        JobProvider* provider = JobProvider::of(this);
        // A missing AuthProvider, a missing signed-in user and a missing JobProvider all throw the
        // same exception, which the catch below shows in an error bar.
        const std::optional<supa::User> user = auth ? auth->currentUser() : std::nullopt;
        if (!user || !provider) throw base::AppException(QStringLiteral("No user is signed in"));
        Job job;
        job.employerId = user->id;
        job.title = m_title->text().trimmed();
        job.description = m_description->toPlainText().trimmed();
        job.requiredSkills = m_selectedSkills;
        job.jobLocation = place;
        // validate() has already checked that both fields parse as positive numbers, so the 0
        // fallback is not reached after a passing validation.
        job.estimatedDuration = base::readReal(m_duration->text().trimmed()).value_or(0);
        job.payRate = base::readReal(m_payRate->text().trimmed()).value_or(0);
        // A new job starts pending, and its createdAt equals the location timestamp because both
        // use the same `now`.
        job.status = JobStatus::pending;
        job.createdAt = now;
        const bool stored = co_await provider->createJob(job);
        if (!self) co_return;
        // On success the flag is cleared and the page popped; a false result falls through to the
        // error bar and to the reset at the end.
        if (stored) {
            ui::showSuccessBar(this, QStringLiteral("Job created successfully!"));
            m_isSubmitting = false;
            if (ui::Navigator* nav = ui::Navigator::of(this)) nav->popPage(this);
            co_return;
        }
        ui::showErrorBar(this, QStringLiteral("Failed to create job. Please try again."));
    } catch (const std::exception& e) {
        if (!self) co_return;
        ui::showErrorBar(this, QStringLiteral("Error creating job: ") + base::errorText(e));
    }
    // Reached after a failed store or a caught exception: clears the flag and redraws, which
    // re-enables both create buttons.
    m_isSubmitting = false;
    refresh();
}
