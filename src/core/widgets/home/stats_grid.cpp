/*
 * Builds the home page's four statistic cards in a ratio grid and fills two of them from the
 * backend. The constructor creates the cards, adds them to the grid and starts _loadStats
 * detached; when dashboard stats arrive, the first card gets its value and change, the second its
 * value, and statsLoaded fires. Tapping the "Active Projects" card starts a coroutine that queries
 * public projects whose status is active or planning, newest first, and builds a dialog with one
 * tappable row per project. A row tap closes the dialog and pushes that project's details screen.
 * Each coroutine holds a QPointer to the grid and stops if the grid was destroyed while it waited.
 */
#include "core/widgets/home/stats_grid.h"

#include "core/api/supabase_manager.h"
#include "core/widgets/home/modern_stat_card.h"
#include "core/widgets/projects/project_form_kit.h"
#include "core/widgets/screen_directory.h"
#include "core/widgets/style/widget_style.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/ratio_grid_layout.h"
#include "platform/ui/tap_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

StatsGrid::StatsGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statsGrid"));
    // The layout gets columnsForWidth itself, so the width breakpoints live in one static function
    // that tests can also call directly.
    m_grid = new ui::RatioGridLayout(&StatsGrid::columnsForWidth, 2.2, 24, this);

    // The outer lambda copies the text into the handler it returns, so each card shows its own
    // message bar on this widget when clicked.
    auto message = [this](const QString& text) { return [this, text] { ui::showMessageBar(this, text, {}, 4000); }; };
    // Order matters: _loadStats writes to m_cards[0] and m_cards[1] by index, so the donor card
    // must stay first and Active Projects second. The donor card starts with "..." and the change
    // from the default stats_; the last two cards keep their fixed values because nothing here
    // updates them.
    m_cards = {
        new ModernStatCard(QStringLiteral("New Donors (Month)"), QStringLiteral("..."), stats_.donorChangePercentage, true,
                           QStringLiteral("volunteer_activism"), ui::Colors::blue(),
                           message(QStringLiteral("Navigating to donors..."))),
        new ModernStatCard(QStringLiteral("Active Projects"), QStringLiteral("..."), QStringLiteral("+5%"), true,
                           QStringLiteral("show_chart"), ui::Colors::green(),
                           [this] { base::startDetached(_showActiveProjectsDialog()); }),
        new ModernStatCard(QStringLiteral("Inventory Alerts"), QStringLiteral("3"), QStringLiteral("-2"), false,
                           QStringLiteral("inventory_2"), ui::Colors::red(),
                           message(QStringLiteral("Inventory alerts coming soon"))),
        new ModernStatCard(QStringLiteral("Team Members"), QStringLiteral("125"), QStringLiteral("+8%"), true,
                           QStringLiteral("groups"), ui::Colors::orange(),
                           message(QStringLiteral("Team management coming soon"))),
    };
    // Cards go into the grid in list order, so grid position matches the index into m_cards.
    for (ModernStatCard* card : m_cards) m_grid->addWidget(card);
    // Loading starts at construction without blocking it; isLoading_ stays true and the first two
    // cards keep their placeholders until the coroutine resumes.
    base::startDetached(_loadStats());
}

// Worked values: 1280 gives 4, 1024 gives 4, 1023 gives 2, 600 gives 2, 599 gives 1.
int StatsGrid::columnsForWidth(int width) {
    if (width >= 1024) return 4;
    if (width >= 600) return 2;
    return 1;
}

int StatsGrid::columns() const { return m_grid->columnsFor(width()); }

QCoro::Task<void> StatsGrid::_loadStats() {
    // Taken before the await so the check after it returns early if the grid was deleted while the
    // request was pending, instead of writing to freed members and cards.
    QPointer<StatsGrid> self(this);
    const DashboardStats stats = co_await projectService.getDashboardStats();
    if (!self) co_return;
    stats_ = stats;
    // If getDashboardStats throws, these lines never run, so isLoading_ stays true and statsLoaded
    // is not emitted.
    isLoading_ = false;
    m_cards[0]->setValue(QString::number(stats_.newDonorsMonth));
    m_cards[0]->setChange(stats_.donorChangePercentage);
    m_cards[1]->setValue(QString::number(stats_.activeProjects));
    emit statsLoaded();
}

