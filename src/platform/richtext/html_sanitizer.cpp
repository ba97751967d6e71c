/*
 * Cleans HTML in a single forward scan of the input. sanitizeHtml copies text between tags through
 * escapeText and hands each '<' to parseTag. Each parsed Tag is then dropped with its content,
 * unwrapped, flattened, or written again by renderStartTag, which rebuilds the tag from allowed
 * attributes only and never copies the original markup. A stack of open allowed element names
 * decides which end tags are written, and it closes whatever is still open at the end, so every
 * start tag written gets a matching end tag. Counters for element and table depth unwrap deep
 * nesting.
 */
#include "platform/richtext/html_sanitizer.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace richtext {

namespace {

// Only names in this set reach renderStartTag. Any other tag that is not dropped with its content
// is unwrapped, and its text is kept.
const QSet<QString>& allowedTags() {
    static const QSet<QString> tags = {
        "p", "br", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "blockquote", "div", "span",
        "ol", "ul", "li", "a", "strong", "em", "u", "s", "sub", "sup", "code",
        "table", "thead", "tbody", "tfoot", "tr", "th", "td"};
    return tags;
}

// Removed together with everything inside them.
const QSet<QString>& droppedWithContent() {
    // Only start tags consult this set. A stray end tag with one of these names falls through to
    // the allow-list check, which discards it.
    static const QSet<QString> tags = {
        "script", "style", "iframe", "frame", "frameset", "object", "applet", "embed", "noscript",
        "noembed", "noframes", "template", "textarea", "title", "xmp", "head", "svg", "math",
        "select", "form", "button", "video", "audio", "picture", "canvas", "map", "plaintext"};
    return tags;
}

// Content is raw text up to the matching end tag (no markup inside).
const QSet<QString>& rawTextTags() {
    // Every name here is also in droppedWithContent, because only that branch reads this set.
    static const QSet<QString> tags = {"script", "style", "textarea", "title", "xmp", "iframe",
                                       "noembed", "noframes", "noscript", "plaintext"};
    return tags;
}

// This set is consulted only for dropped tags. A dropped element with a void name has no content
// to skip, so only its start tag is removed.
const QSet<QString>& voidTags() {
    static const QSet<QString> tags = {"br", "img", "input", "embed", "link", "meta", "base", "hr",
                                       "source", "track", "param", "area", "col", "wbr", "frame"};
    return tags;
}

// Qt lays out a table inside a table by laying out its cells several times,
// so each level of nesting multiplies the cost: a few kilobytes of tables
// nested twenty deep would freeze the view for minutes. Elements nested
// deeper than kMaxDepth, and tables nested deeper than kMaxTableDepth, are
// unwrapped: their text stays, in the enclosing element.
constexpr int kMaxDepth = 32;
// This is compared with the number of open table elements. With three tables open, a fourth table
// start tag and everything inside it is flattened.
constexpr int kMaxTableDepth = 3;

bool isTablePart(const QString& tag) {
    static const QSet<QString> tags = {"table", "thead", "tbody", "tfoot", "tr", "th", "td"};
    return tags.contains(tag);
}

struct Attribute {
    QString name;
    QString value;
};

// end is set for '</name'. selfClosing is set only for a '/' directly before '>'. The tag name and
// attribute names are lowercased; values keep their case.
struct Tag {
    QString name;
    QList<Attribute> attributes;
    bool end = false;
    bool selfClosing = false;
};

// These characters may continue a tag name, while parseTag requires the first character to be a
// letter. For example, '<my-tag:x>' gives the name my-tag:x.
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char(':') || c == QLatin1Char('_');
}

