/*
 * Edits one topic's quiz. It loads the stored questions, lets the user add, edit, delete and
 * drag-reorder them in memory, and saves the whole list through SupabaseService. State lives in
 * questions, m_loading, m_loadError and m_isSaving. Each change sets them and calls rebuild, which
 * redraws the count, buttons, cards and body page from that state. Async handlers run detached and
 * check a QPointer when they resume, since the screen can close while a load, save or sheet is
 * pending.
 */
#include "features/edtech_hub/quizzes/quiz_creation_screen.h"

#include "features/edtech_hub/quizzes/question_edit_dialog.h"
#include "features/edtech_hub/courses/catalogue_kit.h"
#include "features/edtech_hub/quizzes/quiz_widgets.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"
#include "platform/ui/reorderable_list.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace quiz_widgets;

namespace {

// 1 gives "1 question added"; 0 and 3 give "0 questions added" and "3 questions added".
QString countText(qsizetype n) {
    return QString::number(n) + QStringLiteral(" question") + (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" added");
}

// Borderless icon button for the edit and delete actions on each card.
QToolButton* cardButton(const QString& icon, const QColor& color, const QString& tip, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(ui::materialIcon(icon, color, 22));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"));
    return button;
}

} // namespace

QuizCreationScreen::QuizCreationScreen(QString topicId, QString topicTitle, QWidget* parent)
    : QWidget(parent), topicId(std::move(topicId)), topicTitle(std::move(topicTitle)) {
    setObjectName(QStringLiteral("quizCreationScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#quizCreationScreen { background: #FAFAFA; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // App bar: back, the title with the topic beneath it, "Save Quiz".
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("quizEditorBar"));
    bar->setStyleSheet(QStringLiteral("#quizEditorBar { background: white; border-bottom: 1px solid #E0E0E0; }"));
    bar->setMinimumHeight(60);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 4, 12, 4);
    barRow->setSpacing(8);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), ui::Colors::black87(), 24));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    // Leaves without saving; popPage is called without the true that a successful save passes.
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* nav = ui::Navigator::of(this)) nav->popPage(this);
    });
    barRow->addWidget(back);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    QLabel* title = catalogue::textLabel(QStringLiteral("Create Quiz"), QStringLiteral("color: #212121; font-size: 20px; font-weight: 600;"), bar);
    title->setObjectName(QStringLiteral("appBarTitle"));
    titles->addWidget(title);
    QLabel* subtitle = catalogue::textLabel(this->topicTitle, QStringLiteral("color: #757575; font-size: 12px;"), bar);
    subtitle->setObjectName(QStringLiteral("appBarSubtitle"));
    // Ignored width lets a long topic title be cut off instead of widening the bar.
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(subtitle);
    barRow->addLayout(titles, 1);
    m_saveAction = new QPushButton(ui::materialIcon(QStringLiteral("save"), ui::Colors::blue(), 20), QStringLiteral("Save Quiz"), bar);
    m_saveAction->setObjectName(QStringLiteral("saveQuizButton"));
    m_saveAction->setCursor(Qt::PointingHandCursor);
    m_saveAction->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #1976D2; font-weight: 600; font-size: 15px; padding: 8px; }"
                                               " QPushButton:disabled { color: #9E9E9E; }"));
    // A click only starts the task; _saveQuiz itself refuses while saving, loading or after a
    // failed load.
    connect(m_saveAction, &QPushButton::clicked, this, [this] { base::startDetached(_saveQuiz()); });
    auto* spinner = new ui::CircularProgressIndicator(bar, 18);
    spinner->setStrokeWidth(2);
    m_savingIndicator = spinner;
    m_savingIndicator->setObjectName(QStringLiteral("savingIndicator"));
    // rebuild shows the spinner only while a save runs.
    barRow->addWidget(m_savingIndicator);
    barRow->addWidget(m_saveAction);
    layout->addWidget(bar);

    // Header band with the count.
    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("quizEditorHeader"));
    band->setStyleSheet(QStringLiteral("#quizEditorHeader { background: #E3F2FD; }"));
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(20, 14, 20, 14);
    bandRow->setSpacing(12);
    bandRow->addWidget(catalogue::iconLabel(QStringLiteral("quiz"), QColor(0x19, 0x76, 0xD2), 32, band));
    auto* bandText = new QVBoxLayout;
    bandText->setSpacing(2);
    bandText->addWidget(catalogue::textLabel(QStringLiteral("Quiz Questions"), QStringLiteral("color: #0D47A1; font-size: 18px; font-weight: 700;"), band));
    m_count = catalogue::textLabel(countText(0), QStringLiteral("color: #1565C0; font-size: 13px;"), band);
    m_count->setObjectName(QStringLiteral("questionCount"));
    bandText->addWidget(m_count);
    bandRow->addLayout(bandText, 1);
    m_countBadge = catalogue::textLabel(QStringLiteral("0"), QStringLiteral("background: #1976D2; color: white; border-radius: 16px;"
                                                                  " font-weight: 700; font-size: 15px;"), band);
    m_countBadge->setObjectName(QStringLiteral("questionCountBadge"));
    m_countBadge->setAlignment(Qt::AlignCenter);
    m_countBadge->setFixedSize(32, 32);
    bandRow->addWidget(m_countBadge);
    layout->addWidget(band);

    // rebuild relies on this page order: 0 is progress, 1 the empty state, 2 the scrolling list. A
    // failed-load page is added after them when needed.
    m_body = new QStackedWidget(this);
    m_body->addWidget(ui::centeredProgress(m_body));
    m_body->addWidget(_buildEmptyState());
    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listPage = new QWidget;
    listPage->setObjectName(QStringLiteral("questionListPage"));
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(16, 16, 16, 16);
    m_list = new ui::ReorderableList(listPage);
    m_list->setObjectName(QStringLiteral("questionList"));
    listColumn->addWidget(m_list);
    listColumn->addStretch(1);
    scroll->setWidget(listPage);
    m_body->addWidget(scroll);
    connect(m_list, &ui::ReorderableList::reordered, this, [this](int from, int to) {
        // The list is rebuilt: leave the drag's events first.
        QPointer<QuizCreationScreen> self(this);
        // The QPointer makes the queued call do nothing if the screen is destroyed before it runs.
        QMetaObject::invokeMethod(this, [self, from, to] { if (self) self->_reorderQuestions(from, to); }, Qt::QueuedConnection);
    });
    layout->addWidget(m_body, 1);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("quizEditorBottom"));
    bottom->setStyleSheet(QStringLiteral("#quizEditorBottom { background: white; border-top: 1px solid #E0E0E0; }"));
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(16, 12, 16, 12);
    m_add = new QPushButton(ui::materialIcon(QStringLiteral("add"), Qt::white, 22), QStringLiteral("Add Question"), bottom);
    m_add->setObjectName(QStringLiteral("addQuestionButton"));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setStyleSheet(filledButtonStyle(ui::Colors::blue()));
    connect(m_add, &QPushButton::clicked, this, [this] { base::startDetached(_addQuestion()); });
    bottomRow->addWidget(m_add);
    layout->addWidget(bottom);

    // Draws the state before the load starts; the load then fills in the result.
    rebuild();
    base::startDetached(_loadQuiz());
}

