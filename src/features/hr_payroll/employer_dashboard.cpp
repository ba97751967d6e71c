/*
 * Builds the employer's four-tab screen from the job, employee and auth providers. The constructor
 * registers one page per tab, three of them with refresh handlers. firstShown hooks employee
 * changes to scheduleRebuild, builds once from whatever the providers hold, then queues _loadData
 * on a zero-delay timer. _loadData starts detached loads of the signed-in employer's jobs and of
 * the online employees. rebuild empties every tab's layout, fills only the selected one and shows
 * it. Job cards and active-job rows open job tracking, and the New Job buttons push the job
 * request form, then reload once it returns.
 */
#include "features/hr_payroll/employer_dashboard.h"

#include "core/providers/employee_provider.h"
#include "core/providers/job_provider.h"
#include "core/screens/auth/auth_provider.h"
#include "features/hr_payroll/job_request_screen.h"
#include "features/hr_payroll/jobs_style.h"
#include "features/hr_payroll/status_pie_chart.h"
#include "platform/base/async.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_layout.h"
#include "platform/ui/tap_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A job counts as active only while assigned or in progress; every other status is left out of the
// Active Jobs metric and the tracking card.
bool isActive(const Job& job) { return job.status == JobStatus::assigned || job.status == JobStatus::inProgress; }

// Counts jobs whose status equals the given one exactly, e.g. five jobs of which three are
// completed gives 3 for JobStatus::completed.
int countOf(const QList<Job>& jobs, JobStatus status) {
    return int(std::count_if(jobs.begin(), jobs.end(), [status](const Job& j) { return j.status == status; }));
}

// A centred empty state: an icon, a line and an optional second line.
QWidget* emptyState(const QString& iconName, const QString& title, const QString& line = {}) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 48, 16, 48);
    column->setSpacing(8);
    column->addWidget(hr::icon(iconName, ui::Colors::grey(), 64), 0, Qt::AlignHCenter);
    QLabel* t = hr::label(title, 18, false, QColor(0x61, 0x61, 0x61));
    t->setAlignment(Qt::AlignCenter);
    column->addWidget(t);
    // The second line is optional: with the default empty string the box holds only the icon and
    // the title.
    if (!line.isEmpty()) {
        QLabel* l = hr::label(line, 14, false, ui::Colors::grey(), nullptr, true);
        l->setAlignment(Qt::AlignCenter);
        column->addWidget(l);
    }
    return box;
}

} // namespace

// The four tabs are added in the order of the Tab enum (0 to 3), because rebuild indexes
// m_tabContent by m_selectedTab. The pages below must be added in that same order.
EmployerDashboard::EmployerDashboard(QWidget* parent) : hr::JobsDashboard(QStringLiteral("employer"), parent) {
    addTabs({{QStringLiteral("Dashboard"), QStringLiteral("dashboard")},
             {QStringLiteral("Jobs"), QStringLiteral("work")},
             {QStringLiteral("Employees"), QStringLiteral("people")},
             {QStringLiteral("Reports"), QStringLiteral("analytics")}},
            true, QMargins(16, 12, 16, 4));
    // The Dashboard refresh reloads both jobs and online employees. _loadData only starts detached
    // loads, so this task ends at once without waiting for data.
    addTabPage(Scrolling::pullToRefresh, pageMargins(), [this]() -> QCoro::Task<void> {
        _loadData();
        co_return;
    });
    addTabPage(Scrolling::pullToRefresh, pageMargins(), [this]() -> QCoro::Task<void> {
        // The empty Jobs tab has no refresh gesture.
        if (!m_jobs || m_jobs->employerJobs().isEmpty()) co_return;
        _loadData();
        co_return;
    });
    // The Employees tab refresh reloads only the online employees, not the jobs.
    addTabPage(Scrolling::pullToRefresh, pageMargins(), [this]() -> QCoro::Task<void> {
        if (m_employees) base::startDetached(m_employees->loadOnlineEmployees());
        co_return;
    });
    // The Reports tab scrolls but registers no refresh handler.
    addTabPage(Scrolling::scroll, pageMargins());
}

// Employee changes trigger scheduleRebuild, so each later load of online employees redraws the
// selected tab.
void EmployerDashboard::firstShown() {
    if (m_employees) connect(m_employees, &EmployeeProvider::changed, this, &EmployerDashboard::scheduleRebuild);
    // Builds immediately from whatever the providers already hold, so the first frame shows
    // content or empty states before any load finishes.
    rebuild();
    // The first load runs once the first frame is on screen.
    QTimer::singleShot(0, this, &EmployerDashboard::_loadData);
}

