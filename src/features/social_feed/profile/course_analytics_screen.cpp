/*
 * Shows one course's analytics: an app bar with refresh and a period menu above a three-page stack
 * of spinner, empty state and scrollable report. _loadAnalytics sets isLoading_, awaits the
 * monetization service for the course and stores the result in analytics_. _redraw then picks the
 * page from those two fields and rebuilds the report from analytics_ every time. The first load is
 * queued from the constructor, and refresh, pull-to-refresh and choosing a period each start
 * another. The report is a column of cards: header, four stat tiles, completion, engagement bars
 * computed by engagementBars, and the revenue split.
 */
#include "features/social_feed/profile/course_analytics_screen.h"

#include "features/monetization/earnings_style.h"
#include "features/monetization/monetization_dashboard.h"
#include "features/social_feed/profile/compact_count.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/base/number_text.h"
#include "platform/ui/colors.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/network_image.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_layout.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/pull_to_refresh.h"

#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using base::consolePrint;
using namespace earnings;

namespace {

const QColor kOrange = ui::Colors::orange();
const QColor kPurple(0x9C, 0x27, 0xB0);
constexpr int kMaxContentWidth = 900;

// Each pair is a menu label and the value kept in selectedPeriod_ and shown in the header line.
const QList<QPair<QString, QString>>& periods() {
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("Last 7 days"), QStringLiteral("7 days")},
        {QStringLiteral("Last 30 days"), QStringLiteral("30 days")},
        {QStringLiteral("Last 90 days"), QStringLiteral("90 days")},
        {QStringLiteral("All time"), QStringLiteral("All time")},
    };
    return list;
}

// NaN and infinities become 0, so a division by zero cannot reach a bar or a label.
double finiteOr0(double value) { return std::isfinite(value) ? value : 0.0; }
// Clamps to the bar range: 1.3 becomes 1, -0.2 becomes 0, and NaN becomes 0.
double unit(double value) { return std::clamp(finiteOr0(value), 0.0, 1.0); }

QProgressBar* bar(double fraction, const QColor& colour, int height = 8) {
    QProgressBar* progress = ui::roundedProgressBar(fraction, colour, height);
    progress->setObjectName(QStringLiteral("analyticsBar"));
    // The property holds the clamped fraction, not the raw value passed in.
    progress->setProperty("fraction", unit(fraction));
    return progress;
}

QColor completionColour(double rate) {
    // Rates are percentages: 70 and above is green, 50 up to 70 is orange, and below 50 is red.
    if (rate >= 70) return kGreen;
    if (rate >= 50) return kOrange;
    return kRed;
}

QString completionMessage(double rate) {
    // These thresholds are strict: a rate of exactly 70 gets the second message, and exactly 50
    // gets the third.
    if (rate > 70) return QStringLiteral("🎉 Excellent! Students love your content");
    if (rate > 50) return QStringLiteral("👍 Good engagement, keep improving");
    return QStringLiteral("💡 Consider adding more engaging content");
}

} // namespace

