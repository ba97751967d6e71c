// The quiz screens and the leaderboard on a real X display with the
// application theme, wide and narrow, checked for cut-off texts. Set
// TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "quiz_fixture.h"

#include "features/edtech_hub/leaderboard/leaderboard_screen.h"
#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"
#include "platform/ui/reorderable_list.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace quiz_testing;
using testing_support::saveScreenshot;

namespace {

class QuizScreenshots : public QuizTest {
protected:
    // The flavour, the bundled fonts and the application theme are all set up before the base
    // fixture's SetUp runs.
    void SetUp() override {
        testing_support::installFlavour({Feature::virtualLabs});
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        QuizTest::SetUp();
        // Topic 1 gets three questions, and only the first has an explanation.
        seedQuiz(1, QJsonArray{
                        questionJson("s1", "What does a dot where two wires cross on a circuit diagram mean?",
                                     {"The wires cross without touching", "The wires are joined", "A broken wire", "A battery"},
                                     "The wires are joined", "A dot marks a junction: the wires are connected."),
                        questionJson("s2", "Which part limits the current through an LED?", {"Switch", "Resistor", "Capacitor", "Wire"},
                                     "Resistor"),
                        questionJson("s3", "What unit measures resistance?", {"Volt", "Ampere", "Ohm", "Watt"}, "Ohm")});
        me = creatorId;
        // The creator gets a profile name so that their own row appears on the leaderboard.
        backend().sql(QStringLiteral("insert into profiles (id, username) values ('%1', 'ada_lovelace')").arg(me));
        // This adds twelve learners with ids ending in k, zero-padded to twelve digits. Their
        // names include a very long one and a null. Their stats are rank k, points 2000 − 130k (k
        // = 1 gives 1870, k = 12 gives 440), courses 12 − k, and streak (5k) mod 9 (k = 2 gives
        // 1).
        backend().sql(QStringLiteral(
            "insert into auth.users (id, email, encrypted_password) select ('00000000-0000-4000-8000-' || lpad(k::text, 12, '0'))::uuid, "
            "'learner' || k || '@example.org', 'unusable' from generate_series(1, 12) k;"
            "insert into profiles (id, username) select ('00000000-0000-4000-8000-' || lpad(k::text, 12, '0'))::uuid, "
            "(array['grace_hopper', 'alan', 'katherine_johnson_with_a_very_long_username_indeed', null, 'linus', 'margaret', "
            "'tim', 'barbara', 'ken', 'dennis', 'radia', 'frances'])[k] from generate_series(1, 12) k;"
            "insert into user_stats (user_id, rank, total_points, courses_completed, current_streak) "
            "select ('00000000-0000-4000-8000-' || lpad(k::text, 12, '0'))::uuid, k, 2000 - 130 * k, 12 - k, (k * 5) % 9 "
            "from generate_series(1, 12) k;"
            "insert into user_stats (user_id, rank, total_points, courses_completed, current_streak) values ('%1', 4, 1500, 6, 3)")
                          .arg(me));
    }
    // Fails with every clipped text from cutOffTexts joined by "; ", under the name given by what.
    void check(QWidget* root, const char* what) {
        const QStringList cut = testing_support::cutOffTexts(root);
        EXPECT_TRUE(cut.isEmpty()) << what << ": " << cut.join("; ").toStdString();
    }
    QString me;
};

} // namespace

TEST_F(QuizScreenshots, QuizScreensAndLeaderboardWideAndNarrow) {
    // The topics are read once and used for both window sizes.
    const QList<TopicModel> topics = runTask(service.getTopicsForCourse(kCourse));
    // Every screen is shown twice, first at 1400×900 as "wide" and then at 480×860 as "narrow".
    for (const auto& [width, height, tag] : {std::tuple{1400, 900, "wide"}, std::tuple{480, 860, "narrow"}}) {
        SCOPED_TRACE(tag);
        nav->resize(width, height);
        settle();

        auto* manager = push(new QuizManagementScreen(topics),
                             std::function<bool(QuizManagementScreen*)>([](QuizManagementScreen* s) { return !s->isLoading(); }));
        QTest::qWait(100);
        check(manager, "management");
        saveScreenshot(nav.get(), QStringLiteral("quiz-management-%1.png").arg(tag));

        // Opens the editor for the first topic's card.
        click(manager->cards()[0]->findChild<QPushButton*>("openEditorButton"));
        ASSERT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() && !current<QuizCreationScreen>()->isLoadingQuiz(); }));
        QTest::qWait(100);
        QuizCreationScreen* editor = current<QuizCreationScreen>();
        check(editor, "editor");
        saveScreenshot(nav.get(), QStringLiteral("quiz-editor-%1.png").arg(tag));

        click(editor->list()->row(0)->findChild<QToolButton*>("editQuestionButton"));
        QuestionEditDialog* dialog = nullptr;
        // The dialog is looked for among the current page's children. The assignment inside the
        // lambda keeps the pointer it found.
        ASSERT_TRUE(waitUntil([&] { return (dialog = nav->currentPage()->findChild<QuestionEditDialog*>()) != nullptr; }));
        QTest::qWait(100);
        check(dialog, "sheet");
        saveScreenshot(nav.get(), QStringLiteral("quiz-sheet-%1.png").arg(tag));
        // Clearing the question and blanking the third option before saving makes the sheet show
        // its validation errors for the second screenshot.
        dialog->questionField()->clear();
        dialog->optionField(2)->setText("  ");
        click(dialog->saveButton());
        QTest::qWait(50);
        saveScreenshot(nav.get(), QStringLiteral("quiz-sheet-errors-%1.png").arg(tag));
        click(dialog->findChild<QPushButton*>("cancelButton"));
        ASSERT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() == editor; }));
        // The two pops close the editor and then the management screen, so the quiz screen is
        // pushed from the same depth at each size.
        nav->pop();
        nav->pop();
        settle();

        auto* quiz = push(new QuizScreen(topicId(1)), std::function<bool(QuizScreen*)>([](QuizScreen* s) { return !s->isLoadingQuiz(); }));
        QTest::qWait(100);
        check(quiz, "question");
        saveScreenshot(nav.get(), QStringLiteral("quiz-question-%1.png").arg(tag));
        // The first two answers are correct and "Volt" is wrong (the answer is "Ohm"). The results
        // page therefore shows a mixed score.
        for (const char* answer : {"The wires are joined", "Resistor", "Volt"}) {
            for (QWidget* tile : quiz->findChildren<QWidget*>("optionTile"))
                if (tile->isVisibleTo(quiz) && tile->property("option").toString() == answer) {
                    click(tile);
                    // Only the first matching visible tile is tapped. The screen settles after
                    // each tap.
                    break;
                }
            settle();
        }
        // This must hold: without completion the results check and screenshot would capture the
        // wrong page.
        ASSERT_TRUE(quiz->isCompleted());
        QTest::qWait(100);
        check(quiz, "results");
        saveScreenshot(nav.get(), QStringLiteral("quiz-results-%1.png").arg(tag));
        nav->pop();
        settle();

        auto* board = push(new LeaderboardScreen, std::function<bool(LeaderboardScreen*)>([](LeaderboardScreen* s) { return !s->isLoading(); }));
        QTest::qWait(300);
        check(board, "leaderboard");
        saveScreenshot(nav.get(), QStringLiteral("leaderboard-%1.png").arg(tag));
        nav->pop();
        settle();
    }
}