// Parses the tag starting at html[pos] == '<'. Returns the index after '>',
// or -1 when this is not a complete tag.
qsizetype parseTag(const QString& html, qsizetype pos, Tag& tag) {
    qsizetype i = pos + 1;
    if (i < html.size() && html.at(i) == QLatin1Char('/')) {
        tag.end = true;
        ++i;
    }
    // When '<' or '</' is not followed by a letter, as in '< b' or '<3', this is not a tag. The
    // caller then keeps the '<' as text.
    if (i >= html.size() || !html.at(i).isLetter()) return -1;
    const qsizetype nameStart = i;
    while (i < html.size() && isNameChar(html.at(i))) ++i;
    tag.name = html.mid(nameStart, i - nameStart).toLower();
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('>')) return i + 1;
        if (c.isSpace()) { ++i; continue; }
        if (c == QLatin1Char('/')) {
            // A '/' is skipped wherever it appears. It marks the tag self-closing only when it
            // sits right before '>'.
            if (i + 1 < html.size() && html.at(i + 1) == QLatin1Char('>')) tag.selfClosing = true;
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        // An attribute name runs until a space, '>', '=' or a '/' that is not its first character.
        while (i < html.size() && !html.at(i).isSpace() && html.at(i) != QLatin1Char('>')
               && html.at(i) != QLatin1Char('=') && !(html.at(i) == QLatin1Char('/') && attrStart != i))
            ++i;
        Attribute attr{html.mid(attrStart, i - attrStart).toLower(), QString()};
        // The name is empty only when the character here is '='. A stray '=' with no name before
        // it is skipped one character at a time.
        if (attr.name.isEmpty()) { ++i; continue; }
        while (i < html.size() && html.at(i).isSpace()) ++i;
        if (i < html.size() && html.at(i) == QLatin1Char('=')) {
            ++i;
            while (i < html.size() && html.at(i).isSpace()) ++i;
            if (i < html.size() && (html.at(i) == QLatin1Char('"') || html.at(i) == QLatin1Char('\''))) {
                const QChar quote = html.at(i);
                const qsizetype close = html.indexOf(quote, i + 1);
                // An unclosed quote means this is not a complete tag. The caller then scans on
                // from the next character, and the '<' becomes text.
                if (close < 0) return -1;
                attr.value = html.mid(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < html.size() && !html.at(i).isSpace() && html.at(i) != QLatin1Char('>')) ++i;
                attr.value = html.mid(valueStart, i - valueStart);
            }
        }
        tag.attributes.append(attr);
    }
    // The input ended before any '>', so there is no complete tag.
    return -1;
}

// Text with its character references kept, but nothing that opens markup.
QString escapeText(const QString& text) {
    // This matches a well-formed reference at the start of the text: up to 7 decimal digits, up to
    // 6 hex digits, or a name of 2 to 32 characters, each ending in ';'. The longest match, '&'
    // plus 32 name characters plus ';', is 34 characters, so the 40-character window at the check
    // below always holds a complete match.
    static const QRegularExpression reference(QStringLiteral("^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z][a-zA-Z0-9]{1,31});"));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>')) out += QLatin1String("&gt;");
        else if (c == QLatin1Char('&')) {
            // For example, '&amp;' and '&#60;' pass through unchanged, while 'a & b' becomes 'a
            // &amp; b'.
            if (reference.match(QStringView(text).mid(i, 40)).hasMatch()) out += c;
            else out += QLatin1String("&amp;");
        } else out += c;
    }
    return out;
}

QString escapeAttribute(const QString& value) {
    // '&' is replaced first so that the entities added by the later replacements are not escaped
    // again. renderStartTag always writes values inside double quotes, which is why '"' is escaped
    // and a single quote is left as it is.
    QString out = value;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

QString decodeAttribute(const QString& value) {
    // Enough to see through scheme obfuscation such as "java&#115;cript:".
    QString out;
    // This matches numeric references with or without the trailing ';'.
    static const QRegularExpression ref(QStringLiteral("&#(x?)([0-9a-fA-F]+);?"));
    qsizetype last = 0;
    auto it = ref.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        out += value.mid(last, m.capturedStart() - last);
        bool ok = false;
        // The base is hex only when the 'x' was captured. A match whose digits do not parse in
        // that base, as with '&#1f;' read as decimal, or whose value falls outside 1 to 0x10FFFF,
        // is removed from the output rather than kept.
        const uint cp = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        if (ok && cp > 0 && cp <= 0x10FFFF) {
            const char32_t c = cp;
            out += QString::fromUcs4(&c, 1);
        }
        last = m.capturedEnd();
    }
    out += value.mid(last);
    // Only '&amp;' and '&colon;' are decoded among the named references, after the numeric pass.
    // For example, 'java&#115;cript&colon;' becomes 'javascript:'.
    return out.replace(QLatin1String("&amp;"), QLatin1String("&"))
        .replace(QLatin1String("&colon;"), QLatin1String(":"));
}

