// The editor as a user drives it: toolbar clicks and typing give the Delta.
#include "platform/richtext/delta_html.h"
#include "platform/richtext/rich_text_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>

// Printers for QString and for QJsonArray as compact JSON, placed where googletest's lookup finds
// them, so a mismatched Delta prints readably.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
inline void PrintTo(const QJsonArray& a, std::ostream* os) {
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

using richtext::RichTextEditor;
using Action = RichTextEditor::Action;

namespace {

// Parses a JSON array literal. Malformed JSON gives an empty array, which would then fail the
// comparison it is used in.
QJsonArray ops(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).array(); }

class EditorTest : public ::testing::Test {
protected:
    // Each test gets a fresh, shown editor. It waits for exposure because the tests click real
    // toolbar buttons and the viewport.
    void SetUp() override {
        editor = std::make_unique<RichTextEditor>();
        editor->resize(720, 420);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        // Typing and key presses go to the inner text edit, not to the editor widget.
        edit = editor->textEdit();
    }

    // Clicks the toolbar button bound to the action, as a user would. Asserting it is enabled
    // first stops a click on a disabled button from passing silently as a no-op.
    void click(Action id) {
        QWidget* button = editor->toolbar()->widgetForAction(editor->action(id));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void type(const QString& text) { QTest::keyClicks(edit, text); }
    void enter() { QTest::keyClick(edit, Qt::Key_Return); }
    // Ctrl+A in the text edit selects the whole document.
    void selectAll() { QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); }

    std::unique_ptr<RichTextEditor> editor;
    QTextEdit* edit = nullptr;
};

// Lists each toolbar action's tooltip in order, with "|" for separators, so grouping and order are
// checked together.
QStringList toolbarTips(const RichTextEditor& e) {
    QStringList tips;
    for (QAction* a : e.toolbar()->actions()) tips << (a->isSeparator() ? QStringLiteral("|") : a->toolTip());
    return tips;
}

} // namespace

// Each editor is built with an explicit locale, and the tooltips and search placeholder must
// follow it.
TEST(RichTextToolbar, GroupsInOrderWithEnglishOrSwahiliTexts) {
    const RichTextEditor english(nullptr, QLocale(QLocale::English));
    EXPECT_EQ(toolbarTips(english).join(", "),
              "Undo, Redo, Bold, Italic, Underline, Inline code, Subscript, Superscript, Clear format, |, "
              "Normal, Heading 1, Heading 2, Heading 3, |, Numbered list, Bullet list, Checked list, Code block, |, "
              "Increase indent, Decrease indent, |, Search");
    const RichTextEditor swahili(nullptr, QLocale(QLocale::Swahili, QLocale::Tanzania));
    EXPECT_EQ(toolbarTips(swahili).join(", "),
              "Tendua, Rudia, Herufi nzito, Herufi za mlalo, Pigia mstari, Msimbo ndani ya mstari, Maandishi ya chini, "
              "Maandishi ya juu, Futa mtindo, |, Kawaida, Kichwa 1, Kichwa 2, Kichwa 3, |, Orodha ya namba, "
              "Orodha ya vitone, Orodha ya kukagua, Kizuizi cha msimbo, |, Ongeza ujongezaji, Punguza ujongezaji, |, Tafuta");
    EXPECT_EQ(swahili.searchField()->placeholderText(), "Tafuta katika maandishi");
}

// Drives the editor only through typing, Enter and toolbar clicks, then checks the resulting
// Delta, HTML and plain text.
TEST_F(EditorTest, TypingWithTheToolbarBuildsTheDelta) {
    type("Intro");
    // A heading applies to the line the cursor is on, so the text typed before it becomes the
    // heading.
    click(Action::Heading2);
    enter();  // a heading's next line is a plain line
    type("Plain ");
    // Bold is switched on before the word and off after it, so only "bold" carries the attribute.
    click(Action::Bold);
    type("bold");
    click(Action::Bold);
    type(" and ");
    click(Action::InlineCode);
    type("code");
    click(Action::InlineCode);
    enter();
    type("Item one");
    click(Action::BulletList);
    enter();
    type("Item two");
    // Indenting the second bullet makes it a child of the first, which appears as a nested ul in
    // the HTML below.
    click(Action::IncreaseIndent);
    enter();
    enter();  // Enter on an empty item ends the list
    // Ending the list with Enter leaves the indent in place, so it is removed before typing the
    // last line.
    click(Action::DecreaseIndent);
    type("H");
    click(Action::Subscript);
    type("2");
    click(Action::Subscript);
    type("O");

    // Block attributes live on the "\n" that ends a line. Adjacent runs with the same attributes
    // merge, so "\nItem one" is a single op.
    EXPECT_EQ(editor->document().toJson(), ops(R"([
        {"insert":"Intro"},{"insert":"\n","attributes":{"header":2}},
        {"insert":"Plain "},{"insert":"bold","attributes":{"bold":true}},{"insert":" and "},
        {"insert":"code","attributes":{"code":true}},{"insert":"\nItem one"},{"insert":"\n","attributes":{"list":"bullet"}},
        {"insert":"Item two"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},
        {"insert":"H"},{"insert":"2","attributes":{"script":"sub"}},{"insert":"O\n"}])"));
    // The HTML output nests the indented bullet inside the previous li and maps script sub to
    // <sub>.
    EXPECT_EQ(richtext::deltaToHtml(editor->document()),
              "<h2>Intro</h2><p>Plain <strong>bold</strong> and <code>code</code></p>"
              "<ul><li>Item one<ul><li>Item two</li></ul></li></ul><p>H<sub>2</sub>O</p>");
    EXPECT_EQ(editor->toPlainText(), "Intro\nPlain bold and code\nItem one\nItem two\nH2O\n");

    // Shift+Enter makes a new line too: a Delta has no soft breaks.
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    type("End");
    EXPECT_EQ(editor->toPlainText(), "Intro\nPlain bold and code\nItem one\nItem two\nH2O\nEnd\n");
}

