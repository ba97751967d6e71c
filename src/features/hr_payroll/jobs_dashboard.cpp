/*
 * Builds the frame both dashboards share. The constructor makes the page column, and addTabs then
 * puts the tab-button bar and the page stack into it. Each addTabPage call appends one page to the
 * stack and its content layout to m_tabContent, so pages keep the order of the calls. addTabs must
 * run before any addTabPage, which writes into m_stack. On the first show the providers are looked
 * up and their change signals feed a coalesced rebuild, while choosing a tab stores the index and
 * rebuilds at once.
 */
#include "features/hr_payroll/jobs_dashboard.h"

#include "core/providers/employee_provider.h"
#include "core/providers/job_provider.h"
#include "core/screens/auth/auth_provider.h"
#include "features/hr_payroll/job_tracking_screen.h"
#include "features/hr_payroll/jobs_style.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_layout.h"
#include "platform/ui/pull_to_refresh.h"

#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace hr {

namespace {

const QColor kGround(0xF5, 0xF5, 0xF5);

} // namespace

// m_column is made in the initializer list, so subclass constructors can fill column() before
// calling addTabs.
JobsDashboard::JobsDashboard(const QString& role, QWidget* parent)
    : QWidget(parent), m_role(role), m_column(ui::plainPage(this, role + QStringLiteral("Dashboard"), kGround)) {}

void JobsDashboard::addTabs(const QList<QPair<QString, QString>>& labelsAndIcons, bool strip, const QMargins& barMargins) {
    auto* bar = new QWidget(this);
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(barMargins);
    m_tabButtons = new TabButtons(labelsAndIcons, strip, bar);
    barLayout->addWidget(m_tabButtons);
    m_column->addWidget(bar);
    // A click has already restyled the buttons; selectTab sets the same index again and rebuilds.
    connect(m_tabButtons, &TabButtons::selected, this, &JobsDashboard::selectTab);

    m_stack = new QStackedWidget(this);
    m_column->addWidget(m_stack, 1);
}

QVBoxLayout* JobsDashboard::addTabPage(Scrolling scrolling, const QMargins& margins,
                                       std::function<QCoro::Task<void>()> onRefresh) {
    // The page is created without a parent; adding it to the stack or to a scroll area gives it
    // one.
    auto* page = new QWidget;
    page->setObjectName(m_role + QStringLiteral("TabPage"));
    // The object-name selector grounds only the page itself, so its child widgets keep their own
    // backgrounds.
    page->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }").arg(page->objectName(), kGround.name()));
    auto* content = new QVBoxLayout(page);
    content->setContentsMargins(margins);
    content->setSpacing(12);
    // Recorded before the scrolling branch, so an m_tabContent index matches the page's index in
    // the stack in all three modes.
    m_tabContent << content;
    if (scrolling == Scrolling::none) {
        m_stack->addWidget(page);
        return content;
    }
    QScrollArea* area = nullptr;
    // onRefresh is used only here; with the other modes it is dropped.
    if (scrolling == Scrolling::pullToRefresh) {
        auto* refreshing = new ui::PullToRefresh;
        refreshing->setOnRefresh(std::move(onRefresh));
        area = refreshing;
    } else {
        area = new QScrollArea;
    }
    // Resizable makes the page follow the viewport's width and scroll vertically once it grows
    // taller.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    m_stack->addWidget(area);
    return content;
}

void JobsDashboard::selectTab(int index) {
    m_selectedTab = index;
    m_tabButtons->setCurrent(index);
    rebuild();
}

void JobsDashboard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs only once, so showing the dashboard again does not connect the signals twice and queue
    // duplicate rebuilds.
    if (m_started) return;
    m_started = true;
    m_auth = AuthProvider::of(this);
    m_jobs = JobProvider::of(this);
    m_employees = EmployeeProvider::of(this);
    // A missing provider stays null and is not connected; subclasses must check the QPointers.
    if (m_auth) connect(m_auth, &AuthProvider::changed, this, &JobsDashboard::scheduleRebuild);
    if (m_jobs) connect(m_jobs, &JobProvider::changed, this, &JobsDashboard::scheduleRebuild);
    firstShown();
}

void JobsDashboard::scheduleRebuild() {
    // Signals arriving in the same turn collapse into one rebuild. The flag is cleared before
    // rebuild runs, so a change during rebuild schedules another, and the single-shot is dropped
    // if the dashboard is destroyed first.
    if (m_rebuildScheduled) return;
    m_rebuildScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildScheduled = false;
        rebuild();
    });
}

void JobsDashboard::_navigateToJobTracking(const Job& job) {
    ui::Navigator* nav = ui::Navigator::of(this);
    // Without an enclosing navigator the tap does nothing.
    if (!nav) return;
    auto* screen = new JobTrackingScreen(job);
    screen->appBar()->showBackButton();
    (void)nav->push(screen, QStringLiteral("/job-tracking"));
}

} // namespace hr
