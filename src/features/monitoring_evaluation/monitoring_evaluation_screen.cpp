/*
 * Builds a monitoring-and-evaluation dashboard page from fixed sample content: a gradient header
 * banner, three statistic cards, a list of field reports, a project-status card with progress
 * bars, and two "Coming Soon" placeholder cards for a map and a chart. The page owns the four
 * content cards and moves them between two arrangements in _arrange, picked in resizeEvent from
 * the page's own width. The statistic grid's column count follows the top-level window's width
 * instead, so showEvent puts an event filter on that window and eventFilter invalidates the grid
 * on each of its resizes. The helpers in the anonymous namespace style the rounded white cards and
 * paint the gradients and bars.
 */
#include "features/monitoring_evaluation/monitoring_evaluation_screen.h"

#include "core/widgets/home/modern_stat_card.h"
#include "core/widgets/style/widget_style.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/ratio_grid_layout.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Palette shared by every card on the page; kIndigo is the accent for both buttons' text and icons
// and the start of the banner gradient, and kIndigoDark is its end.
const QColor kPurple(0x9C, 0x27, 0xB0);
const QColor kTeal(0x00, 0x96, 0x88);
const QColor kIndigo(0x3F, 0x51, 0xB5);
const QColor kIndigoDark(0x28, 0x35, 0x93);  // indigo, shade 800
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kOrange(0xFF, 0x98, 0x00);
const QColor kBlue(0x21, 0x96, 0xF3);
const QColor kGrey(0x9E, 0x9E, 0x9E);

// The stylesheet selector names this frame's object name, so the white background and 16px radius
// apply to the card itself and not to the QFrame children inside it, such as report rows and icon
// tiles.
void whiteCard(QFrame* frame, const QString& name) {
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 16px; }").arg(name));
    wstyle::softShadow(frame);
}

// Tints the tile with the icon's own colour at 10% opacity and pads the icon by `padding` on all
// four sides; report rows use 22px icons with 10px padding and placeholder headers use 20px with
// 8px.
QWidget* iconTile(const QString& icon, const QColor& color, int iconPx, int padding, QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("iconTile"));
    tile->setStyleSheet(QStringLiteral("QFrame#iconTile { background: %1; border-radius: 10px; }")
                            .arg(wstyle::css(wstyle::withOpacity(color, 0.1))));
    auto* l = new QHBoxLayout(tile);
    l->setContentsMargins(padding, padding, padding, padding);
    l->addWidget(wstyle::iconLabel(icon, color, iconPx, tile));
    return tile;
}

// The header banner's indigo gradient.
class GradientBanner : public QWidget {
public:
    explicit GradientBanner(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("meHeader")); }

protected:
    // Painted by hand so the gradient runs diagonally from the top-left to the bottom-right
    // corner; with no pen, the 20px rounded rectangle has no outline.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, kIndigo);
        g.setColorAt(1, kIndigoDark);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }
};

// The pale gradient panel of a placeholder card.
class PlaceholderPanel : public QWidget {
public:
    PlaceholderPanel(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
        setObjectName(QStringLiteral("placeholderPanel"));
    }

protected:
    // Same diagonal scheme as the banner, but it fades the card colour from 5% to 15% opacity and
    // uses a 12px radius.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, wstyle::withOpacity(m_color, 0.05));
        g.setColorAt(1, wstyle::withOpacity(m_color, 0.15));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    QColor m_color;
};

