// Taking a quiz as a learner sees it, against the local backend: the states
// before the first question, answer runs to their results, retry without a
// new request, and question texts shown exactly as typed.
#include "quiz_fixture.h"

#include "platform/base/console.h"

#include <QProgressBar>

using namespace quiz_testing;

namespace {

// Adds three helpers to the quiz fixture: one opens a topic's quiz screen, one taps an option by
// its text, and one reads a result statistic by its label.
class QuizTaking : public QuizTest {
protected:
    QuizScreen* open(int topic) {
        // Each call pushes a new screen onto the navigator and waits until it has finished
        // loading. The caller pops it when done.
        return push(new QuizScreen(topicId(topic)), std::function<bool(QuizScreen*)>([](QuizScreen* s) { return !s->isLoadingQuiz(); }));
    }
    // Taps the tile of the option with this text.
    void answer(QuizScreen* screen, const QString& option) {
        // Tiles are matched by their "option" property, using exact text. Tiles not visible to the
        // screen are skipped, so only the current question's options can be tapped.
        for (QWidget* tile : screen->findChildren<QWidget*>("optionTile"))
            if (tile->isVisibleTo(screen) && tile->property("option").toString() == option) {
                click(tile);
                // Settling after the tap lets the screen move on to the next question or to the
                // results before the caller checks anything.
                settle();
                return;
            }
        // This failure is non-fatal, so the test goes on and any later expectations report what
        // the screen shows instead.
        ADD_FAILURE() << "no option " << option.toStdString();
    }
    // Returns the statValue text of the visible statItem whose "label" property equals the label.
    // It returns an empty string when none matches, so a missing stat fails the comparison.
    QString stat(QuizScreen* screen, const QString& label) {
        for (QWidget* item : screen->findChildren<QWidget*>("statItem"))
            if (item->isVisibleTo(screen) && item->property("label").toString() == label)
                return item->findChild<QLabel*>("statValue")->text();
        return {};
    }
};

} // namespace

TEST_F(QuizTaking, StatesBeforeTheFirstQuestion) {
    // Topic 1 has no quiz row, topic 2 an empty question list, topic 3 an unreadable question and
    // topic 4 a single question.
    seedQuiz(2, QJsonArray());
    // Raw JSON text is used here so that a question without an id can be stored.
    seedQuizText(3, QStringLiteral("[{\"questionText\": \"no id\", \"options\": [], \"correctAnswer\": \"x\"}]"));
    seedQuiz(4, numberedQuestions(1));

    QuizScreen* none = open(1);
    EXPECT_TRUE(shows(none, "Quiz"));
    EXPECT_TRUE(shows(none, "No quiz available"));
    EXPECT_TRUE(shows(none, "This topic doesn't have a quiz yet."));
    // The depth is recorded so that Go Back can be shown to remove exactly one page.
    const int depth = nav->depth();
    click(none->findChild<QPushButton*>("goBackButton"));
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == depth - 1; })) << "Go Back closes the quiz";

    QuizScreen* empty = open(2);
    EXPECT_TRUE(shows(empty, "Quiz has no questions"));
    // An empty question list has its own message, different from the message for no quiz row.
    EXPECT_FALSE(shows(empty, "No quiz available"));
    nav->pop();

    {
        // The capture is scoped to this block, so only the unreadable quiz's parse error is looked
        // for.
        base::ConsoleCapture console;
        QuizScreen* unreadable = open(3);
        EXPECT_TRUE(shows(unreadable, "No quiz available"));
        EXPECT_TRUE(console.contains("❌ Error parsing QuizModel: ")) << console.text().toStdString();
        nav->pop();
    }

    QuizScreen* single = open(4);
    EXPECT_TRUE(shows(single, "Question 1/1"));
    EXPECT_TRUE(shows(single, "Score: 0"));
    // With one question the bar is already full on question 1. This is the k = n case of the k/n
    // progress rule.
    EXPECT_EQ(single->progressBar()->value(), single->progressBar()->maximum()) << "full on the last question";
    EXPECT_EQ(single->progressBar()->height(), 8);
    answer(single, "1-a");
    EXPECT_TRUE(single->isCompleted());
    EXPECT_TRUE(shows(single, "1/1"));
}