CourseAnalyticsScreen::CourseAnalyticsScreen(CourseModel course_, QWidget* parent)
    : QWidget(parent), course(std::move(course_)) {
    QVBoxLayout* root = ui::plainPage(this, QStringLiteral("courseAnalyticsScreen"), QColor(0xF5, 0xF5, 0xF5));
    auto* appBar = new ui::PageAppBar(QStringLiteral("Course Analytics"), this);
    appBar->showBackButton();
    QToolButton* refresh = appBar->addIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("refreshButton"));
    // Each click starts its own load; nothing cancels one already running.
    connect(refresh, &QToolButton::clicked, this, [this] { base::startDetached(_loadAnalytics()); });

    m_period = new QToolButton(appBar);
    m_period->setObjectName(QStringLiteral("periodButton"));
    m_period->setIcon(ui::materialIcon(QStringLiteral("calendar_today"), QColor(0, 0, 0, 222), 22));
    m_period->setIconSize(QSize(22, 22));
    m_period->setToolTip(QStringLiteral("Period"));
    m_period->setAccessibleName(QStringLiteral("Period"));
    m_period->setAutoRaise(true);
    m_period->setCursor(Qt::PointingHandCursor);
    // The menu opens on the first click, and the style sheet hides the drop-down arrow the tool
    // button would otherwise draw.
    m_period->setPopupMode(QToolButton::InstantPopup);
    m_period->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(m_period);
    menu->setObjectName(QStringLiteral("periodMenu"));
    // The action group makes the period checks mutually exclusive.
    auto* group = new QActionGroup(menu);
    for (const auto& [label, value] : periods()) {
        QAction* action = menu->addAction(label);
        action->setCheckable(true);
        // Only the action whose value equals the initial selectedPeriod_ starts checked.
        action->setChecked(value == selectedPeriod_);
        action->setData(value);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { choosePeriod(value); });
    }
    m_period->setMenu(menu);
    appBar->addAction(m_period);
    root->addWidget(appBar);

    // Stack pages by index: 0 is the spinner, 1 the empty state, and 2 the scrollable report;
    // _redraw switches between them.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(ui::centeredProgress());

    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("noAnalytics"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel;
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setPixmap(ui::materialIcon(QStringLiteral("analytics"), QColor(0xBD, 0xBD, 0xBD), 80).pixmap(80, 80));
    emptyLayout->addWidget(emptyIcon);
    QLabel* emptyTitle = text(QStringLiteral("No Analytics Yet"), 20, QFont::Bold, QColor(0x61, 0x61, 0x61));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    QLabel* emptyLine = text(QStringLiteral("Analytics will appear once your course gets views"), 14, QFont::Normal, kGrey);
    emptyLine->setAlignment(Qt::AlignCenter);
    emptyLine->setWordWrap(true);
    emptyLayout->addWidget(emptyLine);
    emptyLayout->addStretch(1);
    m_stack->addWidget(empty);

    m_scroll = new ui::PullToRefresh;
    m_scroll->setObjectName(QStringLiteral("analyticsScroll"));
    // Unlike the refresh button, which starts the load detached, this returns the task itself to
    // the pull-to-refresh control.
    m_scroll->setOnRefresh([this]() -> QCoro::Task<void> { return _loadAnalytics(); });
    m_body = new QWidget;
    ui::centredColumn(m_scroll, QStringLiteral("analyticsPage"), m_body, kMaxContentWidth, QMargins(0, 0, 0, 24));
    m_stack->addWidget(m_scroll);
    root->addWidget(m_stack, 1);

    _redraw();
    // Queued with a zero delay, so the first load begins from the event loop after the constructor
    // has returned.
    QTimer::singleShot(0, this, [this] { base::startDetached(_loadAnalytics()); });
}

CourseAnalyticsScreen::~CourseAnalyticsScreen() = default;

CourseAnalyticsScreen::Bars CourseAnalyticsScreen::engagementBars(const CourseAnalytics& a, qint64 topicsCount) {
    Bars bars;
    if (a.totalViews >= 1) {
        bars.averageMinutes = finiteOr0(double(a.totalWatchTimeMinutes) / double(a.totalViews));
        // Ten minutes per lesson fill the bar; a course without lessons leaves it empty.
        if (topicsCount > 0) bars.viewDuration = unit(bars.averageMinutes / double(topicsCount) * 10.0 / 100.0);
    }
    // The rate is a percentage, so 85 gives a bar of 0.85.
    bars.completion = unit(a.avgCompletionRate / 100.0);
    // Unique viewers as a percentage of views, with views floored at 1. 150 of 200 gives 75%; 3
    // unique viewers and 0 views give 300%, whose bar clamps to 1.
    bars.retention = finiteOr0(double(a.uniqueViewers) / double(std::max<qint64>(a.totalViews, 1)) * 100.0);
    bars.retentionBar = unit(bars.retention / 100.0);
    return bars;
}

QCoro::Task<void> CourseAnalyticsScreen::_loadAnalytics() {
    // The screen may be deleted while the request is awaited, so self is checked before any member
    // is touched afterwards.
    QPointer<CourseAnalyticsScreen> self(this);
    isLoading_ = true;
    _redraw();
    try {
        // The request runs on a local copy of service, so the awaited call does not reach through
        // the member.
        const MonetizationService data = service;
        const std::optional<CourseAnalytics> answer = co_await data.getCourseAnalytics(course.id);
        // A missing answer clears analytics_, which sends _redraw to the empty page.
        if (self) analytics_ = answer;
    } catch (const std::exception& e) {
        // On failure analytics_ keeps its earlier value, so a failed reload still shows the
        // previous report.
        consolePrint(QStringLiteral("Error loading analytics: ") + base::errorText(e));
    }
    if (!self) co_return;
    isLoading_ = false;
    _redraw();
}

void CourseAnalyticsScreen::choosePeriod(const QString& period) {
    selectedPeriod_ = period;
    // Syncs the checks by stored value, which also covers calls that did not come from the menu.
    for (QAction* action : m_period->menu()->actions()) action->setChecked(action->data().toString() == period);
    base::startDetached(_loadAnalytics());
}

void CourseAnalyticsScreen::_redraw() {
    auto* layout = static_cast<QVBoxLayout*>(m_body->layout());
    // The report is rebuilt from scratch on every redraw, so no old cards remain.
    ui::clearLayout(layout);
    if (isLoading_) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!analytics_) {
        m_stack->setCurrentIndex(1);
        return;
    }
    layout->addWidget(_buildContent());
    m_stack->setCurrentIndex(2);
}

