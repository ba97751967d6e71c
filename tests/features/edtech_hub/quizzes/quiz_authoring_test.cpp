// Writing quizzes as a course's creator, against the local backend: the
// management page's statuses, the editor's questions (add, edit, delete,
// reorder) and its save, the question sheet's checks and prefill, and a
// save by someone else.
#include "quiz_fixture.h"

#include "platform/ui/reorderable_list.h"

#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace quiz_testing;

namespace {

// What an author types into the question sheet: `answer` is the index of the option to mark (0 is
// the first), and an empty explanation means none.
struct Draft {
    QString text;
    QStringList options;
    int answer = 0;
    QString explanation;
};

class QuizAuthoring : public QuizTest {
protected:
    // Opens the editor for topic `topic` with the title "Topic <n>", and returns it once the
    // stored quiz has finished loading.
    QuizCreationScreen* openEditor(int topic) {
        return push(new QuizCreationScreen(topicId(topic), QStringLiteral("Topic %1").arg(topic)),
                    std::function<bool(QuizCreationScreen*)>([](QuizCreationScreen* s) { return !s->isLoadingQuiz(); }));
    }
    // The question sheet the editor has open, once it shows.
    QuestionEditDialog* sheet() {
        QuestionEditDialog* dialog = nullptr;
        // The predicate stores the sheet it finds in `dialog`, so the same pointer is returned
        // after the wait.
        EXPECT_TRUE(waitUntil([&] { return (dialog = nav->currentPage()->findChild<QuestionEditDialog*>()) != nullptr; }));
        settle();
        return dialog;
    }
    // Sets every field on each call. value(i) gives an empty string past the end of `options`, so
    // a short list blanks the later fields. The radio is clicked rather than set, as an author
    // would do it.
    void fill(QuestionEditDialog* dialog, const Draft& d) {
        dialog->questionField()->setPlainText(d.text);
        for (int i = 0; i < 4; ++i) dialog->optionField(i)->setText(d.options.value(i));
        click(dialog->radio(d.answer));
        dialog->explanationField()->setPlainText(d.explanation);
    }
    // Adds a question through the sheet, as the author types it.
    void add(QuizCreationScreen* editor, const Draft& d) {
        // The count taken before adding lets the wait check that the sheet closed and that exactly
        // one question was added.
        const int before = int(editor->questionList().size());
        click(editor->addButton());
        QuestionEditDialog* dialog = sheet();
        EXPECT_TRUE(shows(dialog, "Add Question"));
        fill(dialog, d);
        click(dialog->saveButton());
        EXPECT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() == editor && editor->questionList().size() == before + 1; }));
        settle();
    }
    QWidget* card(QuizCreationScreen* editor, int i) { return editor->list()->row(i); }
    QStringList cardTexts(QuizCreationScreen* editor) {
        QStringList out;
        for (int i = 0; i < editor->list()->count(); ++i) out << card(editor, i)->findChild<QLabel*>("cardQuestionText")->text();
        return out;
    }
    // Drags question `from` by its handle to the height `y` of the list.
    void drag(QuizCreationScreen* editor, int from, int y) {
        ui::ReorderableList* list = editor->list();
        QWidget* grip = list->handle(from);
        // Each event goes straight to the grip with its local and global position. One press, one
        // move and one release make up the whole drag.
        auto send = [grip](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), QPointF(grip->mapToGlobal(at)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(grip, &event);
        };
        const QPoint start = grip->rect().center();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // The target keeps the grip's x in list coordinates, sets y to the requested list height,
        // and converts back to grip coordinates.
        const QPoint target = grip->mapFrom(list, QPoint(grip->mapTo(list, start).x(), y));
        send(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
        settle();
    }
    // Top edge of card i in the list's coordinates, used to aim a drag below or above a card.
    int rowTop(QuizCreationScreen* editor, int i) { return card(editor, i)->mapTo(editor->list(), QPoint(0, 0)).y(); }
};

// kFirst marks its second option, "b1". kThird's first option is padded with spaces to test
// trimming.
const Draft kFirst{"First?", {"a1", "b1", "c1", "d1"}, 1, "Because b1."};
const Draft kSecond{"Second?", {"a2", "b2", "c2", "d2"}, 0, ""};
const Draft kThird{"Third?", {" a3 ", "b3", "c3", "d3"}, 0, ""};

} // namespace

