#pragma once
// The figures the course and topic viewers show: the total duration of a
// course's topics, the progress colour rule and the percentage text.

#include "features/edtech_hub/models/course_model.h"

#include <QColor>
#include <QList>
#include <QString>

namespace course_figures {

// The whole minutes of every topic with a duration, summed: "N/A" for 0,
// "45m" below an hour, else "1h 5m".
QString totalDuration(const QList<TopicModel>& topics);
// Exactly 100 green; 50 or more blue; above 0 orange; else grey.
QColor progressColor(double percentage);
// The percentage truncated to a whole number, e.g. "49".
QString wholePercent(double percentage);

} // namespace course_figures
