#pragma once
// The report's pie of job statuses (Qt Charts): one section per status in
// the order the statuses first occur in the list, the count as a white bold
// label inside, a hole in the middle, no legend.

#include "core/models/hr_payroll_model.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QPieSeries;

namespace hr {

struct PieSection {
    JobStatus status;
    int count = 0;
    QString label;  // the count as text
    QColor color;
    friend bool operator==(const PieSection&, const PieSection&) = default;
};

// Counts per status, in first-occurrence order, coloured from the pie palette.
QList<PieSection> pieSections(const QList<Job>& jobs);

class StatusPieChart : public QWidget {
    Q_OBJECT
public:
    explicit StatusPieChart(const QList<Job>& jobs, QWidget* parent = nullptr);
    QPieSeries* series() const { return m_series; }

private:
    QPieSeries* m_series;
};

} // namespace hr