TEST_F(QuizAuthoring, ManagementStatusesAndTheEditorsReturn) {
    // Only topic 1 gets a quiz. Of the five topics' cards, only the first shows "Quiz available",
    // and statusLoads counts how often the manager read the statuses.
    seedQuiz(1, QJsonArray{questionJson("7a1c4d2e-0000-4000-8000-000000000001", "Saved?", {"yes", "no", "maybe", "never"}, "yes",
                                        "It was saved.")});
    QList<TopicModel> topics = runTask(service.getTopicsForCourse(kCourse));
    auto* manager = push(new QuizManagementScreen(topics),
                         std::function<bool(QuizManagementScreen*)>([](QuizManagementScreen* s) { return !s->isLoading(); }));
    ASSERT_EQ(manager->cards().size(), 5);
    EXPECT_TRUE(shows(manager->cards()[0], "Quiz available"));
    EXPECT_TRUE(shows(manager->cards()[0], "Edit"));
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(shows(manager->cards()[i], "No quiz yet")) << i;
        EXPECT_TRUE(shows(manager->cards()[i], "Create")) << i;
    }
    EXPECT_EQ(manager->statusLoads(), 1);

    // Create, then leave without saving: nothing is read again.
    click(manager->cards()[1]->findChild<QPushButton*>("openEditorButton"));
    ASSERT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() && !current<QuizCreationScreen>()->isLoadingQuiz(); }));
    settle();
    QuizCreationScreen* empty = current<QuizCreationScreen>();
    EXPECT_EQ(empty->topicTitle, "Topic 2");
    EXPECT_TRUE(shows(empty, "No Questions Yet"));
    EXPECT_TRUE(shows(empty, "0 questions added"));
    EXPECT_FALSE(empty->saveAction()->isVisibleTo(empty)) << "nothing to save";
    click(empty->findChild<QToolButton*>("backButton"));
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == manager; }));
    settle();
    EXPECT_EQ(manager->statusLoads(), 1);

    // "Edit" opens the saved questions with their ids and explanations.
    click(manager->cards()[0]->findChild<QPushButton*>("openEditorButton"));
    ASSERT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() && !current<QuizCreationScreen>()->isLoadingQuiz(); }));
    settle();
    QuizCreationScreen* editor = current<QuizCreationScreen>();
    ASSERT_EQ(editor->questionList().size(), 1);
    EXPECT_EQ(editor->questionList()[0].id, "7a1c4d2e-0000-4000-8000-000000000001");
    EXPECT_TRUE(shows(editor, "It was saved."));
    EXPECT_TRUE(shows(editor, "1 question added"));
    // The seeded question and a new one are saved together, and the editor then returns to the
    // manager, which reads the statuses a second time.
    add(editor, kSecond);
    EXPECT_TRUE(shows(editor, "2 questions added"));
    click(editor->saveAction());
    ASSERT_TRUE(waitUntil([&] { return nav->currentPage() == manager && !manager->isLoading(); }));
    settle();
    EXPECT_EQ(barText(), "Quiz saved successfully!");
    EXPECT_EQ(manager->statusLoads(), 2) << "a save reads the statuses again";
    // Saving over an existing quiz keeps one row for the topic rather than adding a second.
    EXPECT_EQ(quizRows(1), 1) << "the topic keeps one quiz";
    const QJsonArray stored = storedQuestions(1);
    ASSERT_EQ(stored.size(), 2);
    // The seeded id and explanation come back unchanged after passing through the editor.
    EXPECT_EQ(stored[0].toObject()["id"].toString(), "7a1c4d2e-0000-4000-8000-000000000001");
    EXPECT_EQ(stored[0].toObject()["explanation"].toString(), "It was saved.");
    EXPECT_EQ(stored[1].toObject()["questionText"].toString(), "Second?");
}