TEST_F(QuizTaking, AnswerRunsGiveTheirResultsAndRetryStartsOverLocally) {
    struct Case {
        int questions;
        QList<bool> right;   // per question: the correct option or another one
        const char* fraction;
        const char* percent;
        const char* title;
        const char* wrong;
    };
    const QList<bool> sevenOfTen = {true, true, false, true, true, false, true, true, false, true};
    // The 2/3 case expects 66%, so 66.67 is truncated rather than rounded. Because 70% gives
    // "Congratulations!" and 66% gives "Keep Learning!", the cut-off lies between the two.
    const Case cases[] = {
        {4, {true, true, true, true}, "4/4", "100%", "Congratulations!", "0"},
        {3, {true, false, true}, "2/3", "66%", "Keep Learning!", "1"},
        {10, sevenOfTen, "7/10", "70%", "Congratulations!", "3"},
    };
    // Each case uses its own topic, 1 to 3, so its quiz row does not mix with an earlier one. The
    // exact-text case then gets topic 4.
    int topic = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        seedQuiz(topic, numberedQuestions(c.questions));
        QuizScreen* screen = open(topic);
        for (int k = 1; k <= c.questions; ++k) {
            EXPECT_TRUE(shows(screen, QStringLiteral("Question %1/%2").arg(k).arg(c.questions)));
            // Progress on question k is k/n of the maximum. It is compared by cross-multiplying so
            // that no integer division rounds it away. For example, with 3 questions and k = 2,
            // value × 3 must equal 2 × maximum.
            EXPECT_EQ(screen->progressBar()->value() * c.questions, k * screen->progressBar()->maximum());
            const QString p = QString::number(k);
            // "k-a" is the correct option from numberedQuestions, and "k-c" is always a wrong one.
            answer(screen, c.right[k - 1] ? p + "-a" : p + "-c");
        }
        EXPECT_TRUE(shows(screen, c.title));
        EXPECT_TRUE(shows(screen, "You scored"));
        EXPECT_TRUE(shows(screen, c.fraction));
        EXPECT_TRUE(shows(screen, c.percent));
        EXPECT_EQ(stat(screen, "Wrong"), c.wrong);
        EXPECT_EQ(stat(screen, "Total"), QString::number(c.questions));
        // Correct is the numerator of the fraction, for example "7" from "7/10".
        EXPECT_EQ(stat(screen, "Correct"), QString(c.fraction).section('/', 0, 0));

        // The request count is taken before the retry, so the retry must replay the loaded quiz
        // without sending anything.
        const int sent = requestsSent();
        click(screen->findChild<QPushButton*>("retryQuizButton"));
        settle();
        EXPECT_TRUE(shows(screen, QStringLiteral("Question 1/%1").arg(c.questions)));
        EXPECT_TRUE(shows(screen, "Score: 0"));
        EXPECT_FALSE(screen->isCompleted());
        EXPECT_EQ(requestsSent(), sent) << "the loaded quiz is replayed";
        nav->pop();
        ++topic;
    }

    // Answers compare by exact text: a different case scores nothing, and
    // the answer that counts still does.
    seedQuiz(topic, QJsonArray{questionJson("c1", "Which part limits the current?", {"resistor", "Resistor", "LED", "Wire"}, "Resistor"),
                               questionJson("c2", "Second", {"x", "y", "z", "w"}, "y")});
    QuizScreen* exact = open(topic);
    answer(exact, "resistor");
    // "resistor" differs from the correct "Resistor" only in letter case, yet the score stays at
    // 0.
    EXPECT_TRUE(shows(exact, "Score: 0"));
    answer(exact, "y");
    EXPECT_TRUE(shows(exact, "1/2"));
    EXPECT_TRUE(shows(exact, "50%"));
    EXPECT_TRUE(shows(exact, "Keep Learning!"));
    click(exact->findChild<QPushButton*>("completeQuizButton"));
    // Complete Quiz closes the screen, so the current page is no longer a QuizScreen.
    EXPECT_TRUE(waitUntil([&] { return !current<QuizScreen>(); }));
}

TEST_F(QuizTaking, HostileTextsShowAsTyped) {
    // If this markup were rendered as rich text it would lose its tags and entity, so it would not
    // match the literal text.
    const QString markup = QStringLiteral("<b>bold</b> <img src='https://tracker.example/x.png'> &amp;");
    const QString rtl = QStringLiteral("ما هو الجواب الصحيح؟");
    // 120 copies of "word" separated by single spaces, with the trailing space trimmed off.
    const QString longText = QString(QStringLiteral("word ")).repeated(120).trimmed();
    seedQuiz(1, QJsonArray{questionJson("h1", markup, {rtl, longText, "<i>x</i>", "plain"}, "plain")});
    QuizScreen* screen = open(1);
    // The narrow 480-pixel window forces the long texts to wrap.
    screen->window()->resize(480, 800);
    settle();
    QStringList seen;
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(screen) || label->text().isEmpty()) continue;
        // Every visible, non-empty label must use plain text, so no tag in a question or option is
        // interpreted.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        seen << label->text();
    }
    // Each hostile text must appear verbatim in some visible label.
    for (const QString& text : {markup, rtl, longText, QStringLiteral("<i>x</i>")}) EXPECT_TRUE(seen.contains(text)) << text.toStdString();
    EXPECT_LE(screen->findChild<QWidget*>("questionContent")->width(), 480) << "long texts wrap instead of widening the page";
}
