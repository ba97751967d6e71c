#pragma once
// The monitoring and evaluation page: a header with "New Report", three
// statistic cards, recent field reports, project status and placeholder map
// and chart cards. Every text and figure is fixed; nothing is read or
// written and no control has an action.
//
// Layout rules: the statistic grid has 3 columns while the WINDOW is wider
// than 600 px (else 1); the blocks below follow the page's own width (its
// content width inside the dashboard's margins): wider than 1024 puts the
// reports beside the status (2:1) and the map beside the chart in a last row;
// otherwise reports, status, then map and chart side by side, then an empty
// block.

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
namespace ui {
class RatioGridLayout;
}

class ReportsListCard : public QFrame {
    Q_OBJECT
public:
    explicit ReportsListCard(QWidget* parent = nullptr);

private:
    QWidget* _buildReportItem(const QString& title, const QString& author, const QString& age, const QString& status,
                              const QColor& statusColor, const QString& icon);
};

class ProjectStatusCard : public QFrame {
    Q_OBJECT
public:
    explicit ProjectStatusCard(QWidget* parent = nullptr);

private:
    QWidget* _buildStatusItem(const QString& label, const QString& count, const QColor& color, double fraction);
};

// A white card 300 px high: a header (icon tile and title) over a pale
// placeholder panel with a large icon, a heading and "Coming Soon".
class PlaceholderChartCard : public QFrame {
    Q_OBJECT
public:
    PlaceholderChartCard(const QString& title, const QString& icon, const QString& heading, const QColor& color,
                         QWidget* parent = nullptr);
};

class MapCard : public PlaceholderChartCard {
    Q_OBJECT
public:
    explicit MapCard(QWidget* parent = nullptr);
};

class ChartCard : public PlaceholderChartCard {
    Q_OBJECT
public:
    explicit ChartCard(QWidget* parent = nullptr);
};

class MonitoringAndEvaluationScreen : public QWidget {
    Q_OBJECT
public:
    explicit MonitoringAndEvaluationScreen(QWidget* parent = nullptr);

    // 3 for a window wider than 600 px, else 1.
    static int statColumnsForWindowWidth(int windowWidth);
    int statColumns() const;
    // Whether the reports-and-status block uses the wide arrangement.
    bool isWideArrangement() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildHeader();
    void _arrange(bool wide);

    ui::RatioGridLayout* m_statsGrid = nullptr;
    QWidget* m_stats = nullptr;
    QGridLayout* m_block = nullptr;
    QHBoxLayout* m_lastRow = nullptr;
    QWidget* m_lastRowWidget = nullptr;
    ReportsListCard* m_reports = nullptr;
    ProjectStatusCard* m_status = nullptr;
    MapCard* m_map = nullptr;
    ChartCard* m_chart = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_wide = false;
    bool m_arranged = false;
};