bool safeHref(const QString& raw) {
    QString href = decodeAttribute(raw);
    // Spaces and control characters are removed before parsing, so ' javascript:' or a tab inside
    // the scheme still yields the scheme javascript, which is rejected.
    href.remove(QRegularExpression(QStringLiteral("[\\x00-\\x20]")));
    const QUrl url(href);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // Relative URLs have an empty scheme and are rejected too, so only absolute http, https and
    // mailto links are kept.
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

QString cleanStyle(const QString& style) {
    // The pattern is anchored, so the whole name must match. border-top-color or margin-left pass,
    // while position or border-radius are dropped.
    static const QRegularExpression property(QStringLiteral(
        "^(border-collapse|width|margin(-(top|right|bottom|left))?|"
        "border(-(top|right|bottom|left))?(-(width|style|color))?|"
        "padding(-(top|right|bottom|left))?|text-align|vertical-align|font-weight|background-color)$"));
    // The allowed characters leave out ':', ';', quotes, '/' and backslash, so '1px solid #ccc'
    // passes. A value such as 'url(x)' also fits these characters, which is why the word check
    // below is needed.
    static const QRegularExpression value(QStringLiteral("^[#a-zA-Z0-9 .,%()-]+$"));
    QStringList kept;
    // Decoding before splitting means '&#59;' acts as a separator and 'u&#114;l(' is seen as
    // 'url('.
    const QString decoded = decodeAttribute(style);
    for (const QString& declaration : decoded.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        const QString name = declaration.left(colon).trimmed().toLower();
        const QString v = declaration.mid(colon + 1).trimmed();
        const QString lower = v.toLower();
        if (!property.match(name).hasMatch() || !value.match(v).hasMatch()) continue;
        if (lower.contains(QLatin1String("url")) || lower.contains(QLatin1String("expression"))
            || lower.contains(QLatin1String("var("))) continue;
        // Each kept declaration is rebuilt as 'name: value' and joined with '; '. The width
        // pattern in renderStartTag relies on exactly this form.
        kept << name + QLatin1String(": ") + v;
    }
    return kept.join(QLatin1String("; "));
}

// Builds a new start tag from the name and the allowed attributes. The first occurrence of each
// attribute name wins, and any attribute that matches no branch below is left out.
QString renderStartTag(const Tag& tag) {
    QString out = QLatin1Char('<') + tag.name;
    static const QRegularExpression indentClass(QStringLiteral("^ql-indent-[0-9]{1,2}$"));
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,3}$"));
    // Among the allowed tags, the two-character names starting with 'h' are exactly h1 to h6.
    const bool block = tag.name == QLatin1String("p") || tag.name == QLatin1String("blockquote")
        || (tag.name.size() == 2 && tag.name.at(0) == QLatin1Char('h'));
    const bool tableTag = tag.name == QLatin1String("table") || tag.name == QLatin1String("td")
        || tag.name == QLatin1String("th");
    QSet<QString> seen;
    for (const Attribute& a : tag.attributes) {
        if (seen.contains(a.name)) continue;
        seen.insert(a.name);
        QString value;
        if (tag.name == QLatin1String("a") && a.name == QLatin1String("href")) {
            if (!safeHref(a.value)) continue;
            // The value written is the decoded, trimmed href, so references are resolved once and
            // then escaped again by escapeAttribute.
            value = decodeAttribute(a.value).trimmed();
        } else if (tag.name == QLatin1String("li") && a.name == QLatin1String("data-checked")) {
            // Only the exact lowercase strings are accepted, so 'True' or '1' drops the attribute.
            if (a.value != QLatin1String("true") && a.value != QLatin1String("false")) continue;
            value = a.value;
        } else if (block && a.name == QLatin1String("class")) {
            QStringList classes;
            for (const QString& c : a.value.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (indentClass.match(c).hasMatch()) classes << c;
            if (classes.isEmpty()) continue;
            value = classes.join(QLatin1Char(' '));
        } else if (tableTag && a.name == QLatin1String("style")) {
            value = cleanStyle(a.value);
            if (value.isEmpty()) continue;
        } else if ((tag.name == QLatin1String("td") || tag.name == QLatin1String("th"))
                   && (a.name == QLatin1String("colspan") || a.name == QLatin1String("rowspan"))) {
            // The value must be 1 to 3 digits, so colspan="1000" or "2x" is dropped.
            if (!number.match(a.value).hasMatch()) continue;
            value = a.value;
        } else {
            continue;
        }
        out += QStringLiteral(" %1=\"%2\"").arg(a.name, escapeAttribute(value));
        // Qt's rich text reads a table's width from the attribute only.
        if (tag.name == QLatin1String("table") && a.name == QLatin1String("style")) {
            // The width must follow the start of the string or '; ', so 'border-width: 2px' does
            // not match. For example, 'width: 300px' adds width="300", and 'width: 50%' adds
            // width="50%".
            static const QRegularExpression width(QStringLiteral("(?:^|; )width: ([0-9]{1,4}(?:%|px)?)(?:;|$)"));
            const auto m = width.match(value);
            if (m.hasMatch()) out += QStringLiteral(" width=\"%1\"").arg(QString(m.captured(1)).remove(QStringLiteral("px")));
        }
        // The renderer draws check boxes for list items of these classes.
        if (a.name == QLatin1String("data-checked"))
            out += value == QLatin1String("true") ? QStringLiteral(" class=\"checked\"") : QStringLiteral(" class=\"unchecked\"");
    }
    // A br is always written as '<br/>', whatever form it had.
    return out + (tag.name == QLatin1String("br") ? QStringLiteral("/>") : QStringLiteral(">"));
}

} // namespace