QWidget* CourseAnalyticsScreen::_buildContent() {
    const CourseAnalytics& a = *analytics_;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("analyticsContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildHeader());

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(16, 20, 16, 0);
    inner->setSpacing(0);
    inner->addWidget(heading(QStringLiteral("Overview")));
    inner->addSpacing(12);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    grid->addWidget(_buildStatCard(QStringLiteral("Views"), compactCount(a.totalViews),
                                   QString::number(a.uniqueViewers) + QStringLiteral(" unique"), QStringLiteral("visibility"),
                                   kBlue),
                    0, 0);
    grid->addWidget(_buildStatCard(QStringLiteral("Enrollments"), compactCount(a.totalEnrollments),
                                   QStringLiteral("Total students"), QStringLiteral("people"), kGreen),
                    0, 1);
    // Minutes are shown as hours with one decimal: 90 gives "1.5h".
    grid->addWidget(_buildStatCard(QStringLiteral("Watch Time"),
                                   base::fixedText(double(a.totalWatchTimeMinutes) / 60.0, 1) + QStringLiteral("h"),
                                   QString::number(a.totalWatchTimeMinutes) + QStringLiteral(" min total"),
                                   QStringLiteral("access_time"), kOrange),
                    1, 0);
    grid->addWidget(_buildStatCard(QStringLiteral("Revenue"), MonetizationDashboard::_formatCurrency(a.revenueGenerated),
                                   QStringLiteral("Your earnings (70%)"), QStringLiteral("attach_money"), kPurple),
                    1, 1);
    // Equal stretch gives the two stat columns the same width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    inner->addLayout(grid);
    inner->addSpacing(20);
    inner->addWidget(_buildCompletionCard());
    inner->addSpacing(24);
    inner->addWidget(heading(QStringLiteral("Student Engagement")));
    inner->addSpacing(12);
    inner->addWidget(_buildEngagementCard());
    inner->addSpacing(24);
    inner->addWidget(heading(QStringLiteral("Revenue Breakdown")));
    inner->addSpacing(12);
    inner->addWidget(_buildRevenueCard());
    layout->addLayout(inner);
    layout->addStretch(1);
    return content;
}

QWidget* CourseAnalyticsScreen::_buildHeader() {
    QFrame* band = card(QColor(0xE3, 0xF2, 0xFD), Qt::transparent, 0, 0);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto* image = new ui::NetworkImage;
    image->setObjectName(QStringLiteral("courseImage"));
    image->setFixedSize(80, 60);
    image->setFit(ui::NetworkImage::Fit::cover);
    image->setCornerRadius(8);
    image->setFallbackIcon(QStringLiteral("image"), QColor(0x9E, 0x9E, 0x9E), QColor(0xE0, 0xE0, 0xE0), 28);
    image->setUrl(course.imageUrl);
    row->addWidget(image, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new ui::ElidedLabel(course.title, 2);
    title->setObjectName(QStringLiteral("courseTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(17);
    font.setBold(true);
    title->setFont(font);
    texts->addWidget(title);
    // Reads, for example, "4 lessons • 30 days".
    QLabel* line = text(QString::number(course.topicsCount) + QStringLiteral(" lessons • ") + selectedPeriod_, 13,
                        QFont::Normal, kGrey);
    line->setObjectName(QStringLiteral("courseLine"));
    texts->addWidget(line);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return band;
}

QWidget* CourseAnalyticsScreen::_buildStatCard(const QString& label, const QString& value, const QString& caption,
                                               const QString& icon, const QColor& colour) {
    QFrame* frame = card(Qt::white, QColor(0xE0, 0xE0, 0xE0), 1);
    frame->setProperty("stat", label);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    layout->addWidget(iconSquare(icon, colour, 40, 22));
    QLabel* valueLabel = text(value, 22, QFont::Bold);
    valueLabel->setObjectName(QStringLiteral("statValue"));
    layout->addWidget(valueLabel);
    layout->addWidget(text(label, 14, QFont::Medium, QColor(0x42, 0x42, 0x42)));
    QLabel* captionLabel = text(caption, 12, QFont::Normal, kGrey);
    captionLabel->setObjectName(QStringLiteral("statCaption"));
    layout->addWidget(captionLabel);
    return frame;
}

QWidget* CourseAnalyticsScreen::_buildCompletionCard() {
    const double rate = analytics_->avgCompletionRate;
    const QColor colour = completionColour(rate);
    QFrame* frame = card(Qt::white, QColor(0xE0, 0xE0, 0xE0), 1);
    frame->setProperty("completion", true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->addWidget(text(QStringLiteral("Completion Rate"), 16, QFont::DemiBold), 1);
    // One decimal place: a rate of 85 reads "85.0%".
    QLabel* pill = text(base::fixedText(rate, 1) + QStringLiteral("%"), 14, QFont::Bold, colour);
    pill->setObjectName(QStringLiteral("completionPill"));
    pill->setProperty("colour", colour);
    // The pill's background is its text colour at 15% opacity.
    pill->setStyleSheet(QStringLiteral("QLabel#completionPill { background: %1; border-radius: 12px; padding: 4px 12px; }")
                            .arg(rgba(colour, 0.15)));
    top->addWidget(pill);
    layout->addLayout(top);
    // bar clamps the fraction, so a rate above 100 fills the bar completely.
    layout->addWidget(bar(rate / 100.0, colour, 10));
    QLabel* message = text(completionMessage(rate), 13, QFont::Normal, QColor(0x61, 0x61, 0x61));
    message->setObjectName(QStringLiteral("completionMessage"));
    QFont italic = message->font();
    italic.setItalic(true);
    message->setFont(italic);
    message->setWordWrap(true);
    layout->addWidget(message);
    return frame;
}

QWidget* CourseAnalyticsScreen::_buildEngagementCard() {
    const CourseAnalytics& a = *analytics_;
    const Bars bars = engagementBars(a, course.topicsCount);
    QFrame* frame = card(Qt::white, QColor(0xE0, 0xE0, 0xE0), 1);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    // Each row is a label and value above a bar, all in the row's colour; the lambda appends
    // straight to the card's layout.
    auto addRow = [&](const QString& label, const QString& value, double fraction, const QColor& colour) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("engagementRow"));
        row->setProperty("label", label);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* line = new QHBoxLayout;
        line->addWidget(text(label, 14, QFont::Normal, QColor(0x42, 0x42, 0x42)), 1);
        QLabel* valueLabel = text(value, 14, QFont::Bold, colour);
        valueLabel->setObjectName(QStringLiteral("engagementValue"));
        line->addWidget(valueLabel);
        rowLayout->addLayout(line);
        rowLayout->addWidget(bar(fraction, colour));
        layout->addWidget(row);
    };
    addRow(QStringLiteral("Average View Duration"), base::fixedText(bars.averageMinutes, 1) + QStringLiteral(" min"),
           bars.viewDuration, kBlue);
    addRow(QStringLiteral("Completion Rate"), base::fixedText(a.avgCompletionRate, 1) + QStringLiteral("%"), bars.completion,
           kGreen);
    addRow(QStringLiteral("Viewer Retention"), base::fixedText(bars.retention, 1) + QStringLiteral("%"), bars.retentionBar,
           kOrange);
    return frame;
}

QWidget* CourseAnalyticsScreen::_buildRevenueCard() {
    const CourseAnalytics& a = *analytics_;
    QFrame* frame = card(kPurple, Qt::transparent, 0, 16);
    frame->setProperty("revenue", true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    layout->addWidget(text(QStringLiteral("Total Revenue"), 14, QFont::Normal, QColor(255, 255, 255, 220)));
    QLabel* total = text(MonetizationDashboard::_formatCurrency(a.revenueGenerated), 30, QFont::Bold, Qt::white);
    total->setObjectName(QStringLiteral("totalRevenue"));
    layout->addWidget(total);
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    // A one-pixel translucent white rule between the total and the split.
    rule->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 80);"));
    layout->addSpacing(4);
    layout->addWidget(rule);
    layout->addSpacing(4);
    auto split = [&](const QString& label, qint64 amount, const QString& name) {
        auto* row = new QHBoxLayout;
        row->addWidget(text(label, 14, QFont::Normal, QColor(255, 255, 255, 220)), 1);
        QLabel* value = text(MonetizationDashboard::_formatCurrency(amount), 16, QFont::Bold, Qt::white);
        value->setObjectName(name);
        row->addWidget(value);
        layout->addLayout(row);
    };
    // The two shares add up to the total: the platform's is what the creator's leaves.
    const qint64 creatorShare = (a.revenueGenerated * 70 + (a.revenueGenerated < 0 ? -50 : 50)) / 100;
    split(QStringLiteral("Your Share (70%)"), creatorShare, QStringLiteral("creatorShare"));
    split(QStringLiteral("Platform (30%)"), a.revenueGenerated - creatorShare, QStringLiteral("platformShare"));
    layout->addSpacing(8);
    auto* info = new QHBoxLayout;
    info->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("info_outline"), QColor(255, 255, 255, 200), 16).pixmap(16, 16));
    info->addWidget(icon);
    // Views appear in compact form: 1500 views read "1.5K views".
    QLabel* basis = text(QStringLiteral("Based on ") + compactCount(a.totalViews) + QStringLiteral(" views at $1 CPM"), 12,
                         QFont::Normal, QColor(255, 255, 255, 200));
    basis->setObjectName(QStringLiteral("revenueBasis"));
    info->addWidget(basis, 1);
    layout->addLayout(info);
    return frame;
}
