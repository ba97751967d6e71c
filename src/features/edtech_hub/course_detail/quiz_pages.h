#pragma once
// The quiz screens the course and topic viewers open; the quiz editor
// closes with true when it saved a quiz.

#include "features/edtech_hub/models/course_model.h"

#include <QList>
#include <QString>

class QWidget;

namespace quiz_pages {

QWidget* quizManagementScreen(const QList<TopicModel>& topics);
QWidget* quizCreationScreen(const QString& topicId, const QString& topicTitle);
QWidget* quizScreen(const QString& topicId);

} // namespace quiz_pages