TEST_F(QuizAuthoring, EditorAddsEditsReordersDeletesAndSavesOneRow) {
    // Topic 2 has no stored quiz, so the editor starts empty.
    QuizCreationScreen* editor = openEditor(2);
    add(editor, kFirst);
    add(editor, kSecond);
    add(editor, kThird);
    EXPECT_EQ(cardTexts(editor), (QStringList{"First?", "Second?", "Third?"}));
    EXPECT_TRUE(shows(editor, "3 questions added"));
    EXPECT_TRUE(shows(card(editor, 0), "Because b1."));
    EXPECT_EQ(card(editor, 0)->findChild<QLabel*>("correctOption")->text(), "b1");
    EXPECT_EQ(editor->questionList()[2].options[0], "a3") << "options are trimmed";
    // The answer is stored as the trimmed text of the marked option: kThird marks index 0, so it
    // is "a3".
    EXPECT_EQ(editor->questionList()[2].correctAnswer, "a3");

    // Reordering by the handles: the first below the last, the last to the top.
    drag(editor, 0, rowTop(editor, 2) + card(editor, 2)->height() + 20);
    EXPECT_EQ(cardTexts(editor), (QStringList{"Second?", "Third?", "First?"}));
    drag(editor, 2, 0);
    EXPECT_EQ(cardTexts(editor), (QStringList{"First?", "Second?", "Third?"}));

    // Editing keeps the id; the sheet shows the question as saved.
    const QString firstId = editor->questionList()[0].id;
    click(card(editor, 0)->findChild<QToolButton*>("editQuestionButton"));
    QuestionEditDialog* dialog = sheet();
    EXPECT_TRUE(shows(dialog, "Edit Question"));
    EXPECT_EQ(dialog->saveButton()->text(), "Save");
    EXPECT_EQ(dialog->questionField()->toPlainText(), "First?");
    // Index 1 is selected because the stored answer "b1" is the second option.
    EXPECT_EQ(dialog->correctAnswerIndex(), 1);
    EXPECT_TRUE(dialog->radio(1)->isChecked());
    dialog->questionField()->setPlainText("First, changed?");
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() == editor; }));
    settle();
    EXPECT_EQ(editor->questionList()[0].id, firstId);
    EXPECT_EQ(cardTexts(editor)[0], "First, changed?");

    // Delete: "Cancel" keeps the question, "Delete" removes it.
    for (const char* button : {"cancelDeleteButton", "confirmDeleteButton"}) {
        click(card(editor, 1)->findChild<QToolButton*>("deleteQuestionButton"));
        QDialog* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = ui::activeModal()) != nullptr; }));
        EXPECT_TRUE(shows(confirm, "Are you sure you want to delete this question?"));
        click(confirm->findChild<QPushButton*>(button));
        ASSERT_TRUE(waitUntil([&] { return ui::activeModal() == nullptr; }));
        settle();
    }
    EXPECT_EQ(cardTexts(editor), (QStringList{"First, changed?", "Third?"}));

    click(editor->saveAction());
    ASSERT_TRUE(waitUntil([&] { return !current<QuizCreationScreen>(); }));
    QJsonArray stored = storedQuestions(2);
    ASSERT_EQ(stored.size(), 2);
    const QJsonObject first = stored[0].toObject();
    // Exactly five keys are written: id, questionText, options, correctAnswer and explanation.
    EXPECT_EQ(first.keys().size(), 5);
    EXPECT_EQ(first["id"].toString(), firstId);
    EXPECT_EQ(first["questionText"].toString(), "First, changed?");
    EXPECT_EQ(first["correctAnswer"].toString(), "b1");
    EXPECT_EQ(first["explanation"].toString(), "Because b1.");
    EXPECT_TRUE(stored[1].toObject()["explanation"].isNull()) << "a new question without explanation writes null";
    // The SQL result "t" is PostgreSQL's text for true, so the saved row has a created_at.
    EXPECT_EQ(backend().sql(QStringLiteral("select created_at is not null from quizzes where topic_id = '%1'").arg(topicId(2))), "t");

    // Reopened, the editor shows what was saved; a second save replaces it.
    QuizCreationScreen* again = openEditor(2);
    EXPECT_EQ(cardTexts(again), (QStringList{"First, changed?", "Third?"}));
    // Deleting card 0 twice removes both saved questions.
    for (int i = 0; i < 2; ++i) {
        click(card(again, 0)->findChild<QToolButton*>("deleteQuestionButton"));
        QDialog* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = ui::activeModal()) != nullptr; }));
        click(confirm->findChild<QPushButton*>("confirmDeleteButton"));
        ASSERT_TRUE(waitUntil([&] { return ui::activeModal() == nullptr; }));
        settle();
    }
    EXPECT_TRUE(shows(again, "No Questions Yet"));
    EXPECT_FALSE(again->saveAction()->isVisibleTo(again)) << "deleting the only question hides the save";
    // Index 3 marks the fourth option, so the stored answer below is "s".
    add(again, {"Only?", {"p", "q", "r", "s"}, 3, ""});
    click(again->saveAction());
    ASSERT_TRUE(waitUntil([&] { return !current<QuizCreationScreen>(); }));
    // The second save replaces the questions in the same row.
    EXPECT_EQ(quizRows(2), 1);
    stored = storedQuestions(2);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].toObject()["correctAnswer"].toString(), "s");
}

