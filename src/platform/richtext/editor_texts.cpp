/*
 * Builds the fixed sets of labels for the editor's toolbar and search bar. english() and swahili()
 * each fill every field of a fresh EditorTexts with literal strings. forLocale chooses between the
 * two by the locale's language only, so every language other than Swahili gets the English set.
 */
#include "platform/richtext/editor_texts.h"

namespace richtext {

EditorTexts EditorTexts::english() {
    EditorTexts t;
    t.undo = QStringLiteral("Undo");
    t.redo = QStringLiteral("Redo");
    t.bold = QStringLiteral("Bold");
    t.italic = QStringLiteral("Italic");
    t.underline = QStringLiteral("Underline");
    t.inlineCode = QStringLiteral("Inline code");
    t.subscript = QStringLiteral("Subscript");
    t.superscript = QStringLiteral("Superscript");
    t.clearFormat = QStringLiteral("Clear format");
    t.normal = QStringLiteral("Normal");
    t.heading1 = QStringLiteral("Heading 1");
    t.heading2 = QStringLiteral("Heading 2");
    t.heading3 = QStringLiteral("Heading 3");
    t.numberedList = QStringLiteral("Numbered list");
    t.bulletList = QStringLiteral("Bullet list");
    // The English label reads "Checked list" for the checkList field; the Swahili set below
    // carries its own wording for the same field.
    t.checkList = QStringLiteral("Checked list");
    t.codeBlock = QStringLiteral("Code block");
    t.increaseIndent = QStringLiteral("Increase indent");
    t.decreaseIndent = QStringLiteral("Decrease indent");
    t.search = QStringLiteral("Search");
    t.searchPlaceholder = QStringLiteral("Search in the text");
    t.previousMatch = QStringLiteral("Previous");
    t.nextMatch = QStringLiteral("Next");
    t.closeSearch = QStringLiteral("Close");
    t.noMatches = QStringLiteral("No results");
    return t;
}

// This must set the same fields as english(). Any field left out stays an empty,
// default-constructed QString in this set.
EditorTexts EditorTexts::swahili() {
    EditorTexts t;
    t.undo = QStringLiteral("Tendua");
    t.redo = QStringLiteral("Rudia");
    t.bold = QStringLiteral("Herufi nzito");
    t.italic = QStringLiteral("Herufi za mlalo");
    t.underline = QStringLiteral("Pigia mstari");
    t.inlineCode = QStringLiteral("Msimbo ndani ya mstari");
    t.subscript = QStringLiteral("Maandishi ya chini");
    t.superscript = QStringLiteral("Maandishi ya juu");
    t.clearFormat = QStringLiteral("Futa mtindo");
    t.normal = QStringLiteral("Kawaida");
    t.heading1 = QStringLiteral("Kichwa 1");
    t.heading2 = QStringLiteral("Kichwa 2");
    t.heading3 = QStringLiteral("Kichwa 3");
    t.numberedList = QStringLiteral("Orodha ya namba");
    t.bulletList = QStringLiteral("Orodha ya vitone");
    t.checkList = QStringLiteral("Orodha ya kukagua");
    t.codeBlock = QStringLiteral("Kizuizi cha msimbo");
    t.increaseIndent = QStringLiteral("Ongeza ujongezaji");
    t.decreaseIndent = QStringLiteral("Punguza ujongezaji");
    t.search = QStringLiteral("Tafuta");
    t.searchPlaceholder = QStringLiteral("Tafuta katika maandishi");
    t.previousMatch = QStringLiteral("Iliyotangulia");
    t.nextMatch = QStringLiteral("Inayofuata");
    t.closeSearch = QStringLiteral("Funga");
    t.noMatches = QStringLiteral("Hakuna matokeo");
    return t;
}

// Only language() is compared; territory and script are ignored, so every Swahili locale matches
// whatever its country.
EditorTexts EditorTexts::forLocale(const QLocale& locale) {
    return locale.language() == QLocale::Swahili ? swahili() : english();
}

} // namespace richtext
