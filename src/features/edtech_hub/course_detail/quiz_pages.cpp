/*
 * Builds the quiz screens and hands each back as a plain QWidget, so the viewers can push them
 * without including the quiz screen headers; the caller takes the new widget.
 */
#include "features/edtech_hub/course_detail/quiz_pages.h"

#include "features/edtech_hub/quizzes/quiz_creation_screen.h"
#include "features/edtech_hub/quizzes/quiz_management_screen.h"
#include "features/edtech_hub/quizzes/quiz_screen.h"

namespace quiz_pages {

QWidget* quizManagementScreen(const QList<TopicModel>& topics) { return new QuizManagementScreen(topics); }

QWidget* quizCreationScreen(const QString& topicId, const QString& topicTitle) {
    return new QuizCreationScreen(topicId, topicTitle);
}

QWidget* quizScreen(const QString& topicId) { return new QuizScreen(topicId); }

} // namespace quiz_pages