TEST_F(QuizAuthoring, QuestionSheetChecksAndPrefill) {
    QuizCreationScreen* editor = openEditor(3);

    // Blank fields show their messages and keep the sheet open.
    struct Case { Draft draft; QStringList errors; };
    // Errors are listed in field order, question first and then options by position, and text made
    // only of spaces counts as blank. The third case has blank options 2 and 4, so it gives two
    // messages.
    const Case cases[] = {
        {{"", {"a", "b", "c", "d"}, 0, ""}, {"Question is required"}},
        {{"   ", {"a", "b", "c", "d"}, 0, ""}, {"Question is required"}},
        {{"Q?", {"a", "   ", "c", ""}, 0, ""}, {"Option is required", "Option is required"}},
        {{"", {"", "", "", ""}, 0, ""}, {"Question is required", "Option is required", "Option is required", "Option is required", "Option is required"}},
    };
    click(editor->addButton());
    QuestionEditDialog* dialog = sheet();
    // One sheet is reused for all cases, and each fill overwrites every field, so nothing carries
    // over from the previous case.
    for (const Case& c : cases) {
        fill(dialog, c.draft);
        click(dialog->saveButton());
        settle();
        EXPECT_EQ(dialog->errors(), c.errors) << c.draft.text.toStdString();
        EXPECT_TRUE(editor->questionList().isEmpty());
        EXPECT_EQ(nav->currentPage()->findChild<QuestionEditDialog*>(), dialog) << "the sheet stays open";
    }
    click(dialog->findChild<QPushButton*>("cancelButton"));
    ASSERT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() == editor; }));
    EXPECT_TRUE(editor->questionList().isEmpty()) << "Cancel saves nothing";

    // Two options with the same text, the second marked: the text is saved,
    // and reopening selects the first of the two.
    add(editor, {"Twice?", {"same", "same", "other", "more"}, 1, "Old reason."});
    EXPECT_EQ(editor->questionList()[0].correctAnswer, "same");
    click(card(editor, 0)->findChild<QToolButton*>("editQuestionButton"));
    dialog = sheet();
    EXPECT_EQ(dialog->correctAnswerIndex(), 0);
    // An emptied explanation keeps the old one.
    dialog->explanationField()->setPlainText("  ");
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() == editor; }));
    EXPECT_EQ(editor->questionList()[0].explanation, std::optional<QString>("Old reason."));

    // A stored answer that matches no option selects A; fewer than four
    // options leave the rest empty.
    seedQuiz(4, QJsonArray{questionJson("s1", "Stored?", {"x", "y"}, "z")});
    QuizCreationScreen* stored = openEditor(4);
    click(card(stored, 0)->findChild<QToolButton*>("editQuestionButton"));
    dialog = sheet();
    EXPECT_EQ(dialog->correctAnswerIndex(), 0);
    EXPECT_EQ(dialog->optionField(1)->text(), "y");
    EXPECT_EQ(dialog->optionField(2)->text(), "");
    click(dialog->findChild<QToolButton*>("closeSheetButton"));
    ASSERT_TRUE(waitUntil([&] { return current<QuizCreationScreen>() == stored; }));
}

