/*
 * Shows the HR page for the signed-in user's role and swaps it in place when authentication
 * changes. On first show it connects to AuthProvider::changed and builds. rebuild maps the auth
 * state through viewFor to one of four views (a spinner, the employer or employee dashboard, or a
 * role chooser) and replaces the content widget only when the view differs. The chooser's cards
 * push a new dashboard wrapped in PushedDashboard, which pops itself from the navigator on a back
 * key or the mouse's back button.
 */
#include "features/hr_payroll/hr_payroll_landing_screen.h"

#include "core/screens/auth/auth_provider.h"
#include "features/hr_payroll/employee_dashboard.h"
#include "features/hr_payroll/employer_dashboard.h"
#include "features/hr_payroll/jobs_style.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tap_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// A dashboard pushed from the chooser: a plain page without an app bar; the
// back key, Alt+Left or the mouse's back button return to the chooser.
class PushedDashboard : public QWidget {
public:
    explicit PushedDashboard(QWidget* dashboard) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(dashboard);
        // Registers both the standard Back sequence and the hardware Back key.
        // WidgetWithChildrenShortcut makes them fire only while focus is inside this page.
        for (const QKeySequence& key : {QKeySequence(QKeySequence::Back), QKeySequence(Qt::Key_Back)}) {
            auto* back = new QShortcut(key, this);
            back->setContext(Qt::WidgetWithChildrenShortcut);
            connect(back, &QShortcut::activated, this, [this] { goBack(); });
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only the back button is handled, on release; every other button goes to the base class.
        if (event->button() == Qt::BackButton) return goBack();
        QWidget::mouseReleaseEvent(event);
    }

private:
    void goBack() {
        // Without an enclosing navigator, going back does nothing.
        if (ui::Navigator* nav = ui::Navigator::of(this)) nav->popPage(this);
    }
};

HrPayrollLandingScreen::View viewFor(const AuthProvider* auth) {
    using View = HrPayrollLandingScreen::View;
    // No auth provider or no signed-in user gives the loading spinner.
    if (!auth || !auth->currentUser()) return View::loading;
    switch (auth->roleEnum()) {
    case UserRole::employer:
    case UserRole::admin: return View::employer;
    case UserRole::management:
    case UserRole::community: return View::chooser;
    case UserRole::employee:
    // An unknown role gets the employee dashboard. The return after the switch covers values
    // outside the listed enumerators.
    case UserRole::unknown: return View::employee;
    }
    return View::employee;
}

} // namespace

HrPayrollLandingScreen::HrPayrollLandingScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("hrPayrollLanding"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void HrPayrollLandingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag makes the connection and first build happen once, however often the widget is shown
    // again.
    if (m_connected) return;
    m_connected = true;
    if (AuthProvider* auth = AuthProvider::of(this)) connect(auth, &AuthProvider::changed, this, &HrPayrollLandingScreen::rebuild);
    rebuild();
}

void HrPayrollLandingScreen::rebuild() {
    const View view = viewFor(AuthProvider::of(this));
    // The same view keeps its page (and the dashboard's state).
    if (m_built && view == m_view) return;
    // m_built makes the very first call build even when the computed view equals m_view's initial
    // value.
    m_built = true;
    m_view = view;
    // The old page is taken out of the layout and hidden at once. Its deletion is deferred, so any
    // event or signal still running on it can finish first.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    switch (view) {
    case View::loading: {
        m_content = new QWidget;
        auto* centre = new QVBoxLayout(m_content);
        centre->addWidget(new ui::CircularProgressIndicator(m_content), 0, Qt::AlignCenter);
        break;
    }
    case View::employer: m_content = new EmployerDashboard; break;
    case View::employee: m_content = new EmployeeDashboard; break;
    case View::chooser: m_content = _buildRoleSelectionScreen(); break;
    }
    m_layout->addWidget(m_content);
}

