/*
 * Runs a role-dependent sequence of step pages in a swipeable PageView, with a step label and
 * progress bar above and Skip and forward buttons below. Each step's page sits in its own scroll
 * area, and m_pages is indexed like m_steps. Choice handlers change the selection members and call
 * redraw, which refreshes the progress, the forward button and every page that shows choices.
 * Finishing or skipping starts the _complete coroutine, which saves a student's profile, sets
 * onboarding_completed in the user's metadata and replaces the navigation stack with the root.
 * While it runs, m_isSaving blocks a second start.
 */
#include "core/screens/onboarding/onboarding_screen.h"

#include "core/api/supabase_manager.h"
#include "platform/base/json_fields.h"
#include "flavour/flavor_config.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/ordered_json.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_view.h"
#include "platform/ui/progress_indicator.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using base::consolePrint;

namespace {
// Length in milliseconds of the page animation when the forward button moves on a step.
constexpr int kStepMs = 300;

QColor primaryColour() {
    return FlavorConfig::instance().theme->primary;
}
} // namespace

OnboardingScreen::OnboardingScreen(const QString& roleText, QWidget* parent)
    : QWidget(parent), role(roleText),
      interestOptions{QString::fromUtf8("Robotics"),         QString::fromUtf8("AI & Machine Learning"),
                      QString::fromUtf8("Web Development"),  QString::fromUtf8("Mobile Apps"),
                      QString::fromUtf8("Game Development"), QString::fromUtf8("Data Science"),
                      QString::fromUtf8("Cybersecurity"),    QString::fromUtf8("IoT & Hardware")},
      skillOptions{QString::fromUtf8("Programming"),     QString::fromUtf8("Problem Solving"),
                   QString::fromUtf8("Communication"),   QString::fromUtf8("Teamwork"),
                   QString::fromUtf8("Leadership"),      QString::fromUtf8("Design Thinking"),
                   QString::fromUtf8("Project Management"), QString::fromUtf8("Data Analysis")} {
    setAutoFillBackground(true);
    _pageController = new ui::PageView(this);
    _pageController->setSwipeEnabled(true);
    // Steps must be chosen before the loop below builds one page per step.
    _initializeSteps();

    auto* bar = new ui::PageAppBar(QString::fromUtf8("Welcome ") + role.toUpper(), this);
    bar->setColors(primaryColour(), Qt::white);
    bar->setElevated(false);

    for (Step step : m_steps) {
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(buildStep(step));
        // m_pages is filled in step order, so m_pages[i] holds the page of m_steps[i]; redraw and
        // stepPage rely on that.
        m_pages.push_back(scroll);
        _pageController->addPage(scroll);
    }
    connect(_pageController, &ui::PageView::pageChanged, this, [this](int index) {
        // Apart from its initial 0, m_currentStep changes only here, from the page the PageView
        // reports.
        m_currentStep = index;
        redraw();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(_buildProgressIndicator());
    layout->addWidget(_pageController, 1);
    layout->addWidget(_buildBottomNavigation());
    // redraw reads the step label, progress bar, button and spinner, so it can only run after the
    // two builders above have created them.
    redraw();
}

OnboardingScreen::~OnboardingScreen() = default;

void OnboardingScreen::_initializeSteps() {
    const QString lower = role.toLower();
    if (lower == QLatin1String("student"))
        m_steps = {Step::studentInterests, Step::studentSkillLevel, Step::studentDiscovery};
    else if (lower == QLatin1String("community"))
        m_steps = {Step::communityConnect, Step::communityChallenge};
    else if (lower == QLatin1String("employer") || lower == QLatin1String("employee"))
        m_steps = {Step::employerSkills, Step::employerStudents};
    else if (lower == QLatin1String("management"))
        m_steps = {Step::managementOverview, Step::managementTools};
    else
        m_steps = {Step::welcome};
    // Every branch gives at least one step, so m_totalSteps is never zero and redraw can divide by
    // it. An unrecognised role, an empty one included, gets the single welcome step.
    m_totalSteps = int(m_steps.size());
}

QWidget* OnboardingScreen::stepPage(int index) const {
    // Returns the scroll area's current widget. redraw replaces the pages of choice steps, so a
    // pointer taken before a redraw may refer to a page already queued for deletion.
    return index >= 0 && index < int(m_pages.size()) ? m_pages[size_t(index)]->widget() : nullptr;
}

QWidget* OnboardingScreen::_buildProgressIndicator() {
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(8);
    m_stepLabel = new QLabel(panel);
    m_stepLabel->setObjectName(QString::fromUtf8("stepLabel"));
    m_stepLabel->setStyleSheet(QString::fromUtf8("color: #757575; font-size: 13px;"));
    m_progress = new QProgressBar(panel);
    m_progress->setObjectName(QString::fromUtf8("stepProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    // A 0..1000 range gives fine steps: step 1 of 3 sets int(1000 × 1 / 3) = 333.
    m_progress->setRange(0, 1000);
    m_progress->setStyleSheet(QString::fromUtf8("QProgressBar { background: #E0E0E0; border: none; border-radius: 3px; }"
                                             "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                                  .arg(primaryColour().name()));
    column->addWidget(m_stepLabel);
    column->addWidget(m_progress);
    return panel;
}

QWidget* OnboardingScreen::_buildBottomNavigation() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QString::fromUtf8("bottomBar"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QString::fromUtf8("QWidget#bottomBar { background: white; }"));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, -2);
    shadow->setColor(QColor(0, 0, 0, 25));
    panel->setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(24, 12, 24, 12);
    m_skipButton = new QPushButton(QString::fromUtf8("Skip"), panel);
    m_skipButton->setObjectName(QString::fromUtf8("skipButton"));
    m_skipButton->setFlat(true);
    m_skipButton->setCursor(Qt::PointingHandCursor);
    m_skipButton->setStyleSheet(QString::fromUtf8("QPushButton { color: #616161; border: none; padding: 10px 16px; "
                                               "font-size: 15px; }"));
    connect(m_skipButton, &QPushButton::clicked, this, &OnboardingScreen::_skip);

    m_forwardButton = new QPushButton(panel);
    m_forwardButton->setObjectName(QString::fromUtf8("forwardButton"));
    m_forwardButton->setCursor(Qt::PointingHandCursor);
    m_forwardButton->setMinimumSize(150, 48);
    m_forwardButton->setStyleSheet(
        QString::fromUtf8("QPushButton { background: %1; color: white; border: none; border-radius: 12px; "
                       "padding: 12px 28px; font-size: 15px; font-weight: 700; }"
                       "QPushButton:disabled { background: #BDBDBD; color: white; }")
            .arg(primaryColour().name()));
    // The spinner is a child of the button. redraw centres it and shows it only while saving, when
    // the button text is emptied.
    m_forwardSpinner = new ui::CircularProgressIndicator(m_forwardButton, 20);
    m_forwardSpinner->setColor(Qt::white);
    m_forwardSpinner->setStrokeWidth(2.5);
    m_forwardSpinner->hide();
    connect(m_forwardButton, &QPushButton::clicked, this, [this] {
        if (m_isSaving) return;
        // On the last step the button finishes; on any other step it only moves one page on.
        if (m_currentStep + 1 == m_totalSteps) base::startDetached(_complete());
        else _next();
    });

    row->addWidget(m_skipButton);
    row->addStretch(1);
    row->addWidget(m_forwardButton);
    return panel;
}

void OnboardingScreen::_next() {
    // On the last page this does nothing. m_currentStep follows later, when the PageView reports
    // the new page.
    if (m_currentStep < m_totalSteps - 1)
        _pageController->animateToPage(m_currentStep + 1, kStepMs, QEasingCurve::InOutCubic);
}

void OnboardingScreen::_skip() {
    // "Skip" stays enabled while a save runs, but starts no second one.
    if (m_isSaving) return;
    // Skip finishes from any step with whatever has been chosen so far. The rule that a student
    // needs an interest applies only to the forward button.
    base::startDetached(_complete());
}

QCoro::Task<void> OnboardingScreen::_complete() {
    // The coroutine can outlive the widget, so after each co_await the code touches only self, and
    // only after checking it.
    QPointer<OnboardingScreen> self(this);
    consolePrint(QString::fromUtf8("Onboarding Complete"));
    // Set before the first await, so redraw disables the forward button and shows the spinner, and
    // both click handlers return early.
    m_isSaving = true;
    redraw();
    // Everything a save needs is taken now: the screen may close meanwhile.
    const QString lower = role.toLower();
    try {
        supa::SupabaseClient& client = SupabaseManager::instance().client();
        const std::optional<supa::User> user = client.auth().currentUser();
        // Thrown here and caught below, so a missing user ends in the error bar and a reset
        // m_isSaving.
        if (!user) throw base::AppException(QString::fromUtf8("No user logged in"));

        // Only the student branch awaits a save; the other roles' save functions only log.
        if (lower == QLatin1String("student")) co_await _saveStudentProfile(user->id);
        else if (lower == QLatin1String("community")) _saveCommunityProfile();
        else if (lower == QLatin1String("employer") || lower == QLatin1String("employee")) _saveEmployerProfile();
        else if (lower == QLatin1String("management")) _saveManagementProfile();

        QJsonObject done;
        done.insert(QString::fromUtf8("onboarding_completed"), true);
        // Runs for every role, after the role's save, so a failed student save leaves
        // onboarding_completed unset.
        co_await client.auth().updateUser(done);

        if (self) {
            ui::showSuccessBar(self, QString::fromUtf8("Profile setup complete! Welcome aboard! 🎉"), 2000);
            // If replacing the stack destroys this screen, self is null below and the reset is
            // skipped.
            if (ui::Navigator* nav = ui::Navigator::of(self)) nav->replaceWithRoot();
        }
    } catch (const std::exception& e) {
        // Any std::exception thrown by the calls or awaits above ends here, and its text is both
        // logged and shown.
        const QString error = base::errorText(e);
        consolePrint(QString::fromUtf8("Error completing onboarding: ") + error);
        if (self) ui::showErrorBar(self, QString::fromUtf8("Error saving profile: ") + error);
    }
    if (self) {
        self->m_isSaving = false;
        self->redraw();
    }
}

// userId is taken by value so the string lives in this coroutine's own frame.
QCoro::Task<void> OnboardingScreen::_saveStudentProfile(QString userId) {
    // Copies first: the screen may close while the upsert runs.
    const QStringList interests = m_selectedInterests;
    const QString level = m_skillLevel;
    // An empty skill level is stored as Beginner. Interests go as a JSON array in the order they
    // were picked, because toggleInterest appends.
    const base::OrderedJsonObject row{
        {QString::fromUtf8("user_id"), userId},
        {QString::fromUtf8("interests"), QJsonArray::fromStringList(interests)},
        {QString::fromUtf8("skill_level"), level.isEmpty() ? QString::fromUtf8("Beginner") : level},
        {QString::fromUtf8("updated_at"), base::json::localNowIso()},
    };
    const supa::Query upsert =
        SupabaseManager::instance().client().from(QString::fromUtf8("student_profiles")).upsertOrdered(row);
    // Anything execute throws leaves this coroutine and reaches the catch in _complete.
    co_await upsert.execute();
    consolePrint(QString::fromUtf8("Student profile saved: ") + QString::number(interests.size()) +
                 QString::fromUtf8(" interests, level: ") + level);
}

void OnboardingScreen::_saveCommunityProfile() {
    consolePrint(QString::fromUtf8("Community profile saved"));
}

void OnboardingScreen::_saveEmployerProfile() {
    consolePrint(QString::fromUtf8("Employer profile saved"));
}

void OnboardingScreen::_saveManagementProfile() {
    consolePrint(QString::fromUtf8("Management profile saved"));
}

bool OnboardingScreen::stepShowsChoices(Step step) const {
    // These are the steps that redraw rebuilds. Their pages read the selections only when built,
    // so a step left out here would keep showing the choices it was built with.
    return step == Step::studentInterests || step == Step::studentSkillLevel || step == Step::studentDiscovery ||
           step == Step::employerSkills;
}

void OnboardingScreen::redraw() {
    m_stepLabel->setText(QString::fromUtf8("Step %1 of %2").arg(m_currentStep + 1).arg(m_totalSteps));
    m_progress->setValue(int(1000.0 * (m_currentStep + 1) / m_totalSteps));

    const bool last = m_currentStep + 1 == m_totalSteps;
    // A student cannot finish with the forward button until at least one interest is chosen.
    const bool blocked = last && role.toLower() == QLatin1String("student") && m_selectedInterests.isEmpty();
    m_forwardButton->setEnabled(!m_isSaving && !blocked);
    // While saving, the text is empty so only the centred spinner shows.
    m_forwardButton->setText(m_isSaving ? QString() : last ? QString::fromUtf8("Get Started") : QString::fromUtf8("Next"));
    m_forwardSpinner->move((m_forwardButton->width() - m_forwardSpinner->width()) / 2,
                           (m_forwardButton->height() - m_forwardSpinner->height()) / 2);
    m_forwardSpinner->setVisible(m_isSaving);

    for (size_t i = 0; i < m_steps.size(); ++i) {
        if (!stepShowsChoices(m_steps[i])) continue;
        QScrollArea* scroll = m_pages[i];
        const int position = scroll->verticalScrollBar()->value();
        // The old page goes through deleteLater rather than delete, because redraw is often called
        // from a handler on a widget inside that same page, such as a card tap or a chip click.
        QWidget* old = scroll->takeWidget();
        scroll->setWidget(buildStep(m_steps[i]));
        if (old) old->deleteLater();
        // The old scroll position is reapplied after the swap, so making a choice does not send
        // the page back to its top.
        scroll->verticalScrollBar()->setValue(position);
    }
    // Updated only after the rebuild, so _buildSkillLevelButton could compare the previous and new
    // level and animate just the cards whose selection changed.
    m_previousSkillLevel = m_skillLevel;
}

void OnboardingScreen::toggleInterest(const QString& interest) {
    // removeOne returns false when the interest was absent, so one call either removes a chosen
    // interest or appends a new one.
    if (!m_selectedInterests.removeOne(interest)) m_selectedInterests.append(interest);
    redraw();
}

void OnboardingScreen::chooseSkillLevel(const QString& level) {
    m_skillLevel = level;
    redraw();
}

void OnboardingScreen::toggleSkill(const QString& skill, bool selected) {
    // removeAll first means the list never holds a skill twice, whatever state the chip reports.
    m_selectedSkills.removeAll(skill);
    if (selected) m_selectedSkills.append(skill);
    redraw();
}