// A static bar filled from the left to `fraction` over a pale tint.
class StatusBar : public QWidget {
public:
    // The fixed 6px height paired with the 3px corner radius gives both ends of the track and the
    // fill fully round caps; the fraction is also stored as the dynamic property "fraction" so it
    // can be read through QObject::property.
    StatusBar(const QColor& color, double fraction, QWidget* parent) : QWidget(parent), m_color(color), m_fraction(fraction) {
        setObjectName(QStringLiteral("statusBar"));
        setFixedHeight(6);
        setProperty("fraction", fraction);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(wstyle::withOpacity(m_color, 0.15));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
        p.setBrush(m_color);
        // The fill width is clamped only at paint time, so the stored property keeps the raw
        // value; e.g. 0.75 on a 200px bar fills 150px, and anything above 1.0 fills the whole
        // track.
        p.drawRoundedRect(QRectF(0, 0, width() * std::clamp(m_fraction, 0.0, 1.0), height()), 3, 3);
    }

private:
    QColor m_color;
    double m_fraction;
};

} // namespace

// ---- ReportsListCard ----

ReportsListCard::ReportsListCard(QWidget* parent) : QFrame(parent) {
    // All content is fixed: a header with a "View All" button, then four hard-coded report rows.
    whiteCard(this, QStringLiteral("reportsListCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(wstyle::text(QStringLiteral("Recent Field Reports"), 18, QFont::Bold));
    header->addStretch(1);
    auto* viewAll = new QPushButton(ui::materialIcon(QStringLiteral("arrow_forward"), kIndigo, 18), QStringLiteral("View All"), this);
    viewAll->setObjectName(QStringLiteral("viewAllButton"));
    viewAll->setFlat(true);
    viewAll->setCursor(Qt::PointingHandCursor);
    viewAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: 600; padding: 6px 8px; }")
                               .arg(kIndigo.name()));
    header->addWidget(viewAll);  // enabled, without an action
    column->addLayout(header);

    // In each row the status colour tints both the icon tile and the status badge, so the two
    // always match.
    column->addWidget(_buildReportItem(QStringLiteral("Health Impact Assessment - Kibera"), QStringLiteral("Dr. Amina Wekesa"),
                                       QStringLiteral("2 hours ago"), QStringLiteral("Validated"), kGreen,
                                       QStringLiteral("monitor_heart")));
    column->addWidget(_buildReportItem(QStringLiteral("Education Survey - Mathare"), QStringLiteral("Peter Ochieng"),
                                       QStringLiteral("1 day ago"), QStringLiteral("Under Review"), kOrange,
                                       QStringLiteral("school")));
    column->addWidget(_buildReportItem(QStringLiteral("Water Access Study - Turkana"), QStringLiteral("Grace Lokai"),
                                       QStringLiteral("3 days ago"), QStringLiteral("Approved"), kGreen,
                                       QStringLiteral("water_drop")));
    column->addWidget(_buildReportItem(QStringLiteral("Agricultural Training - Meru"), QStringLiteral("Samuel Kirimi"),
                                       QStringLiteral("1 week ago"), QStringLiteral("Pending"), kGrey,
                                       QStringLiteral("eco")));
}