QCoro::Task<void> StatsGrid::_showActiveProjectsDialog() {
    // Guards the dialog building below, which uses window() and _buildProjectListItem on this grid
    // after the query's await.
    QPointer<StatsGrid> self(this);
    QList<ProjectModel> projects;
    try {
        base::consolePrint(QStringLiteral("🔍 Fetching active projects..."));
        // The two status conditions are joined by or_, while the is_public filter applies on top,
        // so a row must be public and either active or planning.
        const QList<supa::Cond> statuses{
            supa::Cond::eq(QStringLiteral("project_status"), supa::Value(QStringLiteral("active"))),
            supa::Cond::eq(QStringLiteral("project_status"), supa::Value(QStringLiteral("planning")))};
        const supa::Query query = SupabaseManager::instance()
                                      .client()
                                      .from(QStringLiteral("projects"))
                                      .select(QStringLiteral("*"))
                                      .or_(statuses)
                                      .eq(QStringLiteral("is_public"), true)
                                      .order(QStringLiteral("created_at"), supa::Desc);
        // Anything thrown by the query or while turning a row into a ProjectModel lands in the
        // catch below; one bad row aborts the whole list.
        const auto response = co_await query.execute();
        for (const QJsonValue& row : response.rows()) projects.append(ProjectModel::fromJson(row.toObject()));
        base::consolePrint(QStringLiteral("🔍 Active projects found: ") + QString::number(projects.size()));
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error loading active projects: ") + base::errorText(e));
        // On error no dialog opens at all; the failure only appears as a console line.
        co_return;
    }
    if (!self) co_return;

    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("activeProjectsDialog"));
    dialog->setWindowTitle(QStringLiteral("Active Projects"));
    dialog->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    dialog->resize(560, 640);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);

    auto* titleRow = new QHBoxLayout;
    auto* iconBox = new QFrame(dialog);
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                               .arg(wstyle::css(wstyle::withOpacity(ui::Colors::green(), 0.1))));
    auto* iconLayout = new QHBoxLayout(iconBox);
    iconLayout->setContentsMargins(8, 8, 8, 8);
    iconLayout->addWidget(wstyle::iconLabel(QStringLiteral("show_chart"), ui::Colors::green(), 22));
    titleRow->addWidget(iconBox);
    // The count comes from the parsed list, e.g. three rows gives "Active Projects (3)".
    auto* title = wstyle::text(QStringLiteral("Active Projects (%1)").arg(projects.size()), 20, QFont::Bold);
    title->setObjectName(QStringLiteral("dialogTitle"));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);
    layout->addSpacing(12);

    auto* content = new QWidget(dialog);
    // The fixed height keeps the dialog the same size for the empty state and the list; a long
    // list scrolls inside this area instead of growing the dialog.
    content->setFixedHeight(500);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // With no rows, the stretches above and below center the placeholder icon and texts
    // vertically.
    if (projects.isEmpty()) {
        contentLayout->addStretch(1);
        auto* icon = wstyle::iconLabel(QStringLiteral("inbox"), QColor(0xBD, 0xBD, 0xBD), 64);
        contentLayout->addWidget(icon, 0, Qt::AlignHCenter);
        auto* empty = wstyle::text(QStringLiteral("No active projects yet"), 16, QFont::DemiBold, QColor(0x61, 0x61, 0x61));
        contentLayout->addWidget(empty, 0, Qt::AlignHCenter);
        auto* hint = wstyle::text(QStringLiteral("Create your first project to get started!"), 13, QFont::Normal,
                                  QColor(0x9E, 0x9E, 0x9E));
        contentLayout->addWidget(hint, 0, Qt::AlignHCenter);
        contentLayout->addStretch(1);
    } else {
        auto* scroll = new QScrollArea(content);
        // Resizable so the list widget follows the scroll area's width and rows do not scroll
        // sideways.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget(scroll);
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(12);
        // Each row receives the dialog so its tap handler can close it before navigating.
        for (const ProjectModel& project : projects) listLayout->addWidget(_buildProjectListItem(project, dialog));
        // The trailing stretch keeps a short list packed at the top rather than spread over the
        // fixed height.
        listLayout->addStretch(1);
        scroll->setWidget(list);
        contentLayout->addWidget(scroll);
    }
    layout->addWidget(content);

    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, dialog, [dialog] { ui::closeDialog(dialog); });
    layout->addWidget(close, 0, Qt::AlignRight);

    // The task from showDialog is held and awaited only after the signal, so
    // activeProjectsDialogShown fires with the dialog before the coroutine suspends on it.
    auto shown = ui::showDialog(dialog);
    emit activeProjectsDialogShown(dialog);
    co_await std::move(shown);
}

