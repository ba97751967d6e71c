/*
 * Turns a course's topics and a progress percentage into the duration text, progress colour and
 * percentage label the course viewers show; each function works alone.
 */
#include "features/edtech_hub/course_detail/course_figures.h"

#include "platform/ui/colors.h"

#include <cmath>

namespace course_figures {

QString totalDuration(const QList<TopicModel>& topics) {
    qint64 minutes = 0;
    for (const TopicModel& topic : topics)
        if (topic.duration) minutes += topic.duration->count();
    // Topics without a duration add nothing, so 45 and 20 minutes give 65, which splits into "1h
    // 5m".
    if (minutes == 0) return QStringLiteral("N/A");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours == 0) return QStringLiteral("%1m").arg(rest);
    return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

QColor progressColor(double percentage) {
    // Exact comparison, so 99.9 stays blue.
    if (percentage == 100.0) return ui::Colors::green();
    if (percentage >= 50.0) return ui::Colors::blue();
    if (percentage > 0.0) return ui::Colors::orange();
    return ui::Colors::grey();
}

QString wholePercent(double percentage) {
    return QString::number(qint64(std::trunc(percentage)));
}

} // namespace course_figures
