#pragma once
// Delta to HTML.
//
// Output conventions: paragraphs in <p>, list items in <li> inside <ol>/<ul>,
// CSS classes with the prefix "ql" (ql-indent-N) instead of inline styles,
// and consecutive lines of the same block kind merged into one element:
//  - plain lines form one <p>, lines separated by <br/>; an empty run is <p><br/></p>;
//  - headings (same level and indent) and block quotes (same indent) merge the same way;
//  - code-block lines form one <pre> holding their raw text joined with "\n", escaped;
//  - list lines of one kind and indent form one list; a deeper run becomes the
//    inner list of the last item of the nearest shallower run before it; check
//    lists are <ul> with <li data-checked="true|false">;
//  - an indented plain line is a <p class="ql-indent-N"> of its own;
//  - inline tags, outermost first: a, sub|sup, strong, em, s, u, code.
// Text is escaped by escapeHtmlText. Embeds produce nothing.

#include "platform/richtext/delta.h"

#include <QJsonArray>
#include <QString>

namespace richtext {

// Throws DeltaFormatError for JSON that is not a Delta or carries a line
// attribute of the wrong type.
QString deltaToHtml(const QJsonArray& ops);
QString deltaToHtml(const Delta& delta);

// Decodes the character references already in `text`, then writes & < > " ' /
// as &amp; &lt; &gt; &quot; &#39; &#47;. Decoding first means text that
// already holds "&amp;" comes out with a single "&amp;".
QString escapeHtmlText(const QString& text);

// Numeric references and the common named ones; unknown names stay as written.
QString decodeHtmlEntities(const QString& text);

} // namespace richtext