// Jobs load only when both the auth and job providers exist and a user is signed in, keyed by that
// user's id. The employee load runs independently of that check. Both tasks are started detached
// and not awaited here.
void EmployerDashboard::_loadData() {
    if (m_auth && m_jobs) {
        if (const std::optional<supa::User> user = m_auth->currentUser())
            base::startDetached(m_jobs->loadJobsForEmployer(user->id));
    }
    if (m_employees) base::startDetached(m_employees->loadOnlineEmployees());
}

void EmployerDashboard::rebuild() {
    // Every tab's layout is cleared, not just the selected one, so switching tabs never shows
    // widgets built from older data. Only the selected tab is then refilled.
    for (QVBoxLayout* content : m_tabContent) ui::clearLayout(content);
    QVBoxLayout* into = m_tabContent[m_selectedTab];
    switch (m_selectedTab) {
    case dashboardTab: _buildDashboardTab(into); break;
    case jobsTab: _buildJobsTab(into); break;
    case employeesTab: _buildEmployeesTab(into); break;
    default: _buildReportsTab(into); break;
    }
    // The trailing stretch keeps the cards packed at the top of a page taller than its content.
    into->addStretch(1);
    m_stack->setCurrentIndex(m_selectedTab);
    hr::showItems(into);
}

// Makes a fresh button on each call, because the Dashboard header and the Jobs tab each place one
// in their own layout. A widget can sit in only one layout.
QWidget* EmployerDashboard::newJobButton() {
    QPushButton* button = hr::raisedButton(QStringLiteral("New Job"), hr::brandColor());
    button->setObjectName(QStringLiteral("newJobButton"));
    button->setIcon(ui::materialIcon(QStringLiteral("add"), Qt::white, 18));
    connect(button, &QPushButton::clicked, this, &EmployerDashboard::_navigateToJobRequest);
    return button;
}

