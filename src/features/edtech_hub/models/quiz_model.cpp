/*
 * Reads a quizzes row's questions into QuizModel for the player or a QuizQuestion list for the
 * editor, and writes a QuizQuestion back with its keys in fixed order. The column may be a JSON
 * array or a text holding one. Both readers go through questionObjects and check each element with
 * QuestionModel::fromJson, so they accept and reject the same rows. QuizQuestion::fromJson adds
 * the id and explanation that QuestionModel drops. QuizModel::fromJson logs the row and any error,
 * then rethrows.
 */
#include "features/edtech_hub/models/quiz_model.h"

#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

using base::consolePrint;
using namespace base::json;

namespace {
// One-line JSON text of the row, used only for the log.
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The question objects of a row's `questions`: an array, or a text holding
// one; null, absent or another kind of value gives none.
QList<QJsonObject> questionObjects(const QJsonObject& row) {
    QJsonValue questions = row.value(QStringLiteral("questions"));
    // A text is parsed here, and a parse failure or a non-array document raises. A stored value of
    // the wrong kind instead falls through to the empty result below.
    if (questions.isString()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(questions.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw base::AppException(QStringLiteral("\"questions\" is not valid JSON: ") + error.errorString());
        if (!document.isArray()) throw base::AppException(QStringLiteral("\"questions\" is not a JSON array"));
        questions = document.array();
    }
    QList<QJsonObject> out;
    // Null, absent, number and object values all give no questions here.
    if (!questions.isArray()) return out;
    for (const QJsonValue& element : questions.toArray()) {
        // One bad element fails the whole list; no partial list is returned.
        if (!element.isObject()) throw base::AppException(QStringLiteral("A question is not a JSON object"));
        out.append(element.toObject());
    }
    return out;
}
} // namespace

base::OrderedJsonObject QuizQuestion::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("questionText"), questionText},
            {QStringLiteral("options"), QJsonArray::fromStringList(options)},
            {QStringLiteral("correctAnswer"), correctAnswer},
            {QStringLiteral("explanation"), explanation ? QJsonValue(*explanation) : QJsonValue()}};
}

QuizQuestion QuizQuestion::copyWith(const QString& newText, const QStringList& newOptions, const QString& newAnswer,
                                    const std::optional<QString>& newExplanation) const {
    // The id is always carried over, so editing never changes which question this is.
    return {id, newText, newOptions, newAnswer, newExplanation ? newExplanation : explanation};
}

QuizQuestion QuizQuestion::fromJson(const QJsonObject& json) {
    QuizQuestion q;
    q.id = requireText(json, QStringLiteral("id"));
    // Runs the full check, id included, before anything is copied out.
    const QuestionModel read = QuestionModel::fromJson(json);
    q.questionText = read.questionText;
    q.options = read.options;
    q.correctAnswer = read.correctAnswer;
    q.explanation = optionalText(json, QStringLiteral("explanation"));
    return q;
}

QList<QuizQuestion> QuizQuestion::listFromRow(const QJsonObject& row) {
    QList<QuizQuestion> out;
    for (const QJsonObject& element : questionObjects(row)) out.append(fromJson(element));
    return out;
}

QuestionModel QuestionModel::fromJson(const QJsonObject& json) {
    requireText(json, QStringLiteral("id"));
    QuestionModel q;
    q.questionText = requireText(json, QStringLiteral("questionText"));
    const QJsonValue options = json.value(QStringLiteral("options"));
    // Checked first so that options which are not an array fail with this message, before textList
    // sees them.
    if (!options.isArray()) throw base::AppException(QStringLiteral("\"options\" is not a list of texts"));
    q.options = textList(json, QStringLiteral("options"));
    q.correctAnswer = requireText(json, QStringLiteral("correctAnswer"));
    // Read only for its check, since QuestionModel has no explanation field.
    optionalText(json, QStringLiteral("explanation"));
    return q;
}

QuizModel QuizModel::fromJson(const QJsonObject& row) {
    consolePrint(QStringLiteral("📋 Parsing QuizModel from JSON: ") + compact(row));
    QuizModel quiz;
    try {
        for (const QJsonObject& element : questionObjects(row)) quiz.questions.append(QuestionModel::fromJson(element));
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Error parsing QuizModel: ") + base::errorText(e));
        consolePrint(QStringLiteral("Stack trace: QuizModel::fromJson"));
        throw;
    }
    consolePrint(QStringLiteral("✅ Successfully parsed %1 questions").arg(quiz.questions.size()));
    return quiz;
}
