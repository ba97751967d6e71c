#include "features/edtech_hub/course_detail/quiz_pages.h"

#include "core/widgets/placeholder_page.h"
#include "features/edtech_hub/quizzes/quiz_screen.h"

#include <QVariant>

namespace quiz_pages {

QWidget* quizManagementScreen(const QList<TopicModel>& topics) {
    auto* page = new PlaceholderPage(QStringLiteral("Manage Quizzes"), true);
    page->setProperty("topicCount", int(topics.size()));
    return page;
}

QWidget* quizCreationScreen(const QString& topicId, const QString& topicTitle) {
    auto* page = new PlaceholderPage(QStringLiteral("Create Quiz"), true);
    page->setProperty("topicId", topicId);
    page->setProperty("topicTitle", topicTitle);
    return page;
}

QWidget* quizScreen(const QString& topicId) { return new QuizScreen(topicId); }

} // namespace quiz_pages