QString sanitizeHtml(const QString& html) {
    QString out;
    QStringList open;  // allowed elements currently open
    int flattenedTables = 0;  // tables open inside one nested too deep
    QHash<QString, int> skippedDeep;  // start tags unwrapped for depth, by name
    qsizetype i = 0;
    // textStart marks the start of text not yet written, while i scans ahead. Text reaches the
    // output only through flushText, so markup is never copied verbatim.
    qsizetype textStart = 0;
    auto flushText = [&](qsizetype end) {
        if (end > textStart) out += escapeText(html.mid(textStart, end - textStart));
    };
    auto skipTo = [&](qsizetype pos) { i = pos; textStart = pos; };

    while (i < html.size()) {
        if (html.at(i) != QLatin1Char('<')) { ++i; continue; }
        // Comments, doctypes, processing instructions, CDATA.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            flushText(i);
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            // An unterminated comment swallows the rest of the input.
            skipTo(end < 0 ? html.size() : end + 3);
            continue;
        }
        // '<!' (doctype, CDATA) and '<?' are skipped up to the first '>' after them.
        if (i + 1 < html.size() && (html.at(i + 1) == QLatin1Char('!') || html.at(i + 1) == QLatin1Char('?'))) {
            flushText(i);
            const qsizetype end = html.indexOf(QLatin1Char('>'), i + 2);
            skipTo(end < 0 ? html.size() : end + 1);
            continue;
        }
        Tag tag;
        const qsizetype after = parseTag(html, i, tag);
        if (after < 0) { ++i; continue; }  // a lone '<': stays text, escaped
        flushText(i);
        skipTo(after);

        if (!tag.end && droppedWithContent().contains(tag.name)) {
            // A self-closing or void tag has no content to skip, so only the tag itself goes.
            if (tag.selfClosing || voidTags().contains(tag.name)) continue;
            if (rawTextTags().contains(tag.name)) {
                static const QString pattern = QStringLiteral("</%1");
                // The content is not parsed, so a '<' inside it cannot end the skip early. For
                // example, '<script>a</b></script>' is skipped up to '</script', matched without
                // regard to case.
                const qsizetype close = html.indexOf(pattern.arg(tag.name), i, Qt::CaseInsensitive);
                // With no end tag, the rest of the input is dropped.
                if (close < 0) { skipTo(html.size()); continue; }
                const qsizetype gt = html.indexOf(QLatin1Char('>'), close);
                skipTo(gt < 0 ? html.size() : gt + 1);
                continue;
            }
            // Skip to the matching end tag, counting nested ones of the same name.
            int depth = 1;
            // For example, '<form><form></form>x</form>y' keeps only 'y': depth goes 1, 2, 1, 0,
            // and the scan resumes after the last '</form>'.
            while (i < html.size() && depth > 0) {
                const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
                if (lt < 0) { i = html.size(); break; }
                Tag inner;
                const qsizetype innerAfter = parseTag(html, lt, inner);
                if (innerAfter < 0) { i = lt + 1; continue; }
                if (inner.name == tag.name && !inner.selfClosing) depth += inner.end ? -1 : 1;
                i = innerAfter;
            }
            skipTo(i);
            continue;
        }
        // For example, '<b>bold</b>' becomes 'bold'.
        if (!allowedTags().contains(tag.name)) continue;  // unwrapped: its text stays
        // Inside a table nested too deep, its parts are unwrapped: cells
        // become text separated by spaces, rows by line breaks.
        if (isTablePart(tag.name) && (flattenedTables > 0 || (tag.name == QLatin1String("table") && !tag.end
                                                              && !tag.selfClosing && open.count(QStringLiteral("table")) >= kMaxTableDepth))) {
            // flattenedTables also counts tables opened inside the flattened one, so normal
            // handling resumes only at the flattened table's own end tag.
            if (tag.name == QLatin1String("table")) flattenedTables += tag.end ? -1 : (tag.selfClosing ? 0 : 1);
            if (tag.end && (tag.name == QLatin1String("td") || tag.name == QLatin1String("th"))) out += QLatin1Char(' ');
            // For example, '<tr><td>a</td><td>b</td></tr>' inside a flattened table becomes 'a b
            // <br/>'.
            if (tag.end && (tag.name == QLatin1String("tr") || tag.name == QLatin1String("table"))) out += QStringLiteral("<br/>");
            continue;
        }
        if (tag.end) {
            // Each end tag that matches a start tag unwrapped for depth is swallowed, one per
            // skipped start. Without this, it would close an open element of the same name further
            // out.
            if (skippedDeep.value(tag.name) > 0) {  // closes an element unwrapped for depth
                --skippedDeep[tag.name];
                continue;
            }
            // The innermost element of that name is closed, along with everything opened after it.
            // With p, strong and em open, '</strong>' writes '</em></strong>'.
            const qsizetype at = open.lastIndexOf(tag.name);
            if (at < 0) continue;  // stray end tag
            while (open.size() > at) out += QStringLiteral("</%1>").arg(open.takeLast());
            continue;
        }
        // br and self-closing tags are never pushed onto the stack, so they neither count toward
        // the depth limit nor are held back by it.
        if (tag.name != QLatin1String("br") && !tag.selfClosing && open.size() >= kMaxDepth) {
            ++skippedDeep[tag.name];
            continue;
        }
        out += renderStartTag(tag);
        if (tag.name != QLatin1String("br")) {
            // A self-closing tag such as '<p/>' becomes the empty pair '<p></p>' and is never
            // pushed.
            if (tag.selfClosing) out += QStringLiteral("</%1>").arg(tag.name);
            else open.append(tag.name);
        }
    }
    // Any trailing text is written first, and then every element still open is closed, innermost
    // first.
    flushText(html.size());
    while (!open.isEmpty()) out += QStringLiteral("</%1>").arg(open.takeLast());
    return out;
}

} // namespace richtext
