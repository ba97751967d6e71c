/*
 * Builds the employee side of the jobs dashboard. It has a header with an Online/Offline label and
 * switch, and four tab pages: Dashboard, Jobs, Active and Profile. Only the selected page is
 * rebuilt from the auth and job providers; the others are cleared. After the first show,
 * `_initializeEmployee` loads pending jobs matching the profile skills, the active job and the
 * stored online status. The switch drives `_toggleOnlineStatus`, which must start location
 * reporting before writing the online status, and write offline before stopping it. `m_isOnline`,
 * `m_goingOnline` and `m_userId` are shared with the destructor, which writes the employee offline
 * if needed.
 */
#include "features/hr_payroll/employee_dashboard.h"

#include "core/providers/employee_provider.h"
#include "core/providers/job_provider.h"
#include "core/providers/location_provider.h"
#include "core/screens/auth/auth_provider.h"
#include "core/services/jobs_supabase_service.h"
#include "core/services/location_service.h"
#include "features/hr_payroll/job_tracking_screen.h"
#include "features/hr_payroll/jobs_style.h"
#include "features/hr_payroll/online_switch.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/number_text.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_layout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Upper-cases only the first character and leaves the rest as is, so "start" becomes "Start"; an
// empty word stays empty.
QString capitalised(const QString& word) { return word.left(1).toUpper() + word.mid(1); }

// Centered placeholder card with a bold title and a wrapping grey line, used wherever a list has
// nothing to show.
QWidget* emptyCard(const QString& title, const QString& line) {
    QFrame* card = hr::card();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 22, 16, 22);
    column->setSpacing(6);
    QLabel* t = hr::label(title, 16, true, QColor(0x61, 0x61, 0x61));
    t->setAlignment(Qt::AlignCenter);
    column->addWidget(t);
    QLabel* l = hr::label(line, 14, false, ui::Colors::grey(), nullptr, true);
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l);
    return card;
}

// Grey 16px icon next to wrapping text; the text has stretch 1 so it takes all remaining width.
QWidget* iconRow(const QString& iconName, const QString& text) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(hr::icon(iconName, ui::Colors::grey(), 16));
    h->addWidget(hr::label(text, 13, false, QColor(0x61, 0x61, 0x61), nullptr, true), 1);
    return row;
}

// A value of the profile map as text ("" when missing or null).
QString profileText(const QJsonObject& profile, const QString& key) {
    const QJsonValue value = profile.value(key);
    if (value.isString()) return value.toString();
    if (value.isDouble()) return base::realText(value.toDouble());
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects also fall through to empty text, so `orNa` shows them as N/A.
    return {};
}

// Empty text becomes "N/A"; anything else is returned unchanged.
QString orNa(const QString& text) { return text.isEmpty() ? QStringLiteral("N/A") : text; }

// Writes the employee offline after the dashboard is gone.
QCoro::Task<void> writeOffline(QString userId) {
    // The user id is taken by value and the write goes through the service singleton, not through
    // any member, so nothing of the destroyed dashboard is touched while this runs detached.
    try {
        co_await jobs::SupabaseService::instance().updateEmployeeStatus(userId, EmployeeStatus::offline);
    } catch (const std::exception&) {
        // The data access printed the failure.
    }
}

} // namespace

