#pragma once
// Toolbar and search texts of the rich-text editor, in English and Swahili.

#include <QLocale>
#include <QString>

namespace richtext {

struct EditorTexts {
    QString undo, redo, bold, italic, underline, inlineCode, subscript, superscript, clearFormat;
    QString normal, heading1, heading2, heading3;
    QString numberedList, bulletList, checkList, codeBlock;
    QString increaseIndent, decreaseIndent, search;
    QString searchPlaceholder, previousMatch, nextMatch, closeSearch, noMatches;

    static EditorTexts english();
    static EditorTexts swahili();
    // Swahili for a Swahili locale, English otherwise.
    static EditorTexts forLocale(const QLocale& locale);
};

} // namespace richtext