void EmployerDashboard::_buildDashboardTab(QVBoxLayout* into) {
    // A missing provider yields an empty list and zero online employees, so the tab falls through
    // to its empty states. The same active list feeds both the Active Jobs metric and the tracking
    // card.
    const QList<Job> jobs = m_jobs ? m_jobs->employerJobs() : QList<Job>();
    const int online = m_employees ? int(m_employees->onlineEmployees().size()) : 0;
    QList<Job> active;
    for (const Job& j : jobs)
        if (isActive(j)) active << j;

    // Welcome card.
    QString fullName;
    // fullName stays empty with no auth provider, no signed-in user or no "full_name" metadata.
    // The avatar then shows "U" and the name line shows "User". A name such as "sam lee" gives the
    // letter "S".
    if (m_auth) {
        if (const std::optional<supa::User> user = m_auth->currentUser())
            fullName = user->userMetadata.value(QStringLiteral("full_name")).toString();
    }
    QFrame* welcome = hr::card();
    auto* w = new QHBoxLayout(welcome);
    w->setContentsMargins(16, 16, 16, 16);
    w->setSpacing(14);
    auto* avatar = new ui::CircleAvatar(30, welcome);
    avatar->setObjectName(QStringLiteral("welcomeAvatar"));
    avatar->setBackground(hr::brandColor());
    avatar->setLetters(fullName.isEmpty() ? QStringLiteral("U") : fullName.left(1).toUpper());
    w->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(hr::label(QStringLiteral("Welcome back,"), 14, false, ui::Colors::grey()));
    QLabel* name = hr::label(fullName.isEmpty() ? QStringLiteral("User") : fullName, 20, true);
    name->setObjectName(QStringLiteral("welcomeName"));
    names->addWidget(name);
    w->addLayout(names, 1);
    into->addWidget(welcome);

    // Metrics.
    auto* metrics = new QGridLayout;
    metrics->setSpacing(12);
    metrics->addWidget(_buildMetricCard(QStringLiteral("Active Jobs"), int(active.size()), ui::Colors::orange(),
                                        QStringLiteral("work")),
                       0, 0);
    metrics->addWidget(_buildMetricCard(QStringLiteral("Online Employees"), online, ui::Colors::green(),
                                        QStringLiteral("people")),
                       0, 1);
    metrics->addWidget(_buildMetricCard(QStringLiteral("Total Jobs"), int(jobs.size()), ui::Colors::blue(),
                                        QStringLiteral("assignment")),
                       1, 0);
    metrics->addWidget(_buildMetricCard(QStringLiteral("Completed"), countOf(jobs, JobStatus::completed), hr::purple(),
                                        QStringLiteral("check_circle")),
                       1, 1);
    into->addLayout(metrics);

    // Recent jobs.
    auto* header = new QHBoxLayout;
    header->addWidget(hr::label(QStringLiteral("Recent Jobs"), 18, true), 1);
    header->addWidget(newJobButton());
    QPushButton* viewAll = hr::textButton(QStringLiteral("View All"), hr::brandColor());
    viewAll->setObjectName(QStringLiteral("viewAllButton"));
    connect(viewAll, &QPushButton::clicked, this, [this] { selectTab(jobsTab); });
    header->addWidget(viewAll);
    into->addLayout(header);
    // With no jobs, the tab shows a card whose button opens the job form. Otherwise it shows the
    // first three jobs in the provider's order; mid(0, 3) simply returns fewer when there are
    // fewer.
    if (jobs.isEmpty()) {
        QFrame* empty = hr::card();
        auto* e = new QVBoxLayout(empty);
        e->setContentsMargins(16, 24, 16, 24);
        e->setSpacing(10);
        e->addWidget(hr::icon(QStringLiteral("work_off"), ui::Colors::grey(), 48), 0, Qt::AlignHCenter);
        QLabel* none = hr::label(QStringLiteral("No jobs created yet"), 15, false, ui::Colors::grey());
        none->setAlignment(Qt::AlignCenter);
        e->addWidget(none);
        QPushButton* first = hr::raisedButton(QStringLiteral("Create Your First Job"), hr::brandColor());
        first->setObjectName(QStringLiteral("createFirstJobButton"));
        connect(first, &QPushButton::clicked, this, &EmployerDashboard::_navigateToJobRequest);
        e->addWidget(first, 0, Qt::AlignHCenter);
        into->addWidget(empty);
    } else {
        for (const Job& job : jobs.mid(0, 3)) into->addWidget(_buildJobCard(job));
    }

    into->addWidget(hr::label(QStringLiteral("Active Job Tracking"), 18, true));
    into->addWidget(_buildActiveJobsMap(active));
}

// The icon and number share the given colour and the label sits below in grey. The label is also
// stored as the card's "metric" property.
QWidget* EmployerDashboard::_buildMetricCard(const QString& label, int value, const QColor& color, const QString& iconName) {
    QFrame* card = hr::card();
    card->setProperty("metric", label);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(hr::icon(iconName, color, 24));
    QLabel* number = hr::label(QString::number(value), 24, true, color);
    number->setObjectName(QStringLiteral("metricValue"));
    row->addWidget(number, 1);
    column->addLayout(row);
    column->addWidget(hr::label(label, 13, false, ui::Colors::grey()));
    return card;
}

// Like the metric card but centred and always in the brand colour. The label is stored as the
// "stat" property.
QWidget* EmployerDashboard::_buildStatCard(const QString& label, int value, const QString& iconName) {
    QFrame* card = hr::card();
    card->setProperty("stat", label);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 14, 12, 14);
    column->setSpacing(6);
    column->addWidget(hr::icon(iconName, hr::brandColor(), 32), 0, Qt::AlignHCenter);
    QLabel* number = hr::label(QString::number(value), 24, true, hr::brandColor());
    number->setObjectName(QStringLiteral("statValue"));
    number->setAlignment(Qt::AlignCenter);
    column->addWidget(number);
    QLabel* caption = hr::label(label, 12, false, ui::Colors::grey(), nullptr, true);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return card;
}

