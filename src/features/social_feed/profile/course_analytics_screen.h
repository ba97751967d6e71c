#pragma once
// A course creator's totals for one course: views, enrolments, watch time,
// revenue, the completion rate with its verdict, engagement bars and the
// 70/30 revenue split. Reads one `course_analytics` row; writes nothing.
// The period menu only relabels the header and reloads the same totals.

#include "features/edtech_hub/models/course_model.h"
#include "features/monetization/course_analytics.h"
#include "features/monetization/monetization_service.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QToolButton;
namespace ui {
class PullToRefresh;
}

class CourseAnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    explicit CourseAnalyticsScreen(CourseModel course, QWidget* parent = nullptr);
    ~CourseAnalyticsScreen() override;

    // The engagement bars' values, each within 0..1 and never NaN: the
    // average minutes per view against ten minutes per lesson (empty for a
    // course without lessons or views), the completion rate, the retention.
    struct Bars {
        double averageMinutes = 0;
        double viewDuration = 0;
        double completion = 0;
        double retention = 0;     // a percentage, not clamped
        double retentionBar = 0;
    };
    static Bars engagementBars(const CourseAnalytics& analytics, qint64 topicsCount);

    // State, for tests.
    bool isLoading() const { return isLoading_; }
    const std::optional<CourseAnalytics>& analytics() const { return analytics_; }
    const QString& selectedPeriod() const { return selectedPeriod_; }
    QCoro::Task<void> _loadAnalytics();
    // Chooses a period by its value ("7 days", "30 days", "90 days", "All time").
    void choosePeriod(const QString& period);

private:
    void _redraw();
    QWidget* _buildContent();
    QWidget* _buildHeader();
    QWidget* _buildStatCard(const QString& label, const QString& value, const QString& caption, const QString& icon,
                            const QColor& colour);
    QWidget* _buildCompletionCard();
    QWidget* _buildEngagementCard();
    QWidget* _buildRevenueCard();

    CourseModel course;
    MonetizationService service;
    std::optional<CourseAnalytics> analytics_;
    bool isLoading_ = true;
    QString selectedPeriod_ = QStringLiteral("7 days");

    QStackedWidget* m_stack = nullptr;
    ui::PullToRefresh* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QToolButton* m_period = nullptr;
};