// The text column gets stretch 1, so the badge keeps its natural width at the right edge while the
// title wraps; author and age share one grey line, joined by a bullet.
QWidget* ReportsListCard::_buildReportItem(const QString& title, const QString& author, const QString& age,
                                           const QString& status, const QColor& statusColor, const QString& icon) {
    auto* row = new QFrame(this);
    row->setObjectName(QStringLiteral("reportRow"));
    row->setStyleSheet(QStringLiteral("QFrame#reportRow { background: #FAFAFA; border-radius: 12px; }"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(12, 12, 12, 12);
    l->setSpacing(12);
    l->addWidget(iconTile(icon, statusColor, 22, 10, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* heading = wstyle::text(title, 15, QFont::DemiBold);
    heading->setWordWrap(true);
    texts->addWidget(heading);
    texts->addWidget(wstyle::text(author + QStringLiteral(" • ") + age, 13, QFont::Normal, ui::Colors::black54()));
    l->addLayout(texts, 1);
    QLabel* badge = wstyle::chip(status, statusColor, wstyle::withOpacity(statusColor, 0.1), 12, row);
    badge->setObjectName(QStringLiteral("statusBadge"));
    l->addWidget(badge, 0, Qt::AlignVCenter);
    return row;
}

// ---- ProjectStatusCard ----

ProjectStatusCard::ProjectStatusCard(QWidget* parent) : QFrame(parent) {
    // The counts are display strings and each bar's fraction is passed separately, so the bar
    // length does not derive from the count.
    whiteCard(this, QStringLiteral("projectStatusCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(wstyle::text(QStringLiteral("Project Status"), 18, QFont::Bold));
    column->addWidget(_buildStatusItem(QStringLiteral("Active Projects"), QStringLiteral("12"), kGreen, 0.75));
    column->addWidget(_buildStatusItem(QStringLiteral("In Planning"), QStringLiteral("4"), kBlue, 0.25));
    column->addWidget(_buildStatusItem(QStringLiteral("Under Review"), QStringLiteral("2"), kOrange, 0.15));
    column->addWidget(_buildStatusItem(QStringLiteral("Completed"), QStringLiteral("28"), kPurple, 1.0));
}

// Stacks a line holding the label, pushed apart from the bold coloured count by a stretch, above a
// StatusBar in the same colour.
QWidget* ProjectStatusCard::_buildStatusItem(const QString& label, const QString& count, const QColor& color,
                                             double fraction) {
    auto* item = new QWidget(this);
    item->setObjectName(QStringLiteral("statusItem"));
    auto* l = new QVBoxLayout(item);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->addWidget(wstyle::text(label, 14));
    line->addStretch(1);
    line->addWidget(wstyle::text(count, 14, QFont::Bold, color));
    l->addLayout(line);
    l->addWidget(new StatusBar(color, fraction, item));
    return item;
}

// ---- placeholder cards ----

PlaceholderChartCard::PlaceholderChartCard(const QString& title, const QString& icon, const QString& heading,
                                           const QColor& color, QWidget* parent)
    : QFrame(parent) {
    // The fixed 300px height and the panel's stretch of 1 give the panel all the height the header
    // leaves; the stretches above and below its contents centre the large icon and the texts
    // vertically.
    whiteCard(this, QStringLiteral("placeholderCard"));
    setFixedHeight(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(iconTile(icon, color, 20, 8, this));
    header->addWidget(wstyle::text(title, 18, QFont::Bold), 1);
    column->addLayout(header);

    auto* panel = new PlaceholderPanel(color, this);
    auto* centre = new QVBoxLayout(panel);
    centre->setSpacing(8);
    centre->addStretch(1);
    centre->addWidget(wstyle::iconLabel(icon, color, 64, panel), 0, Qt::AlignHCenter);
    QLabel* headingLabel = wstyle::text(heading, 16, QFont::DemiBold, color);
    headingLabel->setAlignment(Qt::AlignCenter);
    centre->addWidget(headingLabel);
    QLabel* soon = wstyle::text(QStringLiteral("Coming Soon"), 13, QFont::Normal, ui::Colors::grey());
    soon->setAlignment(Qt::AlignCenter);
    centre->addWidget(soon);
    centre->addStretch(1);
    column->addWidget(panel, 1);
}

// MapCard and ChartCard differ only in their constructor arguments and their "cardKind" property,
// which is the one way to tell the two apart from outside.
MapCard::MapCard(QWidget* parent)
    : PlaceholderChartCard(QStringLiteral("Project Locations"), QStringLiteral("map"), QStringLiteral("Interactive Map"),
                           kTeal, parent) {
    setProperty("cardKind", QStringLiteral("map"));
}

ChartCard::ChartCard(QWidget* parent)
    : PlaceholderChartCard(QStringLiteral("Reports by Category"), QStringLiteral("bar_chart"),
                           QStringLiteral("Analytics Dashboard"), kIndigo, parent) {
    setProperty("cardKind", QStringLiteral("chart"));
}

// ---- the page ----

MonitoringAndEvaluationScreen::MonitoringAndEvaluationScreen(QWidget* parent) : QWidget(parent) {
    // Top to bottom the column holds the banner, the statistics, the reports grid and the
    // map/chart row; where each of the four cards sits is left to _arrange.
    setObjectName(QStringLiteral("monitoringAndEvaluationScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addSpacing(32);

    m_stats = new QWidget(this);
    m_stats->setObjectName(QStringLiteral("meStats"));
    m_statsGrid = new ui::RatioGridLayout(
        [this](int) { return statColumnsForWindowWidth(window()->width()); }, 2.2, 24, m_stats);
    m_statsGrid->setContentsMargins(0, 0, 0, 0);
    m_statsGrid->addWidget(new ModernStatCard(QStringLiteral("Reports Submitted"), QStringLiteral("214"),
                                              QStringLiteral("+12%"), true, QStringLiteral("description"), kPurple));
    m_statsGrid->addWidget(new ModernStatCard(QStringLiteral("Projects Tracked"), QStringLiteral("18"), QStringLiteral("+2"),
                                              true, QStringLiteral("checklist"), kTeal));
    m_statsGrid->addWidget(new ModernStatCard(QStringLiteral("Data Points"), QStringLiteral("1.2M"), QStringLiteral("+8%"),
                                              true, QStringLiteral("storage"), kIndigo));
    column->addWidget(m_stats);
    column->addSpacing(32);

    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("meReportsBlock"));
    m_block = new QGridLayout(block);
    m_block->setContentsMargins(0, 0, 0, 0);
    m_block->setSpacing(24);
    column->addWidget(block);
    column->addSpacing(24);

    m_lastRowWidget = new QWidget(this);
    m_lastRowWidget->setObjectName(QStringLiteral("meMapBlock"));
    m_lastRow = new QHBoxLayout(m_lastRowWidget);
    m_lastRow->setContentsMargins(0, 0, 0, 0);
    m_lastRow->setSpacing(24);
    column->addWidget(m_lastRowWidget);
    column->addStretch(1);

    // The cards start as children of the block; _arrange later reparents map and chart, because
    // adding a widget to a layout moves it into that layout's widget.
    m_reports = new ReportsListCard(block);
    m_status = new ProjectStatusCard(block);
    m_map = new MapCard(block);
    m_chart = new ChartCard(block);
    // Widths come from the arrangement alone (2:1 or equal halves).
    for (QWidget* w : {static_cast<QWidget*>(m_reports), static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_map),
                       static_cast<QWidget*>(m_chart)}) {
        // Only the horizontal policy changes; the vertical policy each card set itself is kept.
        QSizePolicy policy = w->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        w->setSizePolicy(policy);
    }
    // m_arranged is still false here, so this call always places the cards in the narrow layout;
    // the first resize above 1024 then switches to wide.
    _arrange(false);
}

// The test is strictly greater than 600, so a 600px window gets one column and 601px gets three;
// there is no two-column step.
int MonitoringAndEvaluationScreen::statColumnsForWindowWidth(int windowWidth) { return windowWidth > 600 ? 3 : 1; }

// window() is the page itself while it has no parent, so this then uses the page's own width.
int MonitoringAndEvaluationScreen::statColumns() const { return statColumnsForWindowWidth(window()->width()); }

QWidget* MonitoringAndEvaluationScreen::_buildHeader() {
    auto* banner = new GradientBanner(this);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(16);

    auto* tile = new QFrame(banner);
    tile->setObjectName(QStringLiteral("headerTile"));
    tile->setStyleSheet(QStringLiteral("QFrame#headerTile { background: rgba(255, 255, 255, 51); border-radius: 12px; }"));
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(12, 12, 12, 12);
    tileLayout->addWidget(wstyle::iconLabel(QStringLiteral("show_chart"), Qt::white, 32, tile));
    row->addWidget(tile);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* title = wstyle::text(QStringLiteral("Monitoring & Evaluation"), 26, QFont::Bold, Qt::white);
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel* subtitle = wstyle::text(QStringLiteral("Track project progress and impact metrics across all operations"), 15,
                                    QFont::Normal, QColor(255, 255, 255, 230));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);

    auto* newReport = new QPushButton(ui::materialIcon(QStringLiteral("add"), kIndigo, 20), QStringLiteral("New Report"), banner);
    newReport->setObjectName(QStringLiteral("newReportButton"));
    newReport->setCursor(Qt::PointingHandCursor);
    newReport->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: none; border-radius: 12px;"
                                            " padding: 12px 20px; font-weight: 600; }")
                                 .arg(kIndigo.name()));
    row->addWidget(newReport);  // enabled, without an action
    return banner;
}

// Returns early unless this is the first call or the mode has changed, so repeated resizes within
// one mode do not rebuild the layouts.
void MonitoringAndEvaluationScreen::_arrange(bool wide) {
    if (m_arranged && wide == m_wide) return;
    m_arranged = true;
    m_wide = wide;
    for (QWidget* w : {static_cast<QWidget*>(m_reports), static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_map),
                       static_cast<QWidget*>(m_chart)}) {
        // Each card is removed from both layouts because it may sit in either; a removeWidget call
        // for a widget not in that layout does nothing.
        m_block->removeWidget(w);
        m_lastRow->removeWidget(w);
    }
    for (int c = 0; c < 2; ++c) m_block->setColumnStretch(c, 0);
    if (wide) {
        // Wide mode: with both horizontal policies set to Ignored, the 2:1 stretch divides the
        // width roughly in thirds, e.g. 1200px less the 24px gap gives reports about 784px and
        // status about 392px, while map and chart split the separate row equally.
        m_block->addWidget(m_reports, 0, 0, Qt::AlignTop);
        m_block->addWidget(m_status, 0, 1, Qt::AlignTop);
        m_block->setColumnStretch(0, 2);
        m_block->setColumnStretch(1, 1);
        m_lastRow->addWidget(m_map, 1, Qt::AlignTop);
        m_lastRow->addWidget(m_chart, 1, Qt::AlignTop);
        m_lastRowWidget->show();
    } else {
        // Narrow mode: reports and status each span both columns in rows 0 and 1, and map and
        // chart share row 2 in equal halves, which leaves the last-row widget empty, so it is
        // hidden.
        m_block->addWidget(m_reports, 0, 0, 1, 2);
        m_block->addWidget(m_status, 1, 0, 1, 2);
        m_block->addWidget(m_map, 2, 0);
        m_block->addWidget(m_chart, 2, 1);
        m_block->setColumnStretch(0, 1);
        m_block->setColumnStretch(1, 1);
        m_lastRowWidget->hide();  // the 24 gap above it stays
    }
}

void MonitoringAndEvaluationScreen::resizeEvent(QResizeEvent* event) {
    // The arrangement threshold uses the page's own width, unlike the statistic grid, which
    // follows the window's.
    QWidget::resizeEvent(event);
    _arrange(width() > 1024);
}

void MonitoringAndEvaluationScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The statistic grid follows the window's width.
    QWidget* top = window();
    // The window can change when the page is reparented, so the filter moves from the old window
    // to the new one; if the page is itself the window, it is recorded but no filter is installed.
    if (top != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top != this) top->installEventFilter(this);
    }
    // Invalidated on each show so the column count is recomputed from the window width at that
    // moment.
    m_statsGrid->invalidate();
}

bool MonitoringAndEvaluationScreen::eventFilter(QObject* watched, QEvent* event) {
    // Invalidating the grid and updating the statistics widget's geometry makes the layout ask its
    // column lambda again after the window resizes.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        m_statsGrid->invalidate();
        m_stats->updateGeometry();
    }
    // Forwarding to the base class leaves the event unconsumed, so the window still handles its
    // own resize.
    return QWidget::eventFilter(watched, event);
}
