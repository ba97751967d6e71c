#pragma once
// The quiz editor of one topic. It opens with the topic's saved questions
// (empty when there is no quiz), lets the author add, edit, delete and
// reorder them, and saves them as the topic's one quiz row (never after a
// failed read, which offers Retry instead); a save closes
// the page with true, anything else with no result.

#include "features/edtech_hub/models/quiz_model.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {
class ReorderableList;
}

class QuizCreationScreen : public QWidget {
    Q_OBJECT
public:
    QuizCreationScreen(QString topicId, QString topicTitle, QWidget* parent = nullptr);

    const QString topicId;
    const QString topicTitle;

    QCoro::Task<void> _addQuestion();
    QCoro::Task<void> _editQuestion(int index);
    QCoro::Task<void> _deleteQuestion(int index);
    void _reorderQuestions(int oldIndex, int newIndex);
    QCoro::Task<void> _saveQuiz();

    const QList<QuizQuestion>& questionList() const { return questions; }
    bool isLoadingQuiz() const { return m_loading; }
    bool isSaving() const { return m_isSaving; }
    ui::ReorderableList* list() const { return m_list; }
    QPushButton* saveAction() const { return m_saveAction; }
    QPushButton* addButton() const { return m_add; }

private:
    QCoro::Task<void> _loadQuiz();
    QWidget* _buildQuestionCard(const QuizQuestion& question, int index);
    QWidget* _buildEmptyState();
    void rebuild();

    QList<QuizQuestion> questions;
    bool m_isSaving = false;
    bool m_loading = true;
    QString m_loadError;                // the last read's failure; nothing is saved while set

    QPushButton* m_saveAction = nullptr;
    QWidget* m_savingIndicator = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_countBadge = nullptr;
    QStackedWidget* m_body = nullptr;   // 0: progress, 1: empty state, 2: the list, then the failed read
    QWidget* m_failedPage = nullptr;
    ui::ReorderableList* m_list = nullptr;
    QPushButton* m_add = nullptr;
};