// Loads a Delta that uses every attribute and expects exactly the same JSON back.
TEST_F(EditorTest, EveryAttributeSurvivesTheDocumentRoundTrip) {
    const QJsonArray doc = ops(R"([
        {"insert":"Title"},{"insert":"\n","attributes":{"header":1}},
        {"insert":"Sub"},{"insert":"\n","attributes":{"header":3,"indent":2}},
        {"insert":"b","attributes":{"bold":true}},{"insert":"i","attributes":{"italic":true}},
        {"insert":"u","attributes":{"underline":true}},{"insert":"s","attributes":{"strike":true}},
        {"insert":"c","attributes":{"code":true}},{"insert":"x","attributes":{"script":"super"}},
        {"insert":"y","attributes":{"script":"sub"}},{"insert":"all","attributes":{"bold":true,"italic":true,"underline":true}},
        {"insert":"link","attributes":{"link":"https://example.org/"}},{"insert":"\nIndented"},{"insert":"\n","attributes":{"indent":1}},
        {"insert":"One"},{"insert":"\n","attributes":{"list":"ordered"}},
        {"insert":"Deep"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},
        {"insert":"Two"},{"insert":"\n","attributes":{"list":"ordered"}},
        {"insert":"Done"},{"insert":"\n","attributes":{"list":"checked"}},
        {"insert":"Todo"},{"insert":"\n","attributes":{"list":"unchecked"}},
        {"insert":"Between\nAgain"},{"insert":"\n","attributes":{"list":"ordered"}},
        {"insert":"int a = 1;"},{"insert":"\n","attributes":{"code-block":true}},
        {"insert":"  return a;"},{"insert":"\n","attributes":{"code-block":true}},
        {"insert":"\n"}])");
    editor->setDocument(richtext::Delta::fromJson(doc));
    EXPECT_EQ(editor->document().toJson(), doc);
    // The interrupted list restarts its numbering.
    const QTextBlock again = edit->document()->findBlockByNumber(10);
    ASSERT_EQ(again.text(), "Again");
    // The plain "Between" line breaks the ordered list, so "Again" starts a new list at item index
    // 0.
    EXPECT_EQ(again.textList()->itemNumber(again), 0);
    // Nothing to undo right after loading.
    EXPECT_FALSE(editor->action(Action::Undo)->isEnabled());
}

TEST_F(EditorTest, BlockButtonsToggleAndReplaceEachOther) {
    // Built with the Delta builder: "a" plain, "b" bold, then two newlines, which makes two plain
    // lines.
    editor->setDocument(richtext::Delta().insert("a").insert("b", {{"bold", true}}).insert("\nc\n"));
    selectAll();
    // With everything selected, the list format applies to every line, and the bold run is kept.
    click(Action::NumberedList);
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},
        {"insert":"\n","attributes":{"list":"ordered"}},{"insert":"c"},{"insert":"\n","attributes":{"list":"ordered"}}])"));
    EXPECT_TRUE(editor->action(Action::NumberedList)->isChecked());
    // Block formats exclude each other: a heading replaces the list attribute on both lines.
    click(Action::Heading1);  // a heading replaces the list
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},
        {"insert":"\n","attributes":{"header":1}},{"insert":"c"},{"insert":"\n","attributes":{"header":1}}])"));
    // Code-block lines drop inline formats, so "a" and bold "b" merge into one op "ab".
    click(Action::CodeBlock);  // code-block lines lose their inline formats
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"ab"},{"insert":"\n","attributes":{"code-block":true}},
        {"insert":"c"},{"insert":"\n","attributes":{"code-block":true}}])"));
    // Inline formatting is disabled while the cursor is in a code block.
    EXPECT_FALSE(editor->action(Action::Bold)->isEnabled());
    click(Action::CodeBlock);
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"ab\nc\n"}])"));
    click(Action::CheckList);
    // The check list starts unchecked, and the indent is added on top of the list attribute.
    click(Action::IncreaseIndent);
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"ab"},{"insert":"\n","attributes":{"list":"unchecked","indent":1}},
        {"insert":"c"},{"insert":"\n","attributes":{"list":"unchecked","indent":1}}])"));
    // Toggling the check list off removes only the list attribute; the indent stays.
    click(Action::CheckList);
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"ab"},{"insert":"\n","attributes":{"indent":1}},
        {"insert":"c"},{"insert":"\n","attributes":{"indent":1}}])"));

    // Backspace at the start of a list item or heading first drops its format.
    editor->setDocument(richtext::Delta::fromJson(ops(R"([{"insert":"a\nb"},{"insert":"\n","attributes":{"list":"bullet"}},
        {"insert":"c"},{"insert":"\n","attributes":{"header":2}}])")));
    // Backspace at the start of block 1 drops its bullet; at the start of block 2 it drops its
    // heading. Neither joins lines, as the next check shows.
    for (const int line : {1, 2}) {
        QTextCursor at(edit->document()->findBlockByNumber(line));
        edit->setTextCursor(at);
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"a\nb\nc\n"}])"));
    QTest::keyClick(edit, Qt::Key_Backspace);  // a plain line joins the one above
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"a\nbc\n"}])"));
}

