/*
 * Builds the add/edit sheet for one quiz question and turns its fields back into a QuizQuestion.
 * The constructor lays out the header, the scrolling form and the bottom bar. It fills the fields
 * from the question when one is given, and always ends with selectAnswer so one option row is
 * marked. Radios, option rows, fields and error labels are four-slot arrays sharing indexes 0 to
 * 3. _saveQuestion validates through the error labels, which errors() reads back, then passes the
 * result to onSave and closes.
 */
#include "features/edtech_hub/quizzes/question_edit_dialog.h"

#include "features/edtech_hub/courses/catalogue_kit.h"
#include "features/edtech_hub/quizzes/quiz_widgets.h"
#include "platform/ui/colors.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

using namespace quiz_widgets;

namespace {

// Shared by the multi-line fields and the option fields so every input looks the same.
const QString kFieldStyle = QStringLiteral(
    "border: 1px solid #BDBDBD; border-radius: 8px; padding: 8px; background: white; font-size: 15px; color: #212121;");

// A plain-text field `lines` lines high.
QPlainTextEdit* multiLineField(const QString& hint, int lines, QWidget* parent) {
    auto* field = new QPlainTextEdit(parent);
    field->setPlaceholderText(hint);
    // Tab moves focus to the next field instead of typing a tab into the question or explanation.
    field->setTabChangesFocus(true);
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(kFieldStyle));
    const int line = field->fontMetrics().lineSpacing();
    // The lines plus room for padding and border: with a line spacing of 18, three lines give 3 ×
    // 18 + 26 = 80 pixels.
    field->setFixedHeight(lines * line + 26);
    return field;
}

QLabel* heading(const QString& text, QWidget* parent) {
    return catalogue::textLabel(text, QStringLiteral("color: #212121; font-size: 15px; font-weight: 600;"), parent);
}

} // namespace

