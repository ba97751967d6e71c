/*
 * Assembles the dashboard home page and changes its layout at two width breakpoints.
 * QuickActionsRow holds a heading and a wrapping group of three action buttons. On each resize it
 * switches its box layout between one row and a column, depending on whether the heading and
 * buttons fit side by side. MainContent stacks its sections and, on each resize, arranges the
 * reports and insights cards in a row or a column through arrangeReports. The New Project action
 * pushes the create-project screen on the nearest navigator and awaits its result in a detached
 * coroutine.
 */
#include "core/widgets/home/main_content.h"

#include "core/widgets/home/home_cards.h"
#include "core/widgets/home/personalized_student_section.h"
#include "core/widgets/home/stats_grid.h"
#include "core/widgets/screen_directory.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/async.h"
#include "platform/ui/colors.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/tap_frame.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

QuickActionsRow::QuickActionsRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quickActions"));
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    m_heading = wstyle::text(QStringLiteral("Quick Actions"), 20, QFont::Bold);
    m_row->addWidget(m_heading);
    m_row->addStretch(1);
    // The buttons wrap onto further lines when the page is too narrow for them.
    m_buttons = new QWidget(this);
    auto* buttons = new ui::FlowLayout(m_buttons, 12, 12);
    buttons->addWidget(_buildQuickAction(QStringLiteral("add"), QStringLiteral("New Project"), ui::Colors::blue(),
                                         [this] { _openCreateProject(); }));
    buttons->addWidget(_buildQuickAction(QStringLiteral("upload_file"), QStringLiteral("Export Data"), ui::Colors::green(), [this] {
        ui::showMessageBar(this, QStringLiteral("Export feature coming soon!"), {}, 4000);
    }));
    buttons->addWidget(_buildQuickAction(QStringLiteral("notifications_none"), QStringLiteral("Alerts"), ui::Colors::orange(),
                                         [this] { ui::showMessageBar(this, QStringLiteral("No new alerts"), {}, 4000); }));
    // Height-for-width tells the parent layout that the buttons' height depends on the width they
    // get, so lines wrapped by the flow layout are given room.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_buttons->setSizePolicy(policy);
    m_row->addWidget(m_buttons);
}

bool QuickActionsRow::isStacked() const { return m_row->direction() == QBoxLayout::TopToBottom; }

void QuickActionsRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // One row (heading left, buttons right) while it fits; else the buttons
    // go under the heading, from the left.
    const int oneRow = m_heading->sizeHint().width() + m_row->spacing() + m_buttons->sizeHint().width();
    const bool stacked = event->size().width() < oneRow;
    // Returns early when the direction is already right, so a resize that changes nothing leaves
    // the layout alone.
    if (stacked == isStacked()) return;
    m_row->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // When stacked, the heading keeps its preferred width at the left. In one row its alignment is
    // cleared again.
    m_row->setAlignment(m_heading, stacked ? Qt::AlignLeft : Qt::Alignment());
}

QWidget* QuickActionsRow::_buildQuickAction(const QString& icon, const QString& label, const QColor& accent,
                                            std::function<void()> onTap) {
    // The frame is named for its stylesheet, so only the frame takes the tinted background and
    // border at 10% and 30% of the accent. The label is also used as its accessible name.
    auto* button = new ui::TapFrame(this);
    button->setObjectName(QStringLiteral("quickAction"));
    button->setAccessibleName(label);
    button->setStyleSheet(QStringLiteral("QFrame#quickAction { background: %1; border: 1px solid %2; border-radius: 12px; }")
                              .arg(wstyle::css(wstyle::withOpacity(accent, 0.1)), wstyle::css(wstyle::withOpacity(accent, 0.3))));
    auto* l = new QHBoxLayout(button);
    l->setContentsMargins(16, 10, 16, 10);
    l->setSpacing(8);
    l->addWidget(wstyle::iconLabel(icon, accent, 20));
    l->addWidget(wstyle::text(label, 14, QFont::Medium, accent));
    // The callback is copied into the slot. The row is the context, so the connection ends when
    // the row is destroyed.
    connect(button, &ui::TapFrame::tapped, this, [onTap] { onTap(); });
    return button;
}

void QuickActionsRow::_openCreateProject() {
    auto* nav = ui::Navigator::of(this);
    // With no navigator above the row, the action does nothing.
    if (!nav) return;
    QPointer<QuickActionsRow> self(this);
    // The coroutine is a lambda with no captures that takes self and nav as parameters. Parameters
    // are copied into the coroutine frame, while captures would live in the temporary lambda,
    // which is gone after the first suspension.
    base::startDetached([](QPointer<QuickActionsRow> self, ui::Navigator* nav) -> QCoro::Task<void> {
        // Suspends until the pushed screen is popped. A result that converts to true counts as a
        // created project.
        const QVariant result = co_await nav->push(ScreenDirectory::instance().createProject());
        // Only while the home page is still on screen.
        if (result.toBool() && self && nav->currentPage() && nav->currentPage()->isAncestorOf(self)) {
            ui::showMessageBar(self, QStringLiteral("Project created! Refreshing..."), {}, 2000);
        }
    }(self, nav));
}

MainContent::MainContent(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner = new ModernWelcomeBanner(this);
    layout->addWidget(m_banner);
    layout->addSpacing(32);
    layout->addWidget(new QuickActionsRow(this));
    layout->addSpacing(32);
    m_student = new PersonalizedStudentSection(this);
    layout->addWidget(m_student);
    layout->addSpacing(32);
    m_stats = new StatsGrid(this);
    layout->addWidget(m_stats);
    layout->addSpacing(32);
    m_reports = new RecentReportsCard(this);
    m_insights = new AiInsightsCard(this);
    // Starts as a column; the first resizeEvent sets the arrangement that fits the width given.
    m_reportsRow = new QBoxLayout(QBoxLayout::TopToBottom);
    m_reportsRow->setSpacing(24);
    m_reportsRow->addWidget(m_reports);
    m_reportsRow->addWidget(m_insights);
    layout->addLayout(m_reportsRow);
    layout->addStretch(1);
}

bool MainContent::reportsSideBySide() const { return m_reportsRow->direction() == QBoxLayout::LeftToRight; }

void MainContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeReports(event->size().width());
}

void MainContent::arrangeReports(int width) {
    // Side by side only above 1024. At 1100, stretches 2 and 1 give the reports card two thirds
    // and the insights card one third of the row's spare width. At 1024 or less, both stretches go
    // back to 0 in a column.
    const bool side = sideBySideForWidth(width);
    m_reportsRow->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_reportsRow->setStretch(0, side ? 2 : 0);
    m_reportsRow->setStretch(1, side ? 1 : 0);
    // In a row, both cards align to the top, so the shorter one keeps its own height instead of
    // growing to match the taller. In a column the alignment is cleared.
    m_reportsRow->setAlignment(m_reports, side ? Qt::AlignTop : Qt::Alignment());
    m_reportsRow->setAlignment(m_insights, side ? Qt::AlignTop : Qt::Alignment());
}
