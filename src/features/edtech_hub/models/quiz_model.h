#pragma once
// A topic's quiz: one `quizzes` row whose `questions` column holds a JSON
// array of question objects with camelCase keys (id, questionText, options,
// correctAnswer, explanation). QuizQuestion is what the quiz editor writes;
// QuestionModel and QuizModel are what the player reads.

#include "platform/base/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct QuizQuestion {
    QString id;                        // a version-4 UUID, kept through edits
    QString questionText;
    QStringList options;
    QString correctAnswer;             // a copy of the correct option's text
    std::optional<QString> explanation;

    // The five keys in the order above; `explanation` is null when absent.
    base::OrderedJsonObject toJson() const;
    // A new record with the same id; a null explanation keeps the old one.
    QuizQuestion copyWith(const QString& questionText, const QStringList& options, const QString& correctAnswer,
                          const std::optional<QString>& explanation) const;
    // One element of `questions`, checked as QuestionModel::fromJson does.
    static QuizQuestion fromJson(const QJsonObject& json);
    // The questions of a `quizzes` row for the editor, read as
    // QuizModel::fromJson reads them (and failing where it fails).
    static QList<QuizQuestion> listFromRow(const QJsonObject& row);

    bool operator==(const QuizQuestion&) const = default;
};

struct QuestionModel {
    QString questionText;
    QStringList options;
    QString correctAnswer;

    // Checks id (text), questionText (text), options (texts), correctAnswer
    // (text), explanation (text, null or absent), in that order.
    static QuestionModel fromJson(const QJsonObject& json);

    bool operator==(const QuestionModel&) const = default;
};

struct QuizModel {
    QList<QuestionModel> questions;

    // `questions` as an array, or a text holding one; null, absent or another
    // kind of value gives no questions. An unreadable question, a text that
    // is not a JSON array, or an element that is not an object raises.
    static QuizModel fromJson(const QJsonObject& row);
};
