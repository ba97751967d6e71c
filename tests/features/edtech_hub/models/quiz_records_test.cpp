// The quiz records and the questions format.
#include "features/edtech_hub/models/quiz_model.h"
#include "platform/base/console.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Builds one valid five-key question, then applies `changes` key by key: a value equal to the
// string "<absent>" removes that key, and any other value replaces or adds it. For example,
// {{"explanation", "<absent>"}} leaves a question with four keys.
QJsonObject question(const QJsonObject& changes = {}) {
    QJsonObject q{{"id", "7a1c4d2e-0000-4000-8000-000000000001"},
                  {"questionText", "2 + 2?"},
                  {"options", QJsonArray{"3", "4", "5", "22"}},
                  {"correctAnswer", "4"},
                  {"explanation", "Count."}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The comparison is by value, so a null QJsonValue is inserted as a JSON null rather than
        // removing the key; the "text of an array" case relies on this to give a null explanation.
        if (it.value() == QJsonValue("<absent>")) q.remove(it.key());
        else q.insert(it.key(), it.value());
    }
    return q;
}

// Serialises to compact JSON text so that a case can pass its questions as a string holding JSON.
// Any value that is not an array goes through toObject, so a scalar becomes "{}".
QString text(const QJsonValue& value) {
    return value.isArray() ? QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact))
                           : QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

// A JSON null, a missing key, an empty array, an object and a number all give zero questions
// without an error. An array, or a string holding an array, gives one question per element, and 2
// or 6 options are both accepted.
TEST(QuizRecords, QuestionsInEveryAcceptedForm) {
    struct Case { const char* what; QJsonValue questions; int count; };
    const Case cases[] = {
        {"absent", QJsonValue("<absent>"), 0},
        {"null", QJsonValue(), 0},
        {"empty array", QJsonArray{}, 0},
        {"text of an empty array", QJsonValue("[]"), 0},
        {"an object", QJsonObject{{"a", 1}}, 0},
        {"a number", QJsonValue(3), 0},
        {"an array", QJsonArray{question(), question({{"explanation", "<absent>"}})}, 2},
        {"text of an array", QJsonValue(text(QJsonArray{question({{"explanation", QJsonValue()}})})), 1},
        {"two and six options", QJsonArray{question({{"options", QJsonArray{"a", "b"}}}),
                                           question({{"options", QJsonArray{"a", "b", "c", "d", "e", "f"}}})}, 2},
    };
    for (const Case& c : cases) {
        QJsonObject row{{"id", "q1"}, {"topic_id", "t1"}};
        // "<absent>" here means the row gets no "questions" key at all, which differs from the
        // "null" case that stores a JSON null.
        if (c.questions != QJsonValue("<absent>")) row.insert("questions", c.questions);
        // A new capture is made for each case, so the count covers only the lines printed by this
        // parse.
        base::ConsoleCapture console;
        const QuizModel quiz = QuizModel::fromJson(row);
        EXPECT_EQ(quiz.questions.size(), c.count) << c.what;
        // The count must be exactly one, so an empty result still has to print "Successfully
        // parsed 0 questions" once, and a duplicate message fails the case.
        EXPECT_EQ(console.count(QStringLiteral("✅ Successfully parsed %1 questions").arg(c.count)), 1) << c.what;
    }
    // This row has no id or topic_id, so reading the questions does not depend on those keys.
    const QuizModel quiz = QuizModel::fromJson({{"questions", QJsonArray{question({{"correctAnswer", " 4"}})}}});
    EXPECT_EQ(quiz.questions[0].options, QStringList({"3", "4", "5", "22"}));
    // The leading space in " 4" is kept, so the answer is neither trimmed nor matched against the
    // options.
    EXPECT_EQ(quiz.questions[0].correctAnswer, " 4") << "an answer matching no option is read as it is";
}

// In each case fromJson throws, and it prints both an error line and a stack trace. In the
// "element not an object" and "no id" cases the first element is valid, so one bad element rejects
// the whole list instead of being skipped.
TEST(QuizRecords, UnreadableQuestionsFailTheWholeQuiz) {
    struct Case { const char* what; QJsonValue questions; };
    // An object passed directly gives zero questions in the test above, but the same object inside
    // a string throws. An explanation may be missing or null but not a number, and the options
    // must be a list of strings.
    const Case cases[] = {
        {"text holding an object", QJsonValue("{\"a\": 1}")},
        {"text that is not JSON", QJsonValue("not json")},
        {"element not an object", QJsonArray{question(), 5}},
        {"no id", QJsonArray{question(), question({{"id", "<absent>"}})}},
        {"numeric id", QJsonArray{question({{"id", 7}})}},
        {"null id", QJsonArray{question({{"id", QJsonValue()}})}},
        {"number questionText", QJsonArray{question({{"questionText", 1}})}},
        {"options not a list", QJsonArray{question({{"options", "a,b"}})}},
        {"absent options", QJsonArray{question({{"options", "<absent>"}})}},
        {"number option", QJsonArray{question({{"options", QJsonArray{"a", 2}}})}},
        {"absent correctAnswer", QJsonArray{question({{"correctAnswer", "<absent>"}})}},
        {"number explanation", QJsonArray{question({{"explanation", 3}})}},
    };
    for (const Case& c : cases) {
        base::ConsoleCapture console;
        EXPECT_ANY_THROW(QuizModel::fromJson({{"questions", c.questions}})) << c.what;
        EXPECT_TRUE(console.contains(QStringLiteral("❌ Error parsing QuizModel: "))) << c.what;
        EXPECT_TRUE(console.contains(QStringLiteral("Stack trace: "))) << c.what;
    }
}

// QuizQuestion writes its five keys in a fixed order and writes null for a missing explanation.
// QuestionModel reads that object back as text, options and answer.
TEST(QuizRecords, EditorQuestionRoundTripAndCopy) {
    const QuizQuestion written{"7a1c4d2e-0000-4000-8000-000000000009", "Which gear is larger?", {"A", "B", "C", "D"},
                               "B", std::nullopt};
    // The comparison is on exact text, so it fixes both the key order and the explicit null.
    EXPECT_EQ(written.toJson().toJsonText(),
              R"({"id":"7a1c4d2e-0000-4000-8000-000000000009","questionText":"Which gear is larger?",)"
              R"("options":["A","B","C","D"],"correctAnswer":"B","explanation":null})");
    const QuestionModel read = QuestionModel::fromJson(written.toJson().toJsonObject());
    // The expected QuestionModel is built from three values only, so the id and explanation play
    // no part in this equality.
    EXPECT_EQ(read, (QuestionModel{"Which gear is larger?", {"A", "B", "C", "D"}, "B"}));

    // copyWith replaces the text, options, answer and explanation, but the id is carried over
    // unchanged.
    const QuizQuestion explained = written.copyWith("Q2", {"x", "y", "z", "w"}, "y", QStringLiteral("because"));
    EXPECT_EQ(explained.id, written.id);
    EXPECT_EQ(explained.explanation, "because");
    // A null explanation keeps the old one: an edit cannot remove it.
    const QuizQuestion kept = explained.copyWith("Q3", {"x", "y", "z", "w"}, "z", std::nullopt);
    EXPECT_EQ(kept.explanation, "because");
    EXPECT_EQ(kept.questionText, "Q3");
    EXPECT_EQ(kept.correctAnswer, "z");
}