QWidget* EmployerDashboard::_buildJobCard(const Job& job) {
    auto* card = new ui::TapFrame;
    card->setObjectName(QStringLiteral("jobCard"));
    card->setProperty("jobId", job.id);
    card->setStyleSheet(QStringLiteral("QFrame#jobCard { background: white; border: 1px solid #E3E3E3; border-radius: 12px; }"));
    // The job is captured by value, so the tap handler keeps its own copy after the provider's
    // list changes and the tab is rebuilt.
    connect(card, &ui::TapFrame::tapped, this, [this, job] { _navigateToJobTracking(job); });
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // The status colour fills the round badge and, for unassigned or pending jobs, the chip.
    const QColor colour = hr::statusColor(job.status);
    auto* badge = new QLabel(card);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ui::materialIcon(hr::statusIconName(job.status), Qt::white, 22).pixmap(22, 22));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px; border: none;").arg(colour.name()));
    row->addWidget(badge, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* title = hr::label(job.title, 15, true, {}, nullptr, true);
    title->setObjectName(QStringLiteral("jobTitle"));
    texts->addWidget(title);
    texts->addWidget(hr::label(job.description, 13, false, QColor(0x61, 0x61, 0x61), nullptr, true));
    auto* place = new QHBoxLayout;
    place->setSpacing(4);
    place->addWidget(hr::icon(QStringLiteral("location_on"), ui::Colors::grey(), 14));
    // A missing or empty address both fall back to "Location set on map".
    const QString address = job.jobLocation.address.value_or(QString());
    place->addWidget(hr::label(address.isEmpty() ? QStringLiteral("Location set on map") : address, 12, false,
                               ui::Colors::grey(), nullptr, true),
                     1);
    texts->addLayout(place);
    row->addLayout(texts, 1);
    // A job with no employee, or one still pending, shows a status chip. Otherwise it shows the
    // assignee's name ("Unknown" if absent) and a Track button. For example, an assigned job with
    // an employeeId gets the name and Track, while a pending job gets the chip even if an employee
    // is set.
    if (!job.employeeId || job.status == JobStatus::pending) {
        row->addWidget(hr::chip(hr::statusChipText(job.status), colour), 0, Qt::AlignVCenter);
    } else {
        auto* end = new QVBoxLayout;
        end->setSpacing(2);
        QLabel* who = hr::label(job.employeeName.value_or(QStringLiteral("Unknown")), 12, true);
        who->setAlignment(Qt::AlignRight);
        end->addWidget(who);
        QPushButton* track = hr::textButton(QStringLiteral("Track"), hr::brandColor());
        track->setObjectName(QStringLiteral("trackButton"));
        connect(track, &QPushButton::clicked, this, [this, job] { _navigateToJobTracking(job); });
        end->addWidget(track, 0, Qt::AlignRight);
        row->addLayout(end);
    }
    return card;
}

// The card has a fixed 200 px height. With no active jobs it shows a centred placeholder and
// returns early. Otherwise it shows a count header over a scrolling list of rows.
QWidget* EmployerDashboard::_buildActiveJobsMap(const QList<Job>& activeJobs) {
    QFrame* card = hr::card();
    card->setObjectName(QStringLiteral("activeJobsCard"));
    card->setStyleSheet(QStringLiteral("QFrame#activeJobsCard { background: white; border: 1px solid #E3E3E3; border-radius: 12px; }"));
    card->setFixedHeight(200);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    if (activeJobs.isEmpty()) {
        column->addStretch(1);
        column->addWidget(hr::icon(QStringLiteral("location_off"), ui::Colors::grey(), 40), 0, Qt::AlignHCenter);
        QLabel* none = hr::label(QStringLiteral("No active jobs to track"), 14, false, ui::Colors::grey());
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none);
        column->addStretch(1);
        return card;
    }
    auto* header = new QHBoxLayout;
    const qsizetype n = activeJobs.size();
    // Adds the plural "s" for any count but one: 1 gives "1 Active Job" and 3 gives "3 Active
    // Jobs".
    QLabel* count = hr::label(QString::number(n) + QStringLiteral(" Active Job") + (n == 1 ? QString() : QStringLiteral("s")),
                              15, true);
    count->setObjectName(QStringLiteral("activeJobsCount"));
    header->addWidget(count, 1);
    QPushButton* viewMap = hr::textButton(QStringLiteral("View Map"), hr::brandColor());
    viewMap->setObjectName(QStringLiteral("viewMapButton"));
    header->addWidget(viewMap);
    column->addLayout(header);
    // The rows sit in a scroll area so that a long list stays inside the card's fixed height
    // instead of stretching it.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    list->setStyleSheet(QStringLiteral("background: white;"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const Job& job : activeJobs) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("activeJobRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(8);
        h->addWidget(hr::icon(QStringLiteral("location_on"), hr::statusColor(job.status), 20));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(hr::label(job.title, 14));
        // Rows without an employee name show "Assigned employee".
        texts->addWidget(hr::label(job.employeeName.value_or(QStringLiteral("Assigned employee")), 12, false,
                                   ui::Colors::grey()));
        h->addLayout(texts, 1);
        QPushButton* track = hr::textButton(QStringLiteral("Track"), hr::brandColor());
        track->setObjectName(QStringLiteral("trackButton"));
        connect(track, &QPushButton::clicked, this, [this, job] { _navigateToJobTracking(job); });
        h->addWidget(track);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return card;
}