// The chooser has an app bar in brand colours above a scroll area. The content column is capped at
// 560 px wide, and the stretches above and below it centre the content vertically.
QWidget* HrPayrollLandingScreen::_buildRoleSelectionScreen() {
    const QColor brand = hr::brandColor();
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("roleSelection"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("QWidget#roleSelection { background: #F5F5F5; }"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* appBar = new ui::PageAppBar(QStringLiteral("HR & Payroll"), page);
    appBar->setColors(brand, Qt::white);
    column->addWidget(appBar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("roleSelectionBody"));
    body->setStyleSheet(QStringLiteral("QWidget#roleSelectionBody { background: #F5F5F5; }"));
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* centre = new QWidget;
    centre->setMaximumWidth(560);
    auto* inner = new QVBoxLayout(centre);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(12);
    inner->addStretch(1);
    inner->addWidget(hr::icon(QStringLiteral("work"), brand, 80), 0, Qt::AlignHCenter);
    QLabel* heading = hr::label(QStringLiteral("Welcome to HR & Payroll"), 24, true, {}, nullptr, true);
    heading->setAlignment(Qt::AlignCenter);
    inner->addWidget(heading);
    QLabel* line = hr::label(QStringLiteral("Please select your role to continue"), 16, false, ui::Colors::grey(), nullptr, true);
    line->setAlignment(Qt::AlignCenter);
    inner->addWidget(line);
    inner->addSpacing(20);
    inner->addWidget(_buildRoleCard(QStringLiteral("Employer/Manager"),
                                    QStringLiteral("Manage jobs, track employees, view reports"),
                                    QStringLiteral("business_center"), ui::Colors::blue(),
                                    &HrPayrollLandingScreen::_navigateToEmployerDashboard));
    inner->addWidget(_buildRoleCard(QStringLiteral("Employee"), QStringLiteral("Find jobs, track time, manage profile"),
                                    QStringLiteral("person_outline"), ui::Colors::green(),
                                    &HrPayrollLandingScreen::_navigateToEmployeeDashboard));
    inner->addStretch(1);
    outer->addWidget(centre);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    return page;
}

// A tap calls the given member function on this screen. The card's hover border takes the role
// colour.
QWidget* HrPayrollLandingScreen::_buildRoleCard(const QString& title, const QString& subtitle, const QString& iconName,
                                                const QColor& color, void (HrPayrollLandingScreen::*action)()) {
    auto* card = new ui::TapFrame;
    card->setObjectName(QStringLiteral("roleCard"));
    card->setProperty("role", title);
    card->setStyleSheet(QStringLiteral("QFrame#roleCard { background: white; border: 1px solid #E3E3E3; border-radius: 12px; }"
                                       "QFrame#roleCard:hover { border: 1px solid %1; }")
                            .arg(color.name()));
    connect(card, &ui::TapFrame::tapped, this, action);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);
    auto* tile = new QLabel;
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(ui::materialIcon(iconName, color, 32).pixmap(32, 32));
    // The tile background is the role colour at alpha 26 of 255, about a tenth. It is written as
    // #AARRGGBB because the stylesheet needs the alpha in the colour string.
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px; border: none;")
                            .arg(QColor(color.red(), color.green(), color.blue(), 26).name(QColor::HexArgb)));
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(hr::label(title, 18, true));
    texts->addWidget(hr::label(subtitle, 14, false, ui::Colors::grey(), nullptr, true));
    row->addLayout(texts, 1);
    row->addWidget(hr::icon(QStringLiteral("arrow_forward_ios"), ui::Colors::grey(), 16));
    return card;
}

void HrPayrollLandingScreen::_navigateToEmployerDashboard() {
    // Each tap pushes a new dashboard wrapped in PushedDashboard. The push's result is discarded.
    if (ui::Navigator* nav = ui::Navigator::of(this))
        (void)nav->push(new PushedDashboard(new EmployerDashboard), QStringLiteral("/employer-dashboard"));
}

void HrPayrollLandingScreen::_navigateToEmployeeDashboard() {
    // Same as the employer route, with a new EmployeeDashboard under "/employee-dashboard".
    if (ui::Navigator* nav = ui::Navigator::of(this))
        (void)nav->push(new PushedDashboard(new EmployeeDashboard), QStringLiteral("/employee-dashboard"));
}