TEST_F(EditorTest, ClickingACheckBoxTicksIt) {
    editor->setDocument(richtext::Delta::fromJson(ops(R"([{"insert":"Todo"},{"insert":"\n","attributes":{"list":"unchecked"}}])")));
    // Takes the rectangle of the first text position to locate the line on screen.
    const QRect text = edit->cursorRect(QTextCursor(edit->document()->begin()));
    // Clicks 10 px left of the text, at its vertical centre, where the box sits in the margin. The
    // click toggles unchecked to checked.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint(text.left() - 10, text.center().y()));
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"Todo"},{"insert":"\n","attributes":{"list":"checked"}}])"));
    // Enter after a ticked item starts an unticked one.
    edit->moveCursor(QTextCursor::End);
    enter();
    type("Next");
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"Todo"},{"insert":"\n","attributes":{"list":"checked"}},
        {"insert":"Next"},{"insert":"\n","attributes":{"list":"unchecked"}}])"));
}

// Checks the Bold shortcut, toolbar formats, clear format, undo/redo, and how pasted HTML is
// treated.
TEST_F(EditorTest, ClearFormatUndoAndPlainPaste) {
    type("word");
    // Typing must make undo available both in the document and on the toolbar action.
    ASSERT_TRUE(edit->document()->isUndoAvailable());
    ASSERT_TRUE(editor->action(Action::Undo)->isEnabled());
    selectAll();
    // A keyboard shortcut is only delivered to an active window, so the window is activated and
    // focus is put back on the edit before Ctrl+B.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);  // the Bold shortcut
    click(Action::Italic);
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"word","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])"));
    click(Action::ClearFormat);
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"word\n"}])"));
    // One undo restores both bold and italic, so clear format is a single undo step.
    click(Action::Undo);
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"word","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])"));
    click(Action::Redo);
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"word\n"}])"));

    // Pasted HTML arrives as its text, to be marked as code by the author.
    auto* mime = new QMimeData;
    mime->setHtml("<b>bold</b><script>x</script>");
    mime->setText("<b>bold</b>");
    QApplication::clipboard()->setMimeData(mime);
    edit->moveCursor(QTextCursor::End);
    // Pasting uses the plain-text flavour: the tags arrive as literal characters, and the script
    // in the HTML flavour never appears.
    edit->paste();
    EXPECT_EQ(editor->document().toJson(), ops(R"([{"insert":"word<b>bold</b>\n"}])"));
}

TEST_F(EditorTest, SearchFindsAndStepsThroughMatches) {
    editor->setDocument(richtext::Delta().insert("apple banana\nApple pie\n"));
    edit->moveCursor(QTextCursor::Start);
    // The search bar is hidden until the Search action is used.
    EXPECT_FALSE(editor->searchBar()->isVisible());
    click(Action::Search);
    ASSERT_TRUE(editor->searchBar()->isVisible());
    QTest::keyClicks(editor->searchField(), "apple");
    // Reads the match counter shown by the first QLabel inside the search bar.
    auto count = [&] { return editor->searchBar()->findChild<QLabel*>()->text(); };
    // "apple" finds both "apple" and "Apple", so matching ignores case.
    EXPECT_EQ(editor->searchMatchCount(), 2);  // case-insensitive
    EXPECT_EQ(count(), "1/2");
    EXPECT_EQ(edit->textCursor().selectedText(), "apple");
    // Return in the search field moves to the next match and selects it in the text.
    QTest::keyClick(editor->searchField(), Qt::Key_Return);
    EXPECT_EQ(count(), "2/2");
    EXPECT_EQ(edit->textCursor().selectedText(), "Apple");
    // Appending "z" searches for "applez", which has no match.
    QTest::keyClicks(editor->searchField(), "z");
    EXPECT_EQ(count(), "No results");
    click(Action::Search);
    EXPECT_FALSE(editor->searchBar()->isVisible());
    // Closing search also removes the highlight extra selections.
    EXPECT_TRUE(edit->extraSelections().isEmpty());
}
