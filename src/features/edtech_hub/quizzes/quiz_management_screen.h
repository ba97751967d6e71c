#pragma once
// A course's topics with their quiz status ("Quiz available" / "No quiz
// yet"), each opening the quiz editor; the statuses are read again when the
// editor saved.

#include "features/edtech_hub/models/course_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

class QuizManagementScreen : public QWidget {
    Q_OBJECT
public:
    explicit QuizManagementScreen(QList<TopicModel> topics, QWidget* parent = nullptr);

    const QList<TopicModel> topics;

    QCoro::Task<void> _loadQuizStatus();

    bool isLoading() const { return m_isLoading; }
    bool hasQuiz(const QString& topicId) const { return quizStatus.value(topicId, false); }
    // How many times the statuses were read (each read looks up every topic).
    int statusLoads() const { return m_loads; }
    // The topic cards, in the topics' order.
    QList<QWidget*> cards() const;

private:
    QCoro::Task<void> openEditor(TopicModel topic);
    QWidget* buildCard(const TopicModel& topic, QWidget* parent);
    void rebuild();

    QHash<QString, bool> quizStatus;
    bool m_isLoading = true;
    int m_loads = 0;

    QStackedWidget* m_body = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_list = nullptr;
};