void EmployerDashboard::_buildJobsTab(QVBoxLayout* into) {
    const QList<Job> jobs = m_jobs ? m_jobs->employerJobs() : QList<Job>();
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("statusStrip"));
    strip->setStyleSheet(QStringLiteral("QFrame#statusStrip { background: #EEEEEE; border-radius: 10px; }"));
    auto* cells = new QHBoxLayout(strip);
    cells->setContentsMargins(4, 4, 4, 4);
    cells->setSpacing(2);
    // The strip shows the five status names as equal cells. With the Ignored horizontal policy,
    // zero minimum width and stretch 1, each cell takes a fifth of the strip whatever its text
    // length.
    for (JobStatus status : {JobStatus::pending, JobStatus::assigned, JobStatus::inProgress, JobStatus::completed,
                             JobStatus::cancelled}) {
        QLabel* cell = hr::label(jobStatusName(status), 12, false, QColor(0x61, 0x61, 0x61));
        cell->setObjectName(QStringLiteral("statusCell"));
        cell->setAlignment(Qt::AlignCenter);
        cell->setMinimumWidth(0);
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cell->setProperty("clampsText", true);
        cells->addWidget(cell, 1);
    }
    top->addWidget(strip, 1);
    top->addWidget(newJobButton());
    into->addLayout(top);
    // Unlike the Dashboard tab, this tab lists every job rather than the first three. An empty
    // list shows the empty state and returns.
    if (jobs.isEmpty()) {
        into->addWidget(emptyState(QStringLiteral("work_off"), QStringLiteral("No jobs created yet"),
                                   QStringLiteral("Create your first job to get started")));
        return;
    }
    for (const Job& job : jobs) into->addWidget(_buildJobCard(job));
}