// Tab pages must be added in the same order as the `addTabs` entries, because tab indices select
// both the page and the builder in `rebuild`. `refreshHeader` at the end makes the label and
// switch match `m_isOnline` before anything is loaded.
EmployeeDashboard::EmployeeDashboard(QWidget* parent)
    : hr::JobsDashboard(QStringLiteral("employee"), parent), m_locationService(LocationService::instance()) {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("employeeHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#employeeHeader { background: white; border-bottom: 1px solid #E6E6E6; }"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(10);
    h->addWidget(hr::label(QStringLiteral("Employee Dashboard"), 20, true, hr::brandColor()), 1);
    m_onlineLabel = hr::label({}, 14, true);
    m_onlineLabel->setObjectName(QStringLiteral("onlineLabel"));
    h->addWidget(m_onlineLabel);
    m_switch = new hr::OnlineSwitch(header);
    m_switch->setObjectName(QStringLiteral("onlineSwitch"));
    connect(m_switch, &hr::OnlineSwitch::toggleRequested, this,
            [this](bool wanted) { base::startDetached(_toggleOnlineStatus(wanted)); });
    h->addWidget(m_switch);
    column()->addWidget(header);

    addTabs({{QStringLiteral("Dashboard"), QStringLiteral("dashboard")},
             {QStringLiteral("Jobs"), QStringLiteral("work_outline")},
             {QStringLiteral("Active"), QStringLiteral("work")},
             {QStringLiteral("Profile"), QStringLiteral("person")}},
            false, QMargins(12, 10, 12, 4));
    // Each call makes a fresh task, so the Dashboard and Jobs pages can share one pull-to-refresh
    // handler that reloads everything.
    auto refresh = [this]() -> QCoro::Task<void> { co_await _initializeEmployee(); };
    addTabPage(Scrolling::pullToRefresh, pageMargins(), refresh);
    addTabPage(Scrolling::pullToRefresh, pageMargins(), refresh);
    // The Active page has no scrolling and no margins, so the tracking screen added there with
    // stretch 1 fills it.
    addTabPage(Scrolling::none, QMargins());
    addTabPage(Scrolling::scroll, pageMargins());
    refreshHeader();
}

EmployeeDashboard::~EmployeeDashboard() {
    // The tracking view is released first, then location reporting is stopped, before the offline
    // write is started.
    releaseTracking();
    m_locationService.stopLocationTracking();
    // An employee shown online would otherwise stay listed with a stale position.
    if ((m_isOnline || m_goingOnline > 0) && !m_userId.isEmpty()) base::startDetached(writeOffline(m_userId));
}

// The location provider is looked up only here, on first show, and its changes schedule a rebuild.
// The first build uses whatever the providers hold now. The load is queued with a zero timer, so
// it runs from the event loop after this returns.
void EmployeeDashboard::firstShown() {
    m_location = LocationProvider::of(this);
    if (m_location) connect(m_location, &LocationProvider::changed, this, &EmployeeDashboard::scheduleRebuild);
    rebuild();
    QTimer::singleShot(0, this, [this] { base::startDetached(_initializeEmployee()); });
}

std::optional<QJsonObject> EmployeeDashboard::profile() const {
    // No auth provider is treated the same as an employee without a profile.
    return m_auth ? m_auth->employeeProfile() : std::nullopt;
}

// Keeps only the string entries of the profile's "skills" array; a missing key or non-array value
// gives an empty list. For example, ["plumbing", 3, "wiring"] gives ["plumbing", "wiring"].
QStringList EmployeeDashboard::profileSkills() const {
    QStringList skills;
    if (const std::optional<QJsonObject> p = profile()) {
        for (const QJsonValue& v : p->value(QStringLiteral("skills")).toArray())
            if (v.isString()) skills << v.toString();
    }
    return skills;
}

// Loads in a fixed order: pending jobs by skills, then the user id, then the active job, then the
// stored status. The page is rebuilt only if every step completes, and each await is followed by a
// check that the dashboard and job provider still exist.
QCoro::Task<void> EmployeeDashboard::_initializeEmployee() {
    QPointer<EmployeeDashboard> self(this);
    // Without auth, job provider or profile nothing is loaded and the page is not rebuilt.
    if (!m_auth || !m_jobs || !profile()) co_return;
    const QStringList skills = profileSkills();
    // The provider is held through its own QPointer, so its deletion during an await is caught
    // separately from the dashboard's.
    QPointer<JobProvider> jobs = m_jobs;
    co_await jobs->loadPendingJobsForEmployee(skills);
    if (!self || !m_auth || !jobs) co_return;
    const std::optional<supa::User> user = m_auth->currentUser();
    if (!user) co_return;
    m_userId = user->id;
    co_await jobs->loadActiveJobForEmployee(user->id);
    if (!self || !jobs) co_return;
    // The switch follows the employee's own row, the status the switch writes.
    const std::optional<EmployeeStatus> stored = co_await jobs->supabaseService().getEmployeeStatus(user->id);
    if (!self) co_return;
    // A status that could not be read (nullopt) compares unequal to online, so the switch shows
    // offline.
    m_isOnline = stored == EmployeeStatus::online;
    refreshHeader();
    rebuild();
}

// Going online increments `m_goingOnline`, checks location permission, starts reporting, and only
// then writes the online status. On success it updates the header, rebuilds and reloads pending
// jobs. Going offline writes the status first and stops reporting only after that write succeeds.
// Each failure shows a bar and leaves `m_isOnline` unchanged.
QCoro::Task<void> EmployeeDashboard::_toggleOnlineStatus(bool value) {
    QPointer<EmployeeDashboard> self(this);
    // Bound before the first await and used in the branches where the dashboard is already gone,
    // to stop reporting without reading members through `this`.
    LocationService& service = m_locationService;
    QPointer<EmployeeProvider> employees = m_employees;
    const std::optional<supa::User> user = m_auth ? m_auth->currentUser() : std::nullopt;
    // With no signed-in user or no employee provider nothing happens and the header is not
    // refreshed.
    if (!user || !employees) co_return;
    const QString userId = user->id;
    // Recorded before any await so the destructor can still write offline if the page closes
    // during this toggle.
    m_userId = userId;
    if (value) {
        // Every later return either decrements this counter or exits because the dashboard is
        // gone, in which case the counter goes with it.
        ++m_goingOnline;
        const bool permitted = co_await service.initialize();
        if (!self) co_return;
        if (!permitted) {
            --m_goingOnline;
            ui::showErrorBar(this, QStringLiteral("Location permissions required to go online"));
            co_return;
        }
        // Remembered so that a failed status write stops only reporting that this call started,
        // not reporting that was already running.
        const bool wasTracking = service.isTracking();
        const bool tracking = co_await service.startLocationTracking(userId);
        if (!self) {
            // Closed meanwhile: the reporting just started must not outlive it.
            service.stopLocationTracking();
            co_return;
        }
        if (!tracking) {
            // Online without positions would list the employee nowhere useful.
            --m_goingOnline;
            ui::showErrorBar(this, QStringLiteral("Could not start location reporting. You are still offline."));
            co_return;
        }
        // `employees` is a QPointer and may have become null during the awaits; a missing provider
        // counts as a failed write.
        const bool written = employees ? co_await employees->updateEmployeeStatus(userId, EmployeeStatus::online) : false;
        if (!self) {
            service.stopLocationTracking();
            // The page closed after the online write: stop reporting here and send the offline
            // write without the dashboard.
            if (written) base::startDetached(writeOffline(userId));
            co_return;
        }
        --m_goingOnline;
        if (!written) {
            if (!wasTracking) service.stopLocationTracking();
            ui::showErrorBar(this, QStringLiteral("Failed to update status. Please try again."));
            co_return;
        }
        m_isOnline = true;
        refreshHeader();
        rebuild();
        // Pending jobs are reloaded only when a profile and job provider exist, so newly available
        // jobs show right after going online.
        if (profile() && m_jobs) {
            QPointer<JobProvider> jobs = m_jobs;
            co_await jobs->loadPendingJobsForEmployee(profileSkills());
            if (!self) co_return;
        }
        ui::showSuccessBar(this, QStringLiteral("You are now online and available for jobs"));
    } else {
        // Reporting stops only once the row says offline: an online row keeps
        // a live position, and the switch keeps showing what is stored.
        const bool written = co_await employees->updateEmployeeStatus(userId, EmployeeStatus::offline);
        if (!self) co_return;
        if (!written) {
            ui::MessageBarSpec bar;
            bar.text = QStringLiteral("Failed to go offline. You are still online.");
            bar.background = ui::Colors::red();
            bar.durationMs = 8000;
            // The Retry action captures only the QPointer, so pressing it after the page is gone
            // does nothing; otherwise it reruns the offline branch.
            bar.action = ui::MessageBarAction{QStringLiteral("Retry"), [self] {
                if (self) base::startDetached(self->_toggleOnlineStatus(false));
            }};
            ui::MessageBarHost::of(this)->show(bar);
            co_return;
        }
        service.stopLocationTracking();
        m_isOnline = false;
        refreshHeader();
        rebuild();
        ui::showMessageBar(this, QStringLiteral("You are now offline"), ui::Colors::grey());
    }
}

// Shows a confirmation dialog with the job's details and waits for it. Accept closes it with true
// and Cancel with false. On confirmation it reads the current position, assigns the job with the
// employee's name and that position, reloads, and switches to the Active tab. The job is taken by
// value so the coroutine keeps its own copy across awaits.
QCoro::Task<void> EmployeeDashboard::_acceptJob(Job job) {
    QPointer<EmployeeDashboard> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("acceptJobDialog"));
    dialog->setWindowTitle(QStringLiteral("Accept Job"));
    dialog->setMinimumWidth(340);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(8);
    column->addWidget(hr::label(QStringLiteral("Accept Job"), 20, true));
    column->addWidget(hr::label(QStringLiteral("Are you sure you want to accept this job?"), 14, false, {}, nullptr, true));
    column->addWidget(hr::label(job.title, 15, true, {}, nullptr, true));
    column->addWidget(hr::label(job.description, 14, false, QColor(0x61, 0x61, 0x61), nullptr, true));
    column->addWidget(hr::label(QStringLiteral("Pay Rate: ") + hr::payRateText(job.payRate), 14));
    column->addWidget(hr::label(
        QStringLiteral("Estimated Duration: ") + base::fixedText(job.estimatedDuration, 1) + QStringLiteral(" hours"), 14));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = hr::textButton(QStringLiteral("Cancel"), ui::Colors::grey(), dialog);
    QPushButton* accept = hr::raisedButton(QStringLiteral("Accept"), hr::brandColor(), dialog);
    connect(cancel, &QPushButton::clicked, dialog, [cancel] { ui::closeDialog(cancel, false); });
    connect(accept, &QPushButton::clicked, dialog, [accept] { ui::closeDialog(accept, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    column->addLayout(buttons);
    const QVariant choice = co_await ui::showDialog(dialog);
    // Any result other than true, including a dialog closed without a button, is treated as
    // Cancel.
    if (!self || choice != QVariant(true)) co_return;

    try {
        // The position read sits inside the try, so exceptions from the location service end in
        // the same error bar.
        const std::optional<UserLocationData> reading = co_await m_locationService.getCurrentLocation();
        if (!self) co_return;
        if (!reading) {
            ui::showErrorBar(this, QStringLiteral("Unable to get current location"));
            co_return;
        }
        // The fresh reading is also pushed to the shared location provider when one was found on
        // first show.
        if (m_location) m_location->updateCurrentLocation(*reading);
        const std::optional<supa::User> user = m_auth ? m_auth->currentUser() : std::nullopt;
        // A missing user or job provider is raised as an exception so it is reported like a
        // service failure.
        if (!user || !m_jobs) throw base::AppException(QStringLiteral("No user is signed in"));
        const std::optional<HrUser> hrUser = m_auth->hrUser();
        // Without an HR user record the assignment is stored under "Unknown User".
        const QString name = hrUser ? hrUser->fullName : QStringLiteral("Unknown User");
        QPointer<JobProvider> jobs = m_jobs;
        const bool accepted = co_await jobs->assignJob(job.id, user->id, name, *reading);
        if (!self) co_return;
        if (!accepted) {
            ui::showErrorBar(this, QStringLiteral("Failed to accept job. Please try again."));
            co_return;
        }
        // Reloading first moves the job from the pending list to the active job, so the Active tab
        // then builds with it.
        co_await _initializeEmployee();
        if (!self) co_return;
        ui::showSuccessBar(this, QStringLiteral("Job accepted successfully!"));
        selectTab(activeTab);
    } catch (const std::exception& e) {
        if (self) ui::showErrorBar(this, QStringLiteral("Error accepting job: ") + base::errorText(e));
    }
}

// Steps a job forward one status only: assigned goes to in progress and in progress goes to
// completed. Any other status returns without asking. For an assigned job the alert is titled
// "Start Job" with buttons Cancel and Start, and success shows "Job started successfully!".
QCoro::Task<void> EmployeeDashboard::_updateJobStatus(Job job) {
    QPointer<EmployeeDashboard> self(this);
    QString action;
    QString done;
    // Placeholder only; every path that continues overwrites it.
    JobStatus next = JobStatus::pending;
    if (job.status == JobStatus::assigned) {
        action = QStringLiteral("start");
        done = QStringLiteral("started");
        next = JobStatus::inProgress;
    } else if (job.status == JobStatus::inProgress) {
        action = QStringLiteral("complete");
        done = QStringLiteral("completed");
        next = JobStatus::completed;
    } else {
        co_return;
    }
    const QString title = capitalised(action) + QStringLiteral(" Job");
    const QString question = QStringLiteral("Are you sure you want to ") + action + QStringLiteral(" this job?");
    const QStringList buttons{QStringLiteral("Cancel"), capitalised(action)};
    const int choice = co_await ui::showAlert(this, title, question, buttons);
    // Only index 1, the action button, goes ahead; Cancel (0) or any other result stops.
    if (!self || choice != 1) co_return;
    try {
        if (!m_jobs) throw base::AppException(QStringLiteral("No job state"));
        QPointer<JobProvider> jobs = m_jobs;
        const bool stepped = co_await jobs->updateJobStatus(job.id, next);
        if (!self) co_return;
        if (!stepped) {
            ui::showErrorBar(this, QStringLiteral("Failed to ") + action + QStringLiteral(" job. Please try again."));
            co_return;
        }
        co_await _initializeEmployee();
        if (!self) co_return;
        ui::showSuccessBar(this, QStringLiteral("Job ") + done + QStringLiteral(" successfully!"));
    } catch (const std::exception& e) {
        if (self) ui::showErrorBar(this, QStringLiteral("Error updating job status: ") + base::errorText(e));
    }
}

// Label text, label colour (green or grey) and switch position all follow `m_isOnline`.
void EmployeeDashboard::refreshHeader() {
    m_onlineLabel->setText(m_isOnline ? QStringLiteral("Online") : QStringLiteral("Offline"));
    m_onlineLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg((m_isOnline ? ui::Colors::green() : ui::Colors::grey()).name()));
    m_switch->setOn(m_isOnline);
}

// The view is released before it is hidden and deleted later. The pointer is cleared at once, so a
// second call does nothing and `_buildActiveJobTab` sees no view.
void EmployeeDashboard::releaseTracking() {
    if (!m_trackingView) return;
    m_trackingView->release();
    m_trackingView->hide();
    m_trackingView->deleteLater();
    m_trackingView = nullptr;
}

// Clears every tab except the selected one and rebuilds only the selected one; the others are
// built when they are selected. Leaving the Active tab tears down its tracking view before its
// layout is cleared.
void EmployeeDashboard::rebuild() {
    for (int tab = 0; tab < m_tabContent.size(); ++tab) {
        if (tab == m_selectedTab) continue;
        if (tab == activeTab) releaseTracking();
        ui::clearLayout(m_tabContent[tab]);
    }
    QVBoxLayout* into = m_tabContent[m_selectedTab];
    switch (m_selectedTab) {
    case dashboardTab:
        ui::clearLayout(into);
        _buildDashboardTab(into);
        into->addStretch(1);
        break;
    case jobsTab:
        ui::clearLayout(into);
        _buildJobsTab(into);
        into->addStretch(1);
        break;
    // The Active tab is not cleared here, because `_buildActiveJobTab` decides whether the
    // existing tracking view can stay.
    case activeTab: _buildActiveJobTab(into); break;
    // Covers the Profile tab and any other index.
    default:
        ui::clearLayout(into);
        _buildProfileTab(into);
        into->addStretch(1);
        break;
    }
    m_stack->setCurrentIndex(m_selectedTab);
    hr::showItems(into);
}

// A square box of 2*radius holding a circle avatar with the upper-cased first letter of the name,
// or "E" without a name. The optional 16px presence dot sits at the bottom-right corner: radius 30
// gives a 60px box with the dot at (44, 44).
QWidget* EmployeeDashboard::welcomeAvatar(int radius, bool withDot) {
    const std::optional<HrUser> user = m_auth ? m_auth->hrUser() : std::nullopt;
    const QString name = user ? user->fullName : QString();
    auto* box = new QWidget;
    box->setFixedSize(2 * radius, 2 * radius);
    auto* avatar = new ui::CircleAvatar(radius, box);
    avatar->setObjectName(QStringLiteral("employeeAvatar"));
    avatar->setBackground(hr::brandColor());
    avatar->setLetters(name.isEmpty() ? QStringLiteral("E") : name.left(1).toUpper());
    if (withDot) {
        auto* dot = new QLabel(box);
        dot->setObjectName(QStringLiteral("presenceDot"));
        dot->setGeometry(2 * radius - 16, 2 * radius - 16, 16, 16);
        dot->setStyleSheet(QStringLiteral("background: %1; border: 2px solid white; border-radius: 8px;")
                               .arg((m_isOnline ? ui::Colors::green() : ui::Colors::grey()).name()));
    }
    return box;
}

// Builds, in order: the welcome card, the status and job-count cards, the active job or a
// placeholder, and a short list of pending jobs with a View All link to the Jobs tab.
void EmployeeDashboard::_buildDashboardTab(QVBoxLayout* into) {
    const std::optional<HrUser> user = m_auth ? m_auth->hrUser() : std::nullopt;
    const std::optional<QJsonObject> p = profile();
    const QList<Job> available = m_jobs ? m_jobs->pendingJobs() : QList<Job>();

    QFrame* welcome = hr::card();
    auto* w = new QHBoxLayout(welcome);
    w->setContentsMargins(16, 16, 16, 16);
    w->setSpacing(14);
    w->addWidget(welcomeAvatar(30, true));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    const QString fullName = user ? user->fullName : QString();
    QLabel* hello = hr::label(QStringLiteral("Welcome, ") + (fullName.isEmpty() ? QStringLiteral("Employee") : fullName),
                              18, true, {}, nullptr, true);
    hello->setObjectName(QStringLiteral("welcomeName"));
    names->addWidget(hello);
    const QString jobTitle = p ? profileText(*p, QStringLiteral("jobTitle")) : QString();
    names->addWidget(hr::label(jobTitle.isEmpty() ? QStringLiteral("Employee") : jobTitle, 14, false, QColor(0x61, 0x61, 0x61)));
    const QString staff = p ? profileText(*p, QStringLiteral("employeeId")) : QString();
    names->addWidget(hr::label(QStringLiteral("ID: ") + orNa(staff), 12, false, ui::Colors::grey()));
    w->addLayout(names, 1);
    into->addWidget(welcome);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(_buildStatusCard(QStringLiteral("Status"), m_isOnline ? QStringLiteral("Online") : QStringLiteral("Offline"),
                                      m_isOnline ? QStringLiteral("wifi") : QStringLiteral("wifi_off"),
                                      m_isOnline ? ui::Colors::green() : ui::Colors::grey()),
                     1);
    cards->addWidget(_buildStatusCard(QStringLiteral("Available Jobs"), QString::number(available.size()),
                                      QStringLiteral("work"), ui::Colors::blue()),
                     1);
    into->addLayout(cards);

    into->addWidget(hr::label(QStringLiteral("Active Job"), 18, true));
    if (m_jobs && m_jobs->activeJob()) {
        into->addWidget(activeJobCard(*m_jobs->activeJob()));
    } else {
        into->addWidget(emptyCard(QStringLiteral("No active job"), m_isOnline ? QStringLiteral("You're available for new jobs")
                                                                              : QStringLiteral("Go online to receive job requests")));
    }

    auto* header = new QHBoxLayout;
    header->addWidget(hr::label(QStringLiteral("Available Jobs"), 18, true), 1);
    QPushButton* viewAll = hr::textButton(QStringLiteral("View All"), hr::brandColor());
    viewAll->setObjectName(QStringLiteral("viewAllButton"));
    connect(viewAll, &QPushButton::clicked, this, [this] { selectTab(jobsTab); });
    header->addWidget(viewAll);
    into->addLayout(header);
    if (available.isEmpty()) {
        into->addWidget(emptyCard(QStringLiteral("No available jobs"),
                                  m_isOnline ? QStringLiteral("New jobs matching your skills will appear here")
                                             : QStringLiteral("Go online to see available jobs")));
    } else {
        // `mid(0, 3)` shows at most the first three: 5 pending jobs show 3, and 2 show both.
        for (const Job& job : available.mid(0, 3)) into->addWidget(_buildJobCard(job));
    }
}

// The step button depends on the status. Assigned shows "Start Job" in the in-progress colour; any
// other status shows "Complete" in the completed colour. `_updateJobStatus` then acts only on
// assigned and in-progress jobs.
QWidget* EmployeeDashboard::activeJobCard(const Job& job) {
    QFrame* card = hr::card(nullptr, QStringLiteral("activeJobCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->addWidget(hr::label(job.title, 16, true, {}, nullptr, true), 1);
    top->addWidget(hr::chip(hr::statusChipText(job.status), hr::statusColor(job.status)), 0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(hr::label(job.description, 14, false, QColor(0x61, 0x61, 0x61), nullptr, true));
    column->addWidget(iconRow(QStringLiteral("location_on"), job.jobLocation.address.value_or(QStringLiteral("Job location"))));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton* map = hr::textButton(QStringLiteral("View on Map"), hr::brandColor());
    map->setObjectName(QStringLiteral("viewOnMapButton"));
    map->setIcon(ui::materialIcon(QStringLiteral("map"), hr::brandColor(), 18));
    // The job is captured by value, so the button keeps its own copy even after the provider's
    // lists change.
    connect(map, &QPushButton::clicked, this, [this, job] { _navigateToJobTracking(job); });
    buttons->addWidget(map);
    buttons->addStretch(1);
    QPushButton* step = hr::raisedButton(job.status == JobStatus::assigned ? QStringLiteral("Start Job")
                                                                           : QStringLiteral("Complete"),
                                         hr::statusColor(job.status == JobStatus::assigned ? JobStatus::inProgress
                                                                                           : JobStatus::completed));
    step->setObjectName(QStringLiteral("statusStepButton"));
    step->setIcon(ui::materialIcon(QStringLiteral("check"), Qt::white, 18));
    connect(step, &QPushButton::clicked, this, [this, job] { base::startDetached(_updateJobStatus(job)); });
    buttons->addWidget(step);
    column->addLayout(buttons);
    return card;
}

// Icon, large coloured value and small grey title, with the title also stored as the card's
// "status" property.
QWidget* EmployeeDashboard::_buildStatusCard(const QString& title, const QString& value, const QString& iconName,
                                             const QColor& color) {
    QFrame* card = hr::card();
    card->setProperty("status", title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(4);
    column->addWidget(hr::icon(iconName, color, 28), 0, Qt::AlignHCenter);
    QLabel* v = hr::label(value, 20, true, color);
    v->setObjectName(QStringLiteral("statusCardValue"));
    v->setAlignment(Qt::AlignCenter);
    column->addWidget(v);
    QLabel* t = hr::label(title, 12, false, ui::Colors::grey());
    t->setAlignment(Qt::AlignCenter);
    column->addWidget(t);
    return card;
}

// A pending-job card tagged with its id in the "jobId" property. It shows pay, description,
// location (with a fallback label), duration and a chip for each required skill; Accept starts
// `_acceptJob` with a copy of the job.
QWidget* EmployeeDashboard::_buildJobCard(const Job& job) {
    QFrame* card = hr::card(nullptr, QStringLiteral("jobCard"));
    card->setProperty("jobId", job.id);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    QLabel* title = hr::label(job.title, 16, true, {}, nullptr, true);
    title->setObjectName(QStringLiteral("jobTitle"));
    top->addWidget(title, 1);
    top->addWidget(hr::chip(hr::payRateText(job.payRate), ui::Colors::green(), Qt::white, nullptr, QStringLiteral("payChip")),
                   0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(hr::label(job.description, 14, false, QColor(0x61, 0x61, 0x61), nullptr, true));
    column->addWidget(iconRow(QStringLiteral("location_on"), job.jobLocation.address.value_or(QStringLiteral("Job location"))));
    column->addWidget(iconRow(QStringLiteral("schedule"), base::fixedText(job.estimatedDuration, 1) + QStringLiteral(" hours")));
    auto* skills = new QWidget;
    auto* flow = new ui::FlowLayout(skills, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& skill : job.requiredSkills)
        flow->addWidget(hr::chip(skill, QColor(0xEE, 0xEE, 0xEE), QColor(0x42, 0x42, 0x42), nullptr, QStringLiteral("skillChip")));
    column->addWidget(skills);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* details = hr::textButton(QStringLiteral("View Details"), hr::brandColor());
    details->setObjectName(QStringLiteral("viewDetailsButton"));
    buttons->addWidget(details);
    QPushButton* accept = hr::raisedButton(QStringLiteral("Accept Job"), hr::brandColor());
    accept->setObjectName(QStringLiteral("acceptJobButton"));
    connect(accept, &QPushButton::clicked, this, [this, job] { base::startDetached(_acceptJob(job)); });
    buttons->addWidget(accept);
    column->addLayout(buttons);
    return card;
}

// Unlike the dashboard preview, every pending job gets a card here.
void EmployeeDashboard::_buildJobsTab(QVBoxLayout* into) {
    const QList<Job> available = m_jobs ? m_jobs->pendingJobs() : QList<Job>();
    if (available.isEmpty()) {
        into->addWidget(emptyCard(QStringLiteral("No available jobs"),
                                  m_isOnline ? QStringLiteral("Jobs matching your skills will appear here")
                                             : QStringLiteral("Go online to see available jobs")));
        return;
    }
    for (const Job& job : available) into->addWidget(_buildJobCard(job));
}

// Keeps the existing tracking view when it already shows the current active job. Otherwise it
// releases the view, clears the page and builds either the placeholder or a new tracking screen.
void EmployeeDashboard::_buildActiveJobTab(QVBoxLayout* into) {
    const std::optional<Job> active = m_jobs ? m_jobs->activeJob() : std::nullopt;
    // Same job id as the shown view: nothing is cleared or recreated, so the tracking screen keeps
    // its state across rebuilds.
    if (active && m_trackingView && m_trackingView->job().id == active->id) return;
    releaseTracking();
    ui::clearLayout(into);
    if (!active) {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->addStretch(1);
        column->addWidget(hr::icon(QStringLiteral("work_off"), ui::Colors::grey(), 64), 0, Qt::AlignHCenter);
        QLabel* t = hr::label(QStringLiteral("No active job"), 18, false, QColor(0x61, 0x61, 0x61));
        t->setAlignment(Qt::AlignCenter);
        column->addWidget(t);
        QLabel* l = hr::label(QStringLiteral("Accept a job to start working"), 14, false, ui::Colors::grey());
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
        column->addStretch(1);
        into->addWidget(box, 1);
        return;
    }
    m_trackingView = new JobTrackingScreen(*active);
    into->addWidget(m_trackingView, 1);
}

// The label column has a fixed width of 110 so values line up across rows; each value carries its
// label in the "row" property.
QWidget* EmployeeDashboard::_buildProfileRow(const QString& label, const QString& value) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    QLabel* l = hr::label(label, 13, false, ui::Colors::grey());
    l->setFixedWidth(110);
    h->addWidget(l);
    QLabel* v = hr::label(value, 14, true, {}, nullptr, true);
    v->setObjectName(QStringLiteral("profileValue"));
    v->setProperty("row", label);
    h->addWidget(v, 1);
    return row;
}

// The identity card is always shown. The employment and skills cards appear only with a profile.
// The closing list holds four plain rows, each with an icon, a text and a chevron.
void EmployeeDashboard::_buildProfileTab(QVBoxLayout* into) {
    const std::optional<HrUser> user = m_auth ? m_auth->hrUser() : std::nullopt;
    const std::optional<QJsonObject> p = profile();

    QFrame* identity = hr::card();
    auto* id = new QVBoxLayout(identity);
    id->setContentsMargins(16, 20, 16, 20);
    id->setSpacing(6);
    id->addWidget(welcomeAvatar(44, false), 0, Qt::AlignHCenter);
    const QString fullName = user ? user->fullName : QString();
    QLabel* name = hr::label(fullName.isEmpty() ? QStringLiteral("Employee") : fullName, 20, true);
    name->setAlignment(Qt::AlignCenter);
    id->addWidget(name);
    QLabel* email = hr::label(user ? user->email : QString(), 14, false, ui::Colors::grey());
    email->setAlignment(Qt::AlignCenter);
    id->addWidget(email);
    if (p) {
        QLabel* staff = hr::label(QStringLiteral("ID: ") + profileText(*p, QStringLiteral("employeeId")), 13, false, ui::Colors::grey());
        staff->setAlignment(Qt::AlignCenter);
        id->addWidget(staff);
    }
    into->addWidget(identity);

    if (p) {
        QFrame* employment = hr::card();
        auto* e = new QVBoxLayout(employment);
        e->setContentsMargins(16, 14, 16, 14);
        e->setSpacing(6);
        e->addWidget(hr::label(QStringLiteral("Employment Information"), 16, true));
        e->addWidget(_buildProfileRow(QStringLiteral("Job Title"), orNa(profileText(*p, QStringLiteral("jobTitle")))));
        e->addWidget(_buildProfileRow(QStringLiteral("Department"), orNa(profileText(*p, QStringLiteral("department")))));
        // Only a JSON number is shown, as "$" plus `base::fixedText` with 2 decimals; a string or
        // missing rate gives N/A.
        const QJsonValue rate = p->value(QStringLiteral("hourlyRate"));
        e->addWidget(_buildProfileRow(QStringLiteral("Hourly Rate"),
                                      rate.isDouble() ? QStringLiteral("$") + base::fixedText(rate.toDouble(), 2)
                                                      : QStringLiteral("N/A")));
        const QString hired = profileText(*p, QStringLiteral("hireDate"));
        // Keeps the text before the first space; a value without a space is kept whole, and an
        // empty one gives N/A.
        e->addWidget(_buildProfileRow(QStringLiteral("Hire Date"), orNa(hired.section(QLatin1Char(' '), 0, 0))));
        const QString phone = profileText(*p, QStringLiteral("phoneNumber"));
        // Phone and address rows appear only when the profile has non-empty text for them.
        if (!phone.isEmpty()) e->addWidget(_buildProfileRow(QStringLiteral("Phone"), phone));
        const QString address = profileText(*p, QStringLiteral("address"));
        if (!address.isEmpty()) e->addWidget(_buildProfileRow(QStringLiteral("Address"), address));
        into->addWidget(employment);

        QFrame* skillsCard = hr::card();
        auto* s = new QVBoxLayout(skillsCard);
        s->setContentsMargins(16, 14, 16, 14);
        s->setSpacing(8);
        s->addWidget(hr::label(QStringLiteral("Skills"), 16, true));
        const QStringList skills = profileSkills();
        if (skills.isEmpty()) {
            s->addWidget(hr::label(QStringLiteral("No skills added yet"), 14, false, ui::Colors::grey()));
        } else {
            auto* chips = new QWidget;
            auto* flow = new ui::FlowLayout(chips, 6, 6);
            flow->setContentsMargins(0, 0, 0, 0);
            const QColor brand = hr::brandColor();
            // The chip background is the brand colour at alpha 30 of 255, and the text is the
            // brand colour darkened by `darker(130)`.
            for (const QString& skill : skills)
                flow->addWidget(hr::chip(skill, QColor(brand.red(), brand.green(), brand.blue(), 30), brand.darker(130),
                                         nullptr, QStringLiteral("skillChip")));
            s->addWidget(chips);
        }
        into->addWidget(skillsCard);
    }

    QFrame* entries = hr::card();
    auto* list = new QVBoxLayout(entries);
    list->setContentsMargins(8, 6, 8, 6);
    list->setSpacing(0);
    const QList<QPair<QString, QString>> items = {{QStringLiteral("Edit Profile"), QStringLiteral("edit")},
                                                  {QStringLiteral("Time & Attendance"), QStringLiteral("access_time")},
                                                  {QStringLiteral("Leave Requests"), QStringLiteral("event_busy")},
                                                  {QStringLiteral("Pay Stubs"), QStringLiteral("receipt")}};
    for (const auto& [text, iconName] : items) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("profileEntry"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 10, 8, 10);
        h->setSpacing(12);
        h->addWidget(hr::icon(iconName, QColor(0x61, 0x61, 0x61), 22));
        h->addWidget(hr::label(text, 15), 1);
        h->addWidget(hr::icon(QStringLiteral("chevron_right"), ui::Colors::grey(), 22));
        list->addWidget(row);
    }
    into->addWidget(entries);
}
