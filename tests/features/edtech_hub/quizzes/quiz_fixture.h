#pragma once
// The quiz screens in a window with a navigator against the local backend:
// the viewers' course of five topics by its creator, quiz rows written
// straight into the database, and the texts a user sees.

#include "features/edtech_hub/course_detail/viewer_fixture.h"
#include "features/edtech_hub/quizzes/question_edit_dialog.h"
#include "features/edtech_hub/quizzes/quiz_creation_screen.h"
#include "features/edtech_hub/quizzes/quiz_management_screen.h"
#include "features/edtech_hub/quizzes/quiz_screen.h"
#include "platform/ui/dialogs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quiz_testing {

using namespace viewer_testing;

// One question object as the editor writes it.
inline QJsonObject questionJson(const QString& id, const QString& text, const QStringList& options, const QString& answer,
                                const QJsonValue& explanation = QJsonValue()) {
    return {{"id", id},
            {"questionText", text},
            {"options", QJsonArray::fromStringList(options)},
            {"correctAnswer", answer},
            {"explanation", explanation}};
}

// n questions "Question k" with options "k-a".."k-d", the first correct.
inline QJsonArray numberedQuestions(int n) {
    QJsonArray out;
    for (int k = 1; k <= n; ++k) {
        const QString p = QString::number(k);
        out.append(questionJson("q" + p, "Question " + p, {p + "-a", p + "-b", p + "-c", p + "-d"}, p + "-a"));
    }
    return out;
}

inline QString sqlText(const QString& text) { return "'" + QString(text).replace("'", "''") + "'"; }

class QuizTest : public ViewerTest {
protected:
    // Writes the topic's quiz row with `questions` given as JSON text.
    void seedQuizText(int topic, const QString& questionsJson) {
        backend().sql(QStringLiteral("insert into quizzes (topic_id, questions) values ('%1', %2::jsonb)")
                          .arg(topicId(topic), sqlText(questionsJson)));
    }
    void seedQuiz(int topic, const QJsonArray& questions) {
        seedQuizText(topic, QString::fromUtf8(QJsonDocument(questions).toJson(QJsonDocument::Compact)));
    }
    // The stored questions of a topic, and how many rows it has.
    QJsonArray storedQuestions(int topic) {
        const QString text = backend().sql(QStringLiteral("select questions::text from quizzes where topic_id = '%1'").arg(topicId(topic)));
        return QJsonDocument::fromJson(text.toUtf8()).array();
    }
    int quizRows(int topic) {
        return backend().sql(QStringLiteral("select count(*) from quizzes where topic_id = '%1'").arg(topicId(topic))).toInt();
    }

    // Pushes `page` on the navigator and waits until `ready` holds.
    template <typename Page>
    Page* push(Page* page, const std::function<bool(Page*)>& ready) {
        base::startDetached([](ui::Navigator* n, QWidget* p) -> QCoro::Task<void> { co_await n->push(p); }(nav.get(), page));
        EXPECT_TRUE(waitUntil([&] { return ready(page); }));
        settle();
        return page;
    }
    template <typename Page>
    Page* current() const { return qobject_cast<Page*>(nav->currentPage()); }
};

} // namespace quiz_testing