QWidget* StatsGrid::_buildProjectListItem(const ProjectModel& project, QDialog* dialog) {
    // Created without a parent; adding it to the caller's list layout gives it one.
    auto* row = new ui::TapFrame;
    row->setObjectName(QStringLiteral("projectRow"));
    row->setStyleSheet(QStringLiteral("QFrame#projectRow { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* iconBox = new QFrame(row);
    iconBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; border: none;")
                               .arg(wstyle::css(wstyle::withOpacity(ui::Colors::blue(), 0.1))));
    auto* iconLayout = new QHBoxLayout(iconBox);
    iconLayout->setContentsMargins(10, 10, 10, 10);
    iconLayout->addWidget(wstyle::iconLabel(QStringLiteral("account_tree"), ui::Colors::blue(), 22));
    layout->addWidget(iconBox, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    auto* name = wstyle::text(project.projectName, 15, QFont::DemiBold);
    name->setObjectName(QStringLiteral("projectName"));
    // A minimum width of 1 lets the name shrink below its text width so a long name cannot widen
    // the row; the tooltip still carries the full name.
    name->setMinimumWidth(1);
    name->setToolTip(ui::plainToolTip(project.projectName));
    column->addWidget(name);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(wstyle::chip(project.projectCategory, ui::Colors::blue(), wstyle::withOpacity(ui::Colors::blue(), 0.1)));
    const QColor statusColor = projectkit::statusColor(project.projectStatus);
    auto* status = wstyle::chip(project.projectStatus.toUpper(), statusColor, wstyle::withOpacity(statusColor, 0.1));
    status->setObjectName(QStringLiteral("statusChip"));
    chips->addWidget(status);
    chips->addStretch(1);
    column->addLayout(chips);

    auto* funding = new QHBoxLayout;
    auto* bar = new QProgressBar(row);
    bar->setObjectName(QStringLiteral("fundingBar"));
    // The range of 1000 gives tenths of a percent: fundingPercentage 37.46 becomes round(374.6) =
    // 375. The label below rounds on its own, so the same project shows "37%".
    bar->setRange(0, 1000);
    bar->setValue(int(std::round(project.fundingPercentage() * 10)));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 3px; }"
                                      "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                           .arg(ui::Colors::green().name()));
    funding->addWidget(bar, 1);
    auto* percent = wstyle::text(QString::number(qint64(std::round(project.fundingPercentage()))) + QStringLiteral("%"), 12,
                                 QFont::DemiBold, ui::Colors::green());
    percent->setObjectName(QStringLiteral("fundingPercent"));
    funding->addWidget(percent);
    column->addLayout(funding);
    layout->addLayout(column, 1);
    layout->addWidget(wstyle::iconLabel(QStringLiteral("arrow_forward_ios"), QColor(0x9E, 0x9E, 0x9E), 16));

    // The handler keeps a copy of the project and a QPointer, and uses the row as context so the
    // connection ends with the row. It always closes the dialog, then navigates only if the grid
    // still exists and a navigator is found for it.
    QPointer<StatsGrid> self(this);
    connect(row, &ui::TapFrame::tapped, row, [self, dialog, project] {
        ui::closeDialog(dialog);
        if (!self) return;
        if (auto* nav = ui::Navigator::of(self)) nav->push(ScreenDirectory::instance().projectDetails(project));
    });
    return row;
}