TEST_F(QuizAuthoring, OnlyTheCourseCreatorCanSave) {
    seedQuiz(1, QJsonArray{questionJson("keep", "Keep me?", {"a", "b", "c", "d"}, "a")});
    // A second account is signed up after the seed, so the later saves come from an account that
    // did not create the course.
    signUp("intruder@example.org");
    QuizCreationScreen* editor = openEditor(1);
    ASSERT_EQ(editor->questionList().size(), 1);
    add(editor, kSecond);
    click(editor->saveAction());
    // Right after the click, before the failure arrives, the button reads "Saving..." and is
    // disabled.
    EXPECT_EQ(editor->saveAction()->text(), "Saving...");
    EXPECT_FALSE(editor->saveAction()->isEnabled()) << "no second save while one runs";
    ASSERT_TRUE(waitUntil([&] { return barText().startsWith("Failed to save quiz: "); })) << barText().toStdString();
    EXPECT_FALSE(editor->isSaving());
    EXPECT_EQ(current<QuizCreationScreen>(), editor) << "the editor stays open with its questions";
    EXPECT_EQ(editor->questionList().size(), 2);
    EXPECT_TRUE(editor->saveAction()->isEnabled());
    EXPECT_EQ(editor->saveAction()->text(), "Save Quiz");
    // The refused save leaves the stored row with its one seeded question.
    EXPECT_EQ(storedQuestions(1).size(), 1) << "nothing changed";

    // Topic 2 has no quiz, so a refused save must not create a row either.
    QuizCreationScreen* fresh = openEditor(2);
    add(fresh, kFirst);
    click(fresh->saveAction());
    ASSERT_TRUE(waitUntil([&] { return barText().startsWith("Failed to save quiz: "); }));
    EXPECT_EQ(quizRows(2), 0);
}

TEST_F(QuizAuthoring, UnreadableQuizIsReportedAndNeverOverwritten) {
    // The stored question has no id, which QuizModel::fromJson rejects, so loading fails.
    // storedText joins the questions and created_at so that `before` can show the row is
    // untouched.
    const QString stored = QStringLiteral("[{\"questionText\": \"no id\", \"options\": [], \"correctAnswer\": \"x\"}]");
    seedQuizText(1, stored);
    auto storedText = [&] {
        return backend().sql(QStringLiteral("select questions::text || created_at::text from quizzes where topic_id = '%1'").arg(topicId(1)));
    };
    const QString before = storedText();
    QuizCreationScreen* editor = openEditor(1);
    EXPECT_TRUE(editor->questionList().isEmpty());
    EXPECT_TRUE(barText().startsWith("Failed to load quiz: ")) << barText().toStdString();

    // Nothing the author presses can write: no adding, no save, only Retry.
    EXPECT_FALSE(editor->addButton()->isEnabled());
    EXPECT_FALSE(editor->saveAction()->isVisibleTo(editor));
    // Clicking the disabled button does nothing, so no question sheet opens.
    click(editor->addButton());
    settle();
    EXPECT_EQ(current<QuizCreationScreen>(), editor);
    EXPECT_EQ(editor->findChild<QuestionEditDialog*>(), nullptr) << "no question sheet after a failed read";
    // _saveQuiz is called directly, past the hidden action, and the row must still match `before`.
    runTask(editor->_saveQuiz());
    EXPECT_EQ(storedText(), before);
    QPushButton* retry = nullptr;
    // Retry is found by its text among the visible buttons; if several match, the last one wins.
    for (auto* b : editor->findChildren<QPushButton*>())
        if (b->text() == "Retry" && b->isVisibleTo(editor)) retry = b;
    ASSERT_NE(retry, nullptr);
    const QStringList shown = texts(editor);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.startsWith("Error: "); }));

    // Still unreadable: the same again.
    click(retry);
    // The row is still unreadable, so after Retry the editor stays locked and the row stays as it
    // was.
    ASSERT_TRUE(waitUntil([&] { return !editor->isLoadingQuiz(); }));
    settle();
    EXPECT_FALSE(editor->addButton()->isEnabled());
    EXPECT_EQ(storedText(), before);

    // Once the row reads, Retry opens it for editing.
    backend().sql(QStringLiteral("update quizzes set questions = %1::jsonb where topic_id = '%2'")
                      .arg(sqlText(QString::fromUtf8(QJsonDocument(numberedQuestions(2)).toJson(QJsonDocument::Compact))), topicId(1)));
    // Retry is looked up again, since the earlier reload may have replaced the button.
    retry = nullptr;
    for (auto* b : editor->findChildren<QPushButton*>())
        if (b->text() == "Retry" && b->isVisibleTo(editor)) retry = b;
    ASSERT_NE(retry, nullptr);
    click(retry);
    // The row now holds two questions that can be read, so Retry loads them and unlocks adding and
    // saving.
    ASSERT_TRUE(waitUntil([&] { return !editor->isLoadingQuiz() && editor->questionList().size() == 2; }));
    settle();
    EXPECT_TRUE(editor->addButton()->isEnabled());
    EXPECT_TRUE(editor->saveAction()->isVisibleTo(editor));
    EXPECT_TRUE(shows(editor, "2 questions added"));
}
