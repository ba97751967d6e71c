/*
 * Builds a doughnut chart of job statuses. pieSections groups the jobs into one section per status
 * and takes each section's colour from piePaletteColor. The constructor turns each section into a
 * white-bordered slice with its count as a label, puts the series in a chart with no legend,
 * background or margins, and shows it in a transparent chart view that fills the widget. series()
 * exposes the series it built.
 */
#include "features/hr_payroll/status_pie_chart.h"

#include "features/hr_payroll/jobs_style.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QChartView>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QVBoxLayout>

namespace hr {

namespace {
// Section radius 60 and hole radius 40 in a box 200 high.
constexpr double kPieSize = 120.0 / 200.0;
constexpr double kHoleSize = 80.0 / 200.0;
} // namespace

// A linear search per job keeps the sections in first-occurrence order: statuses A, B, A give
// [A:2, B:1]. An empty list gives no sections and an empty pie.
QList<PieSection> pieSections(const QList<Job>& jobs) {
    QList<PieSection> sections;
    for (const Job& job : jobs) {
        auto found = std::find_if(sections.begin(), sections.end(),
                                  [&](const PieSection& s) { return s.status == job.status; });
        if (found == sections.end()) sections.append({job.status, 1, {}, piePaletteColor(job.status)});
        else ++found->count;
    }
    // Labels are filled only after all counting, so each one shows the final count.
    for (PieSection& s : sections) s.label = QString::number(s.count);
    return sections;
}

StatusPieChart::StatusPieChart(const QList<Job>& jobs, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusPieChart"));
    m_series = new QPieSeries;
    // Qt Charts reads both sizes as fractions of the chart's plot area, so the pie is 0.6 of it
    // and the hole 0.4.
    m_series->setPieSize(kPieSize);
    m_series->setHoleSize(kHoleSize);
    QFont labelFont = font();
    labelFont.setPixelSize(14);
    labelFont.setBold(true);
    for (const PieSection& section : pieSections(jobs)) {
        auto* slice = m_series->append(section.label, section.count);
        slice->setColor(section.color);
        slice->setBorderColor(Qt::white);
        slice->setBorderWidth(2);  // the gap between sections
        slice->setLabelVisible(true);
        slice->setLabelPosition(QPieSlice::LabelInsideNormal);
        slice->setLabelColor(Qt::white);
        slice->setLabelFont(labelFont);
    }
    auto* chart = new QChart;
    chart->addSeries(m_series);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    // Clearing both the chart margins and its layout margins lets the pie use the whole view.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    auto* view = new QChartView(chart, this);
    view->setRenderHint(QPainter::Antialiasing);
    view->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

} // namespace hr
