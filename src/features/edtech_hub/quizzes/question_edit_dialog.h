#pragma once
// The sheet in which one quiz question is written or changed: the question,
// four options A to D with a radio button marking the correct one, and an
// optional explanation. "Add"/"Save" checks the fields, hands the finished
// question to `onSave` and closes the sheet; "Cancel" and the close button
// close it without saving.

#include "features/edtech_hub/models/quiz_model.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class QuestionEditDialog : public QWidget {
    Q_OBJECT
public:
    using OnSave = std::function<void(const QuizQuestion&)>;
    QuestionEditDialog(std::optional<QuizQuestion> question, OnSave onSave, QWidget* parent = nullptr);

    const std::optional<QuizQuestion> question;

    // Checks the form; with every field filled, builds the question, calls
    // onSave and closes the sheet.
    void _saveQuestion();

    int correctAnswerIndex() const { return m_correctAnswerIndex; }
    QPlainTextEdit* questionField() const { return m_questionController; }
    QPlainTextEdit* explanationField() const { return m_explanationController; }
    QLineEdit* optionField(int i) const { return m_optionControllers[std::size_t(i)]; }
    QRadioButton* radio(int i) const { return m_radios[std::size_t(i)]; }
    QPushButton* saveButton() const { return m_save; }
    // The check messages shown right now ("Question is required", ...).
    QStringList errors() const;

private:
    void selectAnswer(int index);
    QLabel* errorLabel(QWidget* parent);

    OnSave m_onSave;
    int m_correctAnswerIndex = 0;
    QPlainTextEdit* m_questionController = nullptr;
    QPlainTextEdit* m_explanationController = nullptr;
    std::array<QLineEdit*, 4> m_optionControllers{};
    std::array<QRadioButton*, 4> m_radios{};
    std::array<QWidget*, 4> m_optionRows{};
    QLabel* m_questionError = nullptr;
    std::array<QLabel*, 4> m_optionErrors{};
    QPushButton* m_save = nullptr;
};
