/*
 * Runs one topic's quiz for a learner: it loads the quiz, shows its questions one at a time as
 * lettered option tiles, counts the correct picks and ends on a results page. All views live in
 * one stacked widget; the constructor builds them and starts _loadQuiz, which selects the error,
 * no-quiz, no-questions or question page. Tapping a tile calls _submitAnswer, which scores the
 * pick and then either redraws through _showQuestion or, after the last question, builds the
 * results page. _restartQuiz resets index, score and completion and returns to the first question,
 * and close pops the page from the navigator.
 */
#include "features/edtech_hub/quizzes/quiz_screen.h"

#include "features/edtech_hub/courses/catalogue_kit.h"
#include "features/edtech_hub/quizzes/quiz_widgets.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/ui/colors.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "platform/ui/page_app_bar.h"
#include "platform/ui/page_layout.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/tap_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace quiz_widgets;

QuizScreen::QuizScreen(QString topicId, QWidget* parent) : QWidget(parent), topicId(std::move(topicId)) {
    setObjectName(QStringLiteral("quizScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#quizScreen { background: #FAFAFA; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new ui::PageAppBar(QStringLiteral("Quiz"), this);
    bar->showBackButton();
    if (auto* title = bar->findChild<QLabel*>(QStringLiteral("appBarTitle"))) title->setAlignment(Qt::AlignCenter);
    // Keeps the title centred against the back arrow.
    auto* balance = new QWidget(bar);
    balance->setFixedSize(bar->backButton() ? bar->backButton()->sizeHint().width() : 0, 1);
    bar->addAction(balance);
    layout->addWidget(bar);

    // Each page's index is its position in this sequence of addWidget calls, and the later
    // switches to errorPage, noQuizPage and the others rely on that order, so reordering these
    // calls changes which page each index shows.
    m_body = new QStackedWidget(this);
    auto* loading = new QWidget(m_body);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new ui::CircularProgressIndicator(loading), 0, Qt::AlignHCenter);
    loadingColumn->addSpacing(16);
    loadingColumn->addWidget(catalogue::textLabel(QStringLiteral("Loading quiz..."), QStringLiteral("color: #757575; font-size: 15px;"), loading),
                             0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_body->addWidget(loading);
    // The error page's detail label starts empty; passing m_errorText hands the label back so
    // _loadQuiz can fill in the failure text later.
    m_body->addWidget(_buildMessagePage(QStringLiteral("error_outline"), ui::Colors::red(), QStringLiteral("Error loading quiz"),
                                        QString(), false, &m_errorText));
    m_body->addWidget(_buildMessagePage(QStringLiteral("quiz"), ui::Colors::grey(), QStringLiteral("No quiz available"),
                                        QStringLiteral("This topic doesn't have a quiz yet."), true));
    m_body->addWidget(_buildMessagePage(QStringLiteral("quiz"), ui::Colors::grey(), QStringLiteral("Quiz has no questions"),
                                        QString(), true));
    m_body->addWidget(_buildQuestionScreen());
    // The results content is emptied and refilled by _buildResultsScreen each time a run ends,
    // inside a scroll area so a tall summary can scroll.
    m_results = new QWidget(m_body);
    m_results->setObjectName(QStringLiteral("quizResults"));
    auto* resultsScroll = new QScrollArea(m_body);
    resultsScroll->setFrameShape(QFrame::NoFrame);
    resultsScroll->setWidgetResizable(true);
    resultsScroll->setWidget(m_results);
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(24, 24, 24, 24);
    m_resultsLayout->setSpacing(12);
    m_body->addWidget(resultsScroll);
    // Loading is in front first; _loadQuiz replaces it once the read ends.
    m_body->setCurrentIndex(loadingPage);
    layout->addWidget(m_body, 1);

    base::startDetached(_loadQuiz());
}

// Pops this page without a result. The Go Back and Complete buttons both end here, and nothing
// happens when no navigator is found.
void QuizScreen::close() {
    if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
}

QWidget* QuizScreen::_buildMessagePage(const QString& iconName, const QColor& color, const QString& title,
                                       const QString& detail, bool goBack, QLabel** detailLabel) {
    auto* page = new QWidget(m_body);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(catalogue::iconLabel(iconName, color, 64, page), 0, Qt::AlignHCenter);
    QLabel* heading = catalogue::textLabel(title, QStringLiteral("color: #212121; font-size: 20px; font-weight: 700;"), page);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel* text = catalogue::textLabel(detail, QStringLiteral("color: #757575; font-size: 15px;"), page);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // The label is shown when there is fixed detail text or when the caller asked for the label
    // back, so the error page keeps a visible slot for text set after construction.
    text->setVisible(!detail.isEmpty() || detailLabel);
    column->addWidget(text);
    if (detailLabel) *detailLabel = text;
    if (goBack) {
        auto* back = new QPushButton(QStringLiteral("Go Back"), page);
        back->setObjectName(QStringLiteral("goBackButton"));
        back->setCursor(Qt::PointingHandCursor);
        back->setStyleSheet(filledButtonStyle(ui::Colors::blue()));
        connect(back, &QPushButton::clicked, this, [this] { close(); });
        column->addSpacing(8);
        column->addWidget(back, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

QWidget* QuizScreen::_buildQuestionScreen() {
    auto* page = new QWidget(m_body);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QFrame(page);
    header->setObjectName(QStringLiteral("quizHeader"));
    header->setStyleSheet(QStringLiteral("#quizHeader { background: #E3F2FD; }"));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 14, 20, 14);
    headerColumn->setSpacing(10);
    auto* row = new QHBoxLayout;
    m_counter = catalogue::textLabel(QString(), QStringLiteral("color: #1565C0; font-size: 16px; font-weight: 700;"), header);
    m_counter->setObjectName(QStringLiteral("questionCounter"));
    m_scoreLabel = catalogue::textLabel(QString(), QStringLiteral("color: #2E7D32; font-size: 16px; font-weight: 700;"), header);
    m_scoreLabel->setObjectName(QStringLiteral("scoreLabel"));
    row->addWidget(m_counter);
    row->addStretch(1);
    row->addWidget(m_scoreLabel);
    headerColumn->addLayout(row);
    m_progress = new QProgressBar(header);
    m_progress->setObjectName(QStringLiteral("quizProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: #BBDEFB; border: none; border-radius: 4px; }"
                                             " QProgressBar::chunk { background: #2196F3; border-radius: 4px; }"));
    headerColumn->addWidget(m_progress);
    column->addWidget(header);

    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_questionContent = new QWidget;
    m_questionContent->setObjectName(QStringLiteral("questionContent"));
    m_questionLayout = new QVBoxLayout(m_questionContent);
    m_questionLayout->setContentsMargins(20, 20, 20, 20);
    m_questionLayout->setSpacing(12);
    scroll->setWidget(m_questionContent);
    column->addWidget(scroll, 1);
    return page;
}

// Needs a loaded quiz and an m_index inside its question list. For example, index 2 of 5 questions
// gives "Question 3/5" and a bar at 3 of 5, so the bar is full on the last question.
void QuizScreen::_showQuestion() {
    const QList<QuestionModel>& questions = m_quiz->questions;
    const int n = int(questions.size());
    // Not bounds-checked here; _submitAnswer and _restartQuiz are the callers that keep m_index
    // within the list.
    const QuestionModel& question = questions[m_index];
    m_counter->setText(QStringLiteral("Question %1/%2").arg(m_index + 1).arg(n));
    m_scoreLabel->setText(QStringLiteral("Score: %1").arg(m_score));
    m_progress->setRange(0, n);
    m_progress->setValue(m_index + 1);

    // The previous question's panel and tiles are removed before the new ones are added, so only
    // one question is on the page at a time.
    ui::clearLayout(m_questionLayout);
    auto* panel = new QFrame(m_questionContent);
    panel->setObjectName(QStringLiteral("questionPanel"));
    panel->setStyleSheet(QStringLiteral("#questionPanel { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(20, 20, 20, 20);
    QLabel* text = catalogue::textLabel(question.questionText, QStringLiteral("color: #212121; font-size: 18px; font-weight: 600; border: none;"), panel);
    text->setObjectName(QStringLiteral("questionText"));
    text->setWordWrap(true);
    panelLayout->addWidget(text);
    m_questionLayout->addWidget(panel);
    m_questionLayout->addSpacing(8);

    for (qsizetype i = 0; i < question.options.size(); ++i) {
        // The option text is copied for the tile's property and its tap handler. The badge letter
        // comes from optionLetter with the option's position in the list.
        const QString option = question.options[i];
        auto* tile = new ui::TapFrame(m_questionContent);
        tile->setObjectName(QStringLiteral("optionTile"));
        tile->setProperty("option", option);
        tile->setStyleSheet(QStringLiteral("#optionTile { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"
                                           " #optionTile:hover { border-color: #2196F3; background: #F5FAFF; }"));
        auto* tileRow = new QHBoxLayout(tile);
        tileRow->setContentsMargins(14, 12, 14, 12);
        tileRow->setSpacing(14);
        tileRow->addWidget(letterBadge(optionLetter(int(i)), QColor(0xE3, 0xF2, 0xFD), QColor(0x15, 0x65, 0xC0), 36, tile), 0,
                           Qt::AlignTop);
        QLabel* label = catalogue::textLabel(option, QStringLiteral("color: #212121; font-size: 16px; border: none;"), tile);
        label->setObjectName(QStringLiteral("optionText"));
        label->setWordWrap(true);
        label->setMinimumHeight(36);
        tileRow->addWidget(label, 1);
        // The tile is deleted later (clearLayout), so it may start the change.
        connect(tile, &ui::TapFrame::tapped, this, [this, option] { _submitAnswer(option); });
        m_questionLayout->addWidget(tile);
    }
    m_questionLayout->addStretch(1);
}

void QuizScreen::_submitAnswer(const QString& option) {
    // Ignores taps when no quiz is loaded, after the last answer, or when there are no questions,
    // so a stray tap cannot score twice or index an empty list.
    if (!m_quiz || m_completed || m_quiz->questions.isEmpty()) return;
    const QList<QuestionModel>& questions = m_quiz->questions;
    // This is an exact string match against the stored answer, so an option that differs only in
    // case or spacing counts as wrong.
    if (option == questions[m_index].correctAnswer) ++m_score;
    // With 4 questions the last index is 3: answers at indices 0 to 2 move on, and the answer at
    // index 3 ends the run.
    if (m_index < questions.size() - 1) {
        ++m_index;
        _showQuestion();
    } else {
        // Setting completion before building the results makes any further taps no-ops until a
        // restart.
        m_completed = true;
        _buildResultsScreen();
        m_body->setCurrentIndex(resultsPage);
    }
}

void QuizScreen::_restartQuiz() {
    // Index, score and completion are reset together, so a retry counts from zero and the header
    // shows "Score: 0" once _showQuestion redraws.
    if (!m_quiz || m_quiz->questions.isEmpty()) return;
    m_index = 0;
    m_completed = false;
    m_score = 0;
    _showQuestion();
    m_body->setCurrentIndex(questionPage);
}

QWidget* QuizScreen::_buildStatItem(const QString& label, const QString& value, const QColor& color, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("statItem"));
    box->setProperty("label", label);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel* figure = catalogue::textLabel(value, QStringLiteral("color: %1; font-size: 24px; font-weight: 700;").arg(color.name()), box);
    figure->setObjectName(QStringLiteral("statValue"));
    column->addWidget(figure, 0, Qt::AlignHCenter);
    column->addWidget(catalogue::textLabel(label, QStringLiteral("color: #757575; font-size: 13px;"), box), 0, Qt::AlignHCenter);
    return box;
}

void QuizScreen::_buildResultsScreen() {
    // Only reached after the last answer of a non-empty quiz, so n is at least 1 and the division
    // below never divides by zero.
    ui::clearLayout(m_resultsLayout);
    const int n = int(m_quiz->questions.size());
    // The pass mark is 70 percent: 7 of 10 gives 70.0 and passes, while 2 of 3 gives 66.67 and
    // does not.
    const double percentage = double(m_score) / double(n) * 100.0;
    const bool passed = percentage >= 70.0;
    const QColor tone = passed ? ui::Colors::green() : ui::Colors::orange();

    m_resultsLayout->addStretch(1);
    QLabel* mark = catalogue::iconLabel(passed ? QStringLiteral("celebration") : QStringLiteral("refresh"), tone, 96, m_results);
    mark->setObjectName(QStringLiteral("resultIcon"));
    m_resultsLayout->addWidget(mark, 0, Qt::AlignHCenter);
    QLabel* title = catalogue::textLabel(passed ? QStringLiteral("Congratulations!") : QStringLiteral("Keep Learning!"),
                               QStringLiteral("color: #212121; font-size: 28px; font-weight: 700;"), m_results);
    title->setObjectName(QStringLiteral("resultTitle"));
    m_resultsLayout->addWidget(title, 0, Qt::AlignHCenter);
    m_resultsLayout->addWidget(catalogue::textLabel(QStringLiteral("You scored"), QStringLiteral("color: #757575; font-size: 16px;"), m_results),
                               0, Qt::AlignHCenter);
    QLabel* fraction = catalogue::textLabel(QStringLiteral("%1/%2").arg(m_score).arg(n),
                                  QStringLiteral("color: %1; font-size: 48px; font-weight: 700;").arg(tone.name()), m_results);
    fraction->setObjectName(QStringLiteral("resultScore"));
    m_resultsLayout->addWidget(fraction, 0, Qt::AlignHCenter);
    // The percentage is truncated for display, not rounded, so 2 of 3 shows "66%".
    QLabel* percent = catalogue::textLabel(QString::number(qint64(percentage)) + QStringLiteral("%"),
                                 QStringLiteral("color: #424242; font-size: 22px; font-weight: 600;"), m_results);
    percent->setObjectName(QStringLiteral("resultPercentage"));
    m_resultsLayout->addWidget(percent, 0, Qt::AlignHCenter);
    m_resultsLayout->addSpacing(12);

    auto* panel = new QFrame(m_results);
    panel->setObjectName(QStringLiteral("resultPanel"));
    panel->setMaximumWidth(520);
    panel->setStyleSheet(QStringLiteral("#resultPanel { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto* figures = new QHBoxLayout(panel);
    figures->setContentsMargins(16, 16, 16, 16);
    figures->addWidget(_buildStatItem(QStringLiteral("Correct"), QString::number(m_score), ui::Colors::green(), panel), 1);
    // Each question takes exactly one answer, so every question not answered correctly counts as
    // wrong.
    figures->addWidget(_buildStatItem(QStringLiteral("Wrong"), QString::number(n - m_score), ui::Colors::red(), panel), 1);
    figures->addWidget(_buildStatItem(QStringLiteral("Total"), QString::number(n), ui::Colors::blue(), panel), 1);
    m_resultsLayout->addWidget(panel, 0, Qt::AlignHCenter);
    panel->setMinimumWidth(280);
    m_resultsLayout->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* retry = new QPushButton(ui::materialIcon(QStringLiteral("refresh"), ui::Colors::blue(), 20), QStringLiteral("Retry Quiz"), m_results);
    retry->setObjectName(QStringLiteral("retryQuizButton"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(outlinedButtonStyle(ui::Colors::blue()));
    // Retry resets in place and returns to the question page; Complete leaves the screen through
    // close.
    connect(retry, &QPushButton::clicked, this, [this] { _restartQuiz(); });
    auto* complete = new QPushButton(ui::materialIcon(QStringLiteral("check"), Qt::white, 20), QStringLiteral("Complete"), m_results);
    complete->setObjectName(QStringLiteral("completeQuizButton"));
    complete->setCursor(Qt::PointingHandCursor);
    complete->setStyleSheet(filledButtonStyle(ui::Colors::blue()));
    connect(complete, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(retry);
    buttons->addWidget(complete);
    buttons->addStretch(1);
    m_resultsLayout->addLayout(buttons);
    m_resultsLayout->addStretch(1);
}

// The topic id is copied and the service result is kept in locals, so nothing of the screen is
// read across the await; afterwards the screen is used only through the checked pointer.
QCoro::Task<void> QuizScreen::_loadQuiz() {
    QPointer<QuizScreen> self(this);
    const QString id = topicId;
    QString error;
    QList<QuizModel> quizzes;
    try {
        edtech::SupabaseService service;
        quizzes = co_await service.getQuizForTopic(id);
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    if (!self) co_return;
    self->m_loading = false;
    // A failure takes precedence over any data, and its message goes into the error page's label.
    if (!error.isEmpty()) {
        self->m_errorText->setText(error);
        self->m_body->setCurrentIndex(errorPage);
        co_return;
    }
    if (quizzes.isEmpty()) {
        self->m_body->setCurrentIndex(noQuizPage);
        co_return;
    }
    // Only the first quiz the service returns is used; any others are ignored.
    self->m_quiz = quizzes.first();
    if (self->m_quiz->questions.isEmpty()) {
        self->m_body->setCurrentIndex(noQuestionsPage);
        co_return;
    }
    // The first question is drawn before the page switch, so the page never shows with empty
    // header labels.
    self->_showQuestion();
    self->m_body->setCurrentIndex(questionPage);
}
