#pragma once
// A rich-text editor with a toolbar, whose document is a Delta.
//
// Editing happens in a QTextEdit. The Delta is read from and written to the
// QTextDocument on demand:
//  - inline: bold (font weight), italic, underline, strike, inline code (a
//    format property; drawn monospace on grey), sub/superscript (vertical
//    alignment), links (anchors);
//  - per line: headings 1-6 (heading level), lists (QTextList: decimal
//    styles are "ordered", check-box markers "checked"/"unchecked", others
//    "bullet"; the list's indent less one is the line's "indent"), code
//    blocks (a block property) and "indent" on other lines.
// Heading sizes and code-block fonts are only drawn (by a highlighter), so
// what is read back is exactly what the toolbar set. Pasting inserts plain
// text.
//
// Toolbar, in groups: undo, redo, bold, italic, underline, inline code,
// subscript, superscript, clear format | normal, heading 1-3 | numbered
// list, bullet list, check list, code block | increase and decrease indent |
// search in the text. Tooltips follow the locale (English or Swahili).

#include "platform/richtext/delta.h"
#include "platform/richtext/editor_texts.h"

#include <QHash>
#include <QLocale>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QTextBlock;
class QTextEdit;
class QToolBar;

namespace richtext {

class RichTextEditor : public QWidget {
    Q_OBJECT
public:
    enum class Action {
        Undo, Redo, Bold, Italic, Underline, InlineCode, Subscript, Superscript, ClearFormat,
        Normal, Heading1, Heading2, Heading3,
        NumberedList, BulletList, CheckList, CodeBlock,
        IncreaseIndent, DecreaseIndent, Search,
    };
    Q_ENUM(Action)

    explicit RichTextEditor(QWidget* parent = nullptr, const QLocale& locale = QLocale());

    Delta document() const;
    void setDocument(const Delta& delta);
    QString toPlainText() const;
    void clear();

    QTextEdit* textEdit() const { return m_edit; }
    QToolBar* toolbar() const { return m_toolbar; }
    QAction* action(Action id) const { return m_actions.value(id); }
    const EditorTexts& texts() const { return m_texts; }

    // The search row under the toolbar.
    QWidget* searchBar() const { return m_searchBar; }
    QLineEdit* searchField() const { return m_searchField; }
    int searchMatchCount() const { return static_cast<int>(m_matches.size()); }

signals:
    void documentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void buildSearchBar();
    void trigger(Action id);
    void toggleInline(Action id);
    void clearFormat();
    void setHeading(int level);
    void toggleList(const QString& kind);
    void toggleCodeBlock();
    void changeIndent(int delta);
    void updateToolbarState();
    void runSearch();
    void stepSearch(int direction);

    QList<QTextBlock> selectedBlocks() const;

    EditorTexts m_texts;
    QToolBar* m_toolbar = nullptr;
    QTextEdit* m_edit = nullptr;
    QHash<Action, QAction*> m_actions;
    QWidget* m_searchBar = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_searchCount = nullptr;
    QList<QPair<int, int>> m_matches;
    int m_currentMatch = -1;
};

} // namespace richtext