QWidget* QuizCreationScreen::_buildEmptyState() {
    auto* page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("noQuestions"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(catalogue::iconLabel(QStringLiteral("quiz"), QColor(0xBD, 0xBD, 0xBD), 80, page), 0, Qt::AlignHCenter);
    column->addWidget(catalogue::textLabel(QStringLiteral("No Questions Yet"), QStringLiteral("color: #616161; font-size: 20px; font-weight: 700;"), page),
                      0, Qt::AlignHCenter);
    QLabel* hint = catalogue::textLabel(QStringLiteral("Add questions to create a quiz for this topic"),
                              QStringLiteral("color: #9E9E9E; font-size: 14px;"), page);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch(1);
    return page;
}

QWidget* QuizCreationScreen::_buildQuestionCard(const QuizQuestion& question, int index) {
    // Created without a parent and handed to m_list in rebuild.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("questionCard"));
    card->setProperty("questionId", question.id);
    card->setStyleSheet(QStringLiteral("#questionCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 8, 14);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    // Positions are shown one-based: index 0 shows 1.
    QLabel* position = letterBadge(QString::number(index + 1), ui::Colors::blue(), Qt::white, 30, card);
    position->setObjectName(QStringLiteral("questionPosition"));
    top->addWidget(position, 0, Qt::AlignTop);
    QLabel* text = catalogue::textLabel(question.questionText, QStringLiteral("color: #212121; font-size: 16px; font-weight: 600; border: none;"), card);
    text->setObjectName(QStringLiteral("cardQuestionText"));
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(text, 1);
    QToolButton* edit = cardButton(QStringLiteral("edit"), ui::Colors::blue(), QStringLiteral("Edit"), QStringLiteral("editQuestionButton"), card);
    QToolButton* remove = cardButton(QStringLiteral("delete"), ui::Colors::red(), QStringLiteral("Delete"), QStringLiteral("deleteQuestionButton"), card);
    // index is captured by value. It stays correct because rebuild recreates every card after each
    // change.
    connect(edit, &QToolButton::clicked, this, [this, index] { base::startDetached(_editQuestion(index)); });
    connect(remove, &QToolButton::clicked, this, [this, index] { base::startDetached(_deleteQuestion(index)); });
    top->addWidget(edit, 0, Qt::AlignTop);
    top->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(top);

    for (qsizetype i = 0; i < question.options.size(); ++i) {
        const QString& option = question.options[i];
        // Correctness is by text, so two options equal to the answer are both shown as correct.
        const bool correct = option == question.correctAnswer;
        auto* row = new QHBoxLayout;
        row->setContentsMargins(40, 0, 8, 0);
        row->setSpacing(8);
        QLabel* letter = catalogue::textLabel(optionLetter(int(i)), QStringLiteral("color: %1; font-weight: 700; font-size: 14px; border: none;")
                                                              .arg(correct ? QStringLiteral("#2E7D32") : QStringLiteral("#757575")), card);
        letter->setFixedWidth(18);
        row->addWidget(letter, 0, Qt::AlignTop);
        QLabel* value = catalogue::textLabel(option, QStringLiteral("color: %1; font-size: 14px; font-weight: %2; border: none;")
                                               .arg(correct ? QStringLiteral("#2E7D32") : QStringLiteral("#424242"))
                                               .arg(correct ? 700 : 400), card);
        value->setObjectName(correct ? QStringLiteral("correctOption") : QStringLiteral("cardOption"));
        value->setWordWrap(true);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(value, 1);
        if (correct) row->addWidget(catalogue::iconLabel(QStringLiteral("check_circle"), ui::Colors::green(), 18, card), 0, Qt::AlignTop);
        column->addLayout(row);
    }

    // An empty explanation shows no panel, the same as no explanation.
    if (question.explanation && !question.explanation->isEmpty()) {
        auto* panel = new QFrame(card);
        panel->setObjectName(QStringLiteral("explanationPanel"));
        panel->setStyleSheet(QStringLiteral("#explanationPanel { background: #E3F2FD; border-radius: 8px; border: none; }"));
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        row->addWidget(catalogue::iconLabel(QStringLiteral("info"), ui::Colors::blue(), 18, panel), 0, Qt::AlignTop);
        QLabel* explanation = catalogue::textLabel(*question.explanation, QStringLiteral("color: #1565C0; font-size: 13px; border: none;"), panel);
        explanation->setObjectName(QStringLiteral("cardExplanation"));
        explanation->setWordWrap(true);
        explanation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(explanation, 1);
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(40, 4, 8, 0);
        indent->addWidget(panel);
        column->addLayout(indent);
    }
    return card;
}

// Redraws everything from the current state; every change to questions or to the flags must be
// followed by a call here.
void QuizCreationScreen::rebuild() {
    const qsizetype n = questions.size();
    m_count->setText(countText(n));
    m_countBadge->setText(QString::number(n));
    // After a failed read the stored quiz is unknown: saving would replace it.
    m_saveAction->setVisible(n > 0 && m_loadError.isEmpty());
    // Disabled while saving so a second click cannot start another save.
    m_saveAction->setEnabled(!m_isSaving);
    m_saveAction->setText(m_isSaving ? QStringLiteral("Saving...") : QStringLiteral("Save Quiz"));
    m_saveAction->setIcon(m_isSaving ? QIcon() : ui::materialIcon(QStringLiteral("save"), ui::Colors::blue(), 20));
    m_savingIndicator->setVisible(m_isSaving);
    // Adding is blocked until a load succeeds, so new questions cannot be saved over a quiz that
    // was never read.
    m_add->setEnabled(!m_loading && m_loadError.isEmpty());
    // All cards are rebuilt, so card indices always match positions in questions.
    m_list->clear();
    for (qsizetype i = 0; i < n; ++i) m_list->addRow(_buildQuestionCard(questions[i], int(i)));
    // The previous error page is dropped every time. Deletion is deferred with deleteLater because
    // this can run from that page's own retry button.
    if (m_failedPage) {
        m_body->removeWidget(m_failedPage);
        m_failedPage->deleteLater();
        m_failedPage = nullptr;
    }
    if (!m_loading && !m_loadError.isEmpty()) {
        QPointer<QuizCreationScreen> self(this);
        // Retry: the m_loading check ignores repeated clicks. Clearing the error and rebuilding
        // shows the progress page before the new load starts.
        m_failedPage = catalogue::errorPage(m_loadError, [self] {
            if (!self || self->m_loading) return;
            self->m_loading = true;
            self->m_loadError.clear();
            self->rebuild();
            base::startDetached(self->_loadQuiz());
        }, m_body);
        m_failedPage->setObjectName(QStringLiteral("loadFailed"));
        m_body->addWidget(m_failedPage);
        m_body->setCurrentWidget(m_failedPage);
        return;
    }
    // With loading over and no error, no questions gives the empty page and any questions give the
    // list.
    m_body->setCurrentIndex(m_loading ? 0 : (n == 0 ? 1 : 2));
}

QCoro::Task<void> QuizCreationScreen::_loadQuiz() {
    QPointer<QuizCreationScreen> self(this);
    // topicId is copied and the QPointer taken before the await, because the screen may be gone
    // when the task resumes.
    const QString id = topicId;
    QList<QuizQuestion> loaded;
    QString error;
    try {
        edtech::SupabaseService service;
        loaded = co_await service.getQuizQuestionsForTopic(id);
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    // Nothing to update if the screen was destroyed during the request.
    if (!self) co_return;
    self->m_loading = false;
    self->m_loadError = error;
    // On failure loaded is still empty, so the list is cleared as the error is set.
    self->questions = loaded;
    self->rebuild();
    if (!error.isEmpty()) ui::showErrorBar(self, QStringLiteral("Failed to load quiz: ") + error);
}

QCoro::Task<void> QuizCreationScreen::_addQuestion() {
    // Repeats the conditions under which rebuild disables the Add button.
    if (m_loading || !m_loadError.isEmpty()) co_return;
    QPointer<QuizCreationScreen> self(this);
    // The callback checks self before appending, since the sheet may outlive the screen.
    auto* dialog = new QuestionEditDialog(std::nullopt, [self](const QuizQuestion& q) {
        if (!self) return;
        self->questions.append(q);
        self->rebuild();
    });
    co_await ui::showModalBottomSheet(this, dialog, ui::SheetHeight::draggable);
}

QCoro::Task<void> QuizCreationScreen::_editQuestion(int index) {
    // An index outside the list does nothing.
    if (index < 0 || index >= questions.size()) co_return;
    QPointer<QuizCreationScreen> self(this);
    const QString id = questions[index].id;
    auto* dialog = new QuestionEditDialog(questions[index], [self, index, id](const QuizQuestion& q) {
        // The result is dropped if the list has changed so that index no longer holds the same
        // question.
        if (!self || index >= self->questions.size() || self->questions[index].id != id) return;
        self->questions[index] = q;
        self->rebuild();
    });
    co_await ui::showModalBottomSheet(this, dialog, ui::SheetHeight::draggable);
}

QCoro::Task<void> QuizCreationScreen::_deleteQuestion(int index) {
    if (index < 0 || index >= questions.size()) co_return;
    QPointer<QuizCreationScreen> self(this);
    const QString id = questions[index].id;
    // Parented to the top-level window rather than to this screen.
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("deleteQuestionDialog"));
    dialog->setWindowTitle(QStringLiteral("Delete Question"));
    dialog->setStyleSheet(QStringLiteral("#deleteQuestionDialog { background: white; }"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addWidget(catalogue::textLabel(QStringLiteral("Delete Question"), QStringLiteral("color: #212121; font-size: 20px; font-weight: 600;"), dialog));
    QLabel* text = catalogue::textLabel(QStringLiteral("Are you sure you want to delete this question?"),
                              QStringLiteral("color: #424242; font-size: 15px;"), dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #1976D2; font-weight: 600; padding: 8px 12px; }"));
    auto* confirm = new QPushButton(QStringLiteral("Delete"), dialog);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-weight: 600; padding: 8px 12px; }")
                               .arg(ui::Colors::red().name()));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { ui::closeDialog(dialog); });
    connect(confirm, &QPushButton::clicked, dialog, [dialog, self, index, id] {
        // Same index-and-id check as in editing; the dialog closes whether or not anything was
        // removed.
        if (self && index < self->questions.size() && self->questions[index].id == id) {
            self->questions.removeAt(index);
            self->rebuild();
        }
        ui::closeDialog(dialog, true);
    });
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    dialog->setMinimumWidth(320);
    co_await ui::showDialog(dialog);
}

void QuizCreationScreen::_reorderQuestions(int oldIndex, int newIndex) {
    // to counts slots before the dragged item is taken out, so moving down needs one less. With A
    // B C D, moving 0 to 3 gives newIndex 2 and the order B C A D.
    if (oldIndex < newIndex) newIndex -= 1;
    // Indices outside the list after the adjustment are ignored.
    if (oldIndex < 0 || oldIndex >= questions.size() || newIndex < 0 || newIndex >= questions.size()) return;
    const QuizQuestion moved = questions.takeAt(oldIndex);
    questions.insert(newIndex, moved);
    rebuild();
}

QCoro::Task<void> QuizCreationScreen::_saveQuiz() {
    // Ignores clicks while a save runs. Also refuses while loading or after a failed load, since
    // the stored quiz is unknown then.
    if (m_isSaving || m_loading || !m_loadError.isEmpty()) co_return;
    if (questions.isEmpty()) {
        ui::showWarningBar(this, QStringLiteral("Please add at least one question"), 4000);
        co_return;
    }
    QPointer<QuizCreationScreen> self(this);
    const QString id = topicId;
    // The list is copied, so questions added or changed during the save are not part of this
    // request.
    const QList<QuizQuestion> list = questions;
    m_isSaving = true;
    // rebuild shows the spinner and disables the save button until the request returns.
    rebuild();
    QString error;
    try {
        edtech::SupabaseService service;
        co_await service.saveQuiz(id, list);
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    if (!self) co_return;
    self->m_isSaving = false;
    if (error.isEmpty()) {
        ui::showSuccessBar(self, QStringLiteral("Quiz saved successfully!"), 4000);
        // On success the screen pops itself with true instead of redrawing.
        if (auto* nav = ui::Navigator::of(self)) nav->popPage(self, true);
        co_return;
    }
    ui::showErrorBar(self, QStringLiteral("Failed to save quiz: ") + error);
    // After a failure the flag is cleared, and rebuild re-enables the save button so the user can
    // try again.
    self->rebuild();
}