void EmployerDashboard::_buildEmployeesTab(QVBoxLayout* into) {
    const QList<EmployeeProfile> employees = m_employees ? m_employees->onlineEmployees() : QList<EmployeeProfile>();
    if (employees.isEmpty()) {
        into->addWidget(emptyState(QStringLiteral("people_outline"), QStringLiteral("No online employees"),
                                   QStringLiteral("Employees will appear here when they come online")));
        return;
    }
    for (const EmployeeProfile& e : employees) {
        QFrame* card = hr::card(nullptr, QStringLiteral("employeeCard"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        // The presence dot and chip are green for online employees and orange for any other
        // status.
        const QColor dot = e.status == EmployeeStatus::online ? ui::Colors::green() : ui::Colors::orange();
        auto* avatarBox = new QWidget;
        // The box is 44 px, matching the radius 22 avatar. The 14 px dot at (30, 30) ends at 44,
        // so it sits flush on the bottom-right corner over the avatar.
        avatarBox->setFixedSize(44, 44);
        auto* avatar = new ui::CircleAvatar(22, avatarBox);
        avatar->setObjectName(QStringLiteral("employeeAvatar"));
        avatar->setBackground(hr::brandColor());
        // The avatar letters are the first two characters of employeeId, or fewer if it is
        // shorter.
        avatar->setLetters(e.employeeId.left(2));
        auto* presence = new QLabel(avatarBox);
        presence->setObjectName(QStringLiteral("presenceDot"));
        presence->setGeometry(30, 30, 14, 14);
        presence->setStyleSheet(QStringLiteral("background: %1; border: 2px solid white; border-radius: 7px;").arg(dot.name()));
        row->addWidget(avatarBox, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(hr::label(e.employeeId, 15, true));
        texts->addWidget(hr::label(e.jobTitle + QStringLiteral(" - ") + e.department, 13, false, QColor(0x61, 0x61, 0x61),
                                   nullptr, true));
        texts->addWidget(hr::label(QStringLiteral("Skills: ") + e.skills.join(QStringLiteral(", ")), 12, false,
                                   ui::Colors::grey(), nullptr, true));
        row->addLayout(texts, 1);
        row->addWidget(hr::chip(employeeStatusName(e.status).toUpper(), dot), 0, Qt::AlignVCenter);
        into->addWidget(card);
    }
}

void EmployerDashboard::_buildReportsTab(QVBoxLayout* into) {
    const QList<Job> jobs = m_jobs ? m_jobs->employerJobs() : QList<Job>();
    QFrame* pieCard = hr::card();
    auto* pie = new QVBoxLayout(pieCard);
    pie->setContentsMargins(16, 14, 16, 14);
    pie->addWidget(hr::label(QStringLiteral("Job Status Distribution"), 16, true));
    // With no jobs, a 200 px label replaces the 200 px chart, so the card keeps the same height
    // either way.
    if (jobs.isEmpty()) {
        QLabel* none = hr::label(QStringLiteral("No data available"), 14, false, ui::Colors::grey());
        none->setAlignment(Qt::AlignCenter);
        none->setFixedHeight(200);
        pie->addWidget(none);
    } else {
        auto* chart = new hr::StatusPieChart(jobs);
        chart->setFixedHeight(200);
        pie->addWidget(chart);
    }
    into->addWidget(pieCard);

    into->addWidget(hr::label(QStringLiteral("Key Statistics"), 18, true));
    auto* stats = new QGridLayout;
    stats->setSpacing(12);
    // All four counts come from the same job list: its total, plus exact-status counts for
    // completed, in-progress and pending jobs.
    stats->addWidget(_buildStatCard(QStringLiteral("Total Jobs Created"), int(jobs.size()), QStringLiteral("assignment")), 0, 0);
    stats->addWidget(_buildStatCard(QStringLiteral("Jobs Completed"), countOf(jobs, JobStatus::completed),
                                    QStringLiteral("check_circle")),
                     0, 1);
    stats->addWidget(_buildStatCard(QStringLiteral("Jobs in Progress"), countOf(jobs, JobStatus::inProgress),
                                    QStringLiteral("work")),
                     1, 0);
    stats->addWidget(_buildStatCard(QStringLiteral("Jobs Pending"), countOf(jobs, JobStatus::pending),
                                    hr::statusIconName(JobStatus::pending)),
                     1, 1);
    into->addLayout(stats);

    into->addWidget(hr::label(QStringLiteral("Recent Activity"), 18, true));
    QFrame* activity = hr::card();
    auto* rows = new QVBoxLayout(activity);
    rows->setContentsMargins(14, 8, 14, 8);
    rows->setSpacing(4);
    // Lists at most the first five jobs, with their age text from _formatDateTime.
    for (const Job& job : jobs.mid(0, 5)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("activityRow"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        h->setSpacing(12);
        h->addWidget(hr::icon(hr::statusIconName(job.status), hr::statusColor(job.status), 24));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(hr::label(job.title, 14, true, {}, nullptr, true));
        texts->addWidget(hr::label(QStringLiteral("Status: ") + jobStatusName(job.status), 12, false, ui::Colors::grey()));
        h->addLayout(texts, 1);
        QLabel* age = hr::label(_formatDateTime(job.createdAt), 12, false, ui::Colors::grey());
        age->setObjectName(QStringLiteral("jobAge"));
        h->addWidget(age);
        rows->addWidget(row);
    }
    // With no jobs the loop adds nothing, so a single blank label gives the activity card one line
    // of height.
    if (jobs.isEmpty()) rows->addWidget(hr::label(QStringLiteral(" "), 12));
    into->addWidget(activity);
}

// Delegates to hr::formatAge.
QString EmployerDashboard::_formatDateTime(const QDateTime& time) { return hr::formatAge(time); }

// Does nothing when no navigator encloses this widget.
void EmployerDashboard::_navigateToJobRequest() {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    QPointer<EmployerDashboard> self(this);
    // The navigator and a guarded pointer are passed as parameters, not captures, because a
    // coroutine copies its parameters into its frame. Captures would live in a temporary lambda
    // that is gone once the coroutine suspends.
    base::startDetached([](ui::Navigator* navigator, QPointer<EmployerDashboard> dashboard) -> QCoro::Task<void> {
        auto* form = new JobRequestScreen;
        co_await navigator->push(form, QStringLiteral("/job-request"));
        // After the awaited push finishes, data is reloaded only if this dashboard still exists;
        // the QPointer is null once it is deleted.
        if (dashboard) dashboard->_loadData();
    }(nav, self));
}
