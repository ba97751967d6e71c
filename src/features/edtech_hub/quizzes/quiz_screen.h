#pragma once
// Taking a topic's quiz: the first quiz the lookup returns, one question at
// a time, a point for each answer equal to the correct option's text, and a
// results view with "Retry Quiz" (replays the loaded quiz, nothing is
// fetched) and "Complete". Nothing about an attempt is stored.

#include "features/edtech_hub/models/quiz_model.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QVBoxLayout;

class QuizScreen : public QWidget {
    Q_OBJECT
public:
    explicit QuizScreen(QString topicId, QWidget* parent = nullptr);

    const QString topicId;

    // Records the chosen option for the current question and moves on.
    void _submitAnswer(const QString& option);
    void _restartQuiz();

    bool isLoadingQuiz() const { return m_loading; }
    int currentQuestionIndex() const { return m_index; }
    int score() const { return m_score; }
    bool isCompleted() const { return m_completed; }
    QProgressBar* progressBar() const { return m_progress; }

private:
    enum Page { loadingPage, errorPage, noQuizPage, noQuestionsPage, questionPage, resultsPage };

    QCoro::Task<void> _loadQuiz();
    QWidget* _buildMessagePage(const QString& iconName, const QColor& color, const QString& title,
                               const QString& detail, bool goBack, QLabel** detailLabel = nullptr);
    QWidget* _buildQuestionScreen();
    void _showQuestion();
    void _buildResultsScreen();
    QWidget* _buildStatItem(const QString& label, const QString& value, const QColor& color, QWidget* parent);
    void close();

    std::optional<QuizModel> m_quiz;
    bool m_loading = true;
    int m_index = 0;
    int m_score = 0;
    bool m_completed = false;

    QStackedWidget* m_body = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_scoreLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_questionContent = nullptr;
    QVBoxLayout* m_questionLayout = nullptr;
    QWidget* m_results = nullptr;
    QVBoxLayout* m_resultsLayout = nullptr;
};