QuestionEditDialog::QuestionEditDialog(std::optional<QuizQuestion> question, OnSave onSave, QWidget* parent)
    : QWidget(parent), question(std::move(question)), m_onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("questionEditDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#questionEditDialog { background: white; }"));
    // Whether a question was passed decides the icon, the title and the save button text.
    const bool editing = this->question.has_value();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 4, 12, 8);
    headerRow->setSpacing(10);
    headerRow->addWidget(catalogue::iconLabel(editing ? QStringLiteral("edit") : QStringLiteral("add_circle"), ui::Colors::blue(), 26, header));
    QLabel* title = catalogue::textLabel(editing ? QStringLiteral("Edit Question") : QStringLiteral("Add Question"),
                               QStringLiteral("color: #212121; font-size: 20px; font-weight: 700;"), header);
    title->setObjectName(QStringLiteral("sheetTitle"));
    headerRow->addWidget(title, 1);
    auto* closeButton = new QToolButton(header);
    closeButton->setObjectName(QStringLiteral("closeSheetButton"));
    closeButton->setIcon(ui::materialIcon(QStringLiteral("close"), ui::Colors::black54(), 24));
    closeButton->setIconSize(QSize(24, 24));
    closeButton->setToolTip(QStringLiteral("Close"));
    closeButton->setAutoRaise(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    // Closes without saving; closeDialog is called here without the true that _saveQuestion
    // passes.
    connect(closeButton, &QToolButton::clicked, this, [this] { ui::closeDialog(this); });
    headerRow->addWidget(closeButton);
    layout->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
    layout->addWidget(rule);

    // The form.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below hands it to the scroll area.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("questionForm"));
    form->setStyleSheet(QStringLiteral("#questionForm { background: white; }"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);

    column->addWidget(heading(QStringLiteral("Question *"), form));
    m_questionController = multiLineField(QStringLiteral("Enter your question here"), 3, form);
    m_questionController->setObjectName(QStringLiteral("questionField"));
    column->addWidget(m_questionController);
    m_questionError = errorLabel(form);
    column->addWidget(m_questionError);
    column->addSpacing(8);

    column->addWidget(heading(QStringLiteral("Answer Options *"), form));
    QLabel* note = catalogue::textLabel(QStringLiteral("Select the correct answer by tapping the radio button"),
                              QStringLiteral("color: #757575; font-size: 13px;"), form);
    note->setWordWrap(true);
    column->addWidget(note);
    auto* group = new QButtonGroup(this);
    // Exactly four options; the header's arrays have four slots, so the count must change together
    // with them.
    for (int i = 0; i < 4; ++i) {
        const std::size_t k = std::size_t(i);
        auto* row = new QFrame(form);
        row->setObjectName(QStringLiteral("optionRow"));
        m_optionRows[k] = row;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 6, 8, 6);
        rowLayout->setSpacing(10);
        auto* radio = new QRadioButton(row);
        radio->setObjectName(QStringLiteral("optionRadio%1").arg(i));
        radio->setCursor(Qt::PointingHandCursor);
        // The button id is the option index, which idClicked passes on to selectAnswer.
        group->addButton(radio, i);
        m_radios[k] = radio;
        rowLayout->addWidget(radio);
        rowLayout->addWidget(letterBadge(optionLetter(i), QColor(0xE3, 0xF2, 0xFD), QColor(0x15, 0x65, 0xC0), 30, row));
        auto* field = new QLineEdit(row);
        field->setObjectName(QStringLiteral("optionField%1").arg(i));
        field->setPlaceholderText(QStringLiteral("Option ") + optionLetter(i));
        field->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(kFieldStyle));
        m_optionControllers[k] = field;
        rowLayout->addWidget(field, 1);
        column->addWidget(row);
        m_optionErrors[k] = errorLabel(form);
        m_optionErrors[k]->setContentsMargins(88, 0, 0, 0);
        column->addWidget(m_optionErrors[k]);
    }
    // A click goes through selectAnswer, so the stored index and the row highlight always change
    // together.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { selectAnswer(id); });
    column->addSpacing(8);

    column->addWidget(heading(QStringLiteral("Explanation (Optional)"), form));
    m_explanationController = multiLineField(QStringLiteral("Explain why this answer is correct"), 2, form);
    m_explanationController->setObjectName(QStringLiteral("explanationField"));
    column->addWidget(m_explanationController);
    column->addStretch(1);
    scroll->setWidget(form);
    layout->addWidget(scroll, 1);

    // Bottom bar.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("sheetBar"));
    bar->setStyleSheet(QStringLiteral("#sheetBar { background: white; border-top: 1px solid #EEEEEE; }"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 12, 20, 16);
    barRow->setSpacing(12);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), bar);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(outlinedButtonStyle(QColor(0x75, 0x75, 0x75)));
    connect(cancel, &QPushButton::clicked, this, [this] { ui::closeDialog(this); });
    m_save = new QPushButton(editing ? QStringLiteral("Save") : QStringLiteral("Add"), bar);
    m_save->setObjectName(QStringLiteral("saveQuestionButton"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setStyleSheet(filledButtonStyle(ui::Colors::blue()));
    connect(m_save, &QPushButton::clicked, this, [this] { _saveQuestion(); });
    barRow->addWidget(cancel, 1);
    barRow->addWidget(m_save, 2);
    layout->addWidget(bar);

    // An existing question fills the fields.
    int answer = 0;
    if (editing) {
        const QuizQuestion& q = *this->question;
        m_questionController->setPlainText(q.questionText);
        m_explanationController->setPlainText(q.explanation.value_or(QString()));
        // A question with fewer than four options leaves the remaining fields empty; options past
        // the fourth are not shown.
        for (int i = 0; i < 4 && i < q.options.size(); ++i) m_optionControllers[std::size_t(i)]->setText(q.options[i]);
        // The first option equal to correctAnswer wins: with options 3, 4, 4, 5 and answer 4 the
        // index is 1.
        for (int i = 0; i < 4 && i < q.options.size(); ++i) {
            if (q.options[i] == q.correctAnswer) {
                answer = i;
                break;
            }
        }
    }
    selectAnswer(answer);
}

QLabel* QuestionEditDialog::errorLabel(QWidget* parent) {
    QLabel* label = catalogue::textLabel(QString(), QStringLiteral("color: #D32F2F; font-size: 12px;"), parent);
    label->setObjectName(QStringLiteral("fieldError"));
    label->hide();
    return label;
}

void QuestionEditDialog::selectAnswer(int index) {
    // index must be 0 to 3, since _saveQuestion uses it to pick from the four options.
    m_correctAnswerIndex = index;
    // Every radio and row is set, not just the chosen one, so the previous choice loses its check
    // and highlight.
    for (int i = 0; i < 4; ++i) {
        const std::size_t k = std::size_t(i);
        m_radios[k]->setChecked(i == index);
        m_optionRows[k]->setStyleSheet(i == index ? QStringLiteral("#optionRow { background: #E8F5E9; border: 1px solid #A5D6A7; border-radius: 10px; }")
                                                  : QStringLiteral("#optionRow { background: transparent; border: 1px solid transparent; border-radius: 10px; }"));
    }
}

QStringList QuestionEditDialog::errors() const {
    QStringList out;
    // Reads the labels the last _saveQuestion made visible, question first, then options A to D;
    // before any save attempt the list is empty.
    if (!m_questionError->isHidden()) out << m_questionError->text();
    for (QLabel* label : m_optionErrors)
        if (!label->isHidden()) out << label->text();
    return out;
}

void QuestionEditDialog::_saveQuestion() {
    // Sets the message every time but shows it only for a blank field; text of only spaces counts
    // as blank.
    const auto check = [](QLabel* error, const QString& text, const QString& message) {
        const bool blank = text.trimmed().isEmpty();
        error->setText(message);
        error->setVisible(blank);
        return !blank;
    };
    bool valid = check(m_questionError, m_questionController->toPlainText(), QStringLiteral("Question is required"));
    for (std::size_t k = 0; k < 4; ++k)
        valid = check(m_optionErrors[k], m_optionControllers[k]->text(), QStringLiteral("Option is required")) && valid;
    if (!valid) return;

    QStringList options;
    // Options are stored trimmed, and correctAnswer is taken from this trimmed list, so it always
    // equals one option exactly.
    for (QLineEdit* field : m_optionControllers) options << field->text().trimmed();
    const QString correct = options[m_correctAnswerIndex];
    const QString explanationText = m_explanationController->toPlainText().trimmed();
    // An explanation of only spaces is passed on as no explanation.
    const std::optional<QString> explanation =
        explanationText.isEmpty() ? std::nullopt : std::optional<QString>(explanationText);
    const QString text = m_questionController->toPlainText().trimmed();
    // An edit keeps the original id through copyWith; a new question gets a fresh UUID written
    // without braces.
    const QuizQuestion result =
        question ? question->copyWith(text, options, correct, explanation)
                 : QuizQuestion{QUuid::createUuid().toString(QUuid::WithoutBraces), text, options, correct, explanation};
    // onSave may be empty; the sheet closes either way.
    if (m_onSave) m_onSave(result);
    ui::closeDialog(this, true);
}
