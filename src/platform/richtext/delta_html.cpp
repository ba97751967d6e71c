/*
 * Renders a Delta as HTML and escapes text for it. deltaToHtml splits the document into lines,
 * classifies each by its newline attributes, then groups consecutive lines of one kind:
 * paragraphs, headers and blockquotes join their lines with <br/>, code-block lines become one
 * escaped <pre>, and list lines go to renderListSection, which nests runs by indent. All text,
 * link targets included, passes through escapeHtmlText, which decodes entities before escaping.
 * Unusable attributes throw DeltaFormatError.
 */
#include "platform/richtext/delta_html.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <set>

namespace richtext {

namespace {

// Looks up a named entity's code point; only names listed here decode, and any other &name; passes
// through unchanged. Built once, on first use.
const QHash<QString, char32_t>& namedEntities() {
    static const QHash<QString, char32_t> table = {
        {"amp", '&'},       {"lt", '<'},         {"gt", '>'},        {"quot", '"'},
        {"apos", '\''},     {"nbsp", 0xA0},      {"copy", 0xA9},     {"reg", 0xAE},
        {"trade", 0x2122},  {"hellip", 0x2026},  {"mdash", 0x2014},  {"ndash", 0x2013},
        {"lsquo", 0x2018},  {"rsquo", 0x2019},   {"ldquo", 0x201C},  {"rdquo", 0x201D},
        {"laquo", 0xAB},    {"raquo", 0xBB},     {"bull", 0x2022},   {"middot", 0xB7},
        {"deg", 0xB0},      {"plusmn", 0xB1},    {"times", 0xD7},    {"divide", 0xF7},
        {"euro", 0x20AC},   {"pound", 0xA3},     {"yen", 0xA5},      {"cent", 0xA2},
        {"sect", 0xA7},     {"para", 0xB6},      {"frac12", 0xBD},   {"frac14", 0xBC},
        {"frac34", 0xBE},   {"sup2", 0xB2},      {"sup3", 0xB3},     {"micro", 0xB5},
        {"larr", 0x2190},   {"rarr", 0x2192},    {"uarr", 0x2191},   {"darr", 0x2193},
        {"harr", 0x2194},   {"le", 0x2264},      {"ge", 0x2265},     {"ne", 0x2260},
        {"asymp", 0x2248},  {"infin", 0x221E},   {"minus", 0x2212},  {"shy", 0xAD},
        {"iexcl", 0xA1},    {"iquest", 0xBF},    {"alpha", 0x3B1},   {"beta", 0x3B2},
        {"gamma", 0x3B3},   {"delta", 0x3B4},    {"pi", 0x3C0},      {"sigma", 0x3C3},
        {"theta", 0x3B8},   {"lambda", 0x3BB},   {"mu", 0x3BC},      {"omega", 0x3C9},
    };
    return table;
}

QString fromCodePoint(char32_t cp) {
    // Code points above U+FFFF come out as a surrogate pair.
    return QString::fromUcs4(&cp, 1);
}

// Line kinds, from the newline's attributes.
enum class Kind { Paragraph, Header, CodeBlock, Blockquote, List };

// A classified line: header is used only by Header and list only by List, while indent is read for
// every kind.
struct Line {
    QList<DeltaOp> inlines;
    Kind kind = Kind::Paragraph;
    int header = 0;
    QString list;     // ordered, bullet, checked, unchecked
    int indent = 0;
};

// Absent or null reads as 0; a whole-number double or numeric string is accepted (2.0 or "2" give
// 2), while 2.5, "x", a bool or a value outside lo..hi throws.
int intAttribute(const QJsonObject& attrs, const QString& key, int lo, int hi) {
    const QJsonValue v = attrs.value(key);
    if (v.isUndefined() || v.isNull()) return 0;
    bool ok = false;
    int n = 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A fraction differs from its int cast (2.5 against 2), which leaves ok false.
        ok = d == static_cast<double>(static_cast<int>(d));
        n = static_cast<int>(d);
    } else if (v.isString()) {
        n = v.toString().toInt(&ok);
    }
    if (!ok || n < lo || n > hi)
        throw DeltaFormatError(QStringLiteral("attribute \"%1\" has an unusable value").arg(key));
    return n;
}

Line classify(const DeltaLine& src) {
    Line line;
    line.inlines = src.inlines;
    const QJsonObject& a = src.attributes;
    // Indent is read before the kind, so an unusable indent throws even on a code-block line.
    line.indent = intAttribute(a, QStringLiteral("indent"), 0, 1000);
    // With several line attributes, code-block wins, then list, then header, then blockquote;
    // code-block counts only if its value converts to true, e.g. true or a language name.
    if (a.contains(QStringLiteral("code-block")) && a.value(QStringLiteral("code-block")).toVariant().toBool()) {
        line.kind = Kind::CodeBlock;
    } else if (a.contains(QStringLiteral("list"))) {
        // A non-string list value reads as an empty string and so throws as unknown.
        const QString list = a.value(QStringLiteral("list")).toString();
        if (list != QLatin1String("ordered") && list != QLatin1String("bullet")
            && list != QLatin1String("checked") && list != QLatin1String("unchecked"))
            throw DeltaFormatError(QStringLiteral("unknown list kind"));
        line.kind = Kind::List;
        line.list = list;
    } else if (const int header = intAttribute(a, QStringLiteral("header"), 0, 6); header > 0) {
        line.header = header;
        line.kind = Kind::Header;
    } else if (a.value(QStringLiteral("blockquote")).toBool()) {
        line.kind = Kind::Blockquote;
    }
    return line;
}

// Checked and unchecked items share the "check" family, so a to-do list mixing both stays one
// list.
QString listFamily(const QString& list) {
    return list == QLatin1String("checked") || list == QLatin1String("unchecked") ? QStringLiteral("check") : list;
}

// Allows relative URLs (no scheme) plus http, https and mailto; other schemes and invalid URLs
// leave the text unlinked.
bool safeLink(const QString& href) {
    const QUrl url(href.trimmed());
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme.isEmpty() || scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto");
}

QString renderInline(const DeltaOp& op) {
    if (!op.isText()) return {};  // embeds are not rendered
    const QJsonObject& a = op.attributes;
    // Tags open in the order of the checks below and close in reverse, so link is outermost and
    // code innermost: bold plus italic gives <strong><em>x</em></strong>.
    QStringList open;
    QStringList close;
    auto wrap = [&](const QString& start, const QString& tag) {
        open << start;
        close.prepend(QStringLiteral("</%1>").arg(tag));
    };
    const QString link = a.value(QStringLiteral("link")).toString();
    if (!link.isEmpty() && safeLink(link))
        wrap(QStringLiteral("<a href=\"%1\">").arg(escapeHtmlText(link.trimmed())), QStringLiteral("a"));
    const QJsonValue script = a.value(QStringLiteral("script"));
    // Absent, null or false means none; "sub" gives <sub> and any other value gives <sup>.
    if (!script.isUndefined() && !script.isNull() && !(script.isBool() && !script.toBool())) {
        const QString tag = script.toString() == QLatin1String("sub") ? QStringLiteral("sub") : QStringLiteral("sup");
        wrap(QStringLiteral("<%1>").arg(tag), tag);
    }
    if (a.value(QStringLiteral("bold")).toBool()) wrap(QStringLiteral("<strong>"), QStringLiteral("strong"));
    if (a.value(QStringLiteral("italic")).toBool()) wrap(QStringLiteral("<em>"), QStringLiteral("em"));
    if (a.value(QStringLiteral("strike")).toBool()) wrap(QStringLiteral("<s>"), QStringLiteral("s"));
    if (a.value(QStringLiteral("underline")).toBool()) wrap(QStringLiteral("<u>"), QStringLiteral("u"));
    if (a.value(QStringLiteral("code")).toBool()) wrap(QStringLiteral("<code>"), QStringLiteral("code"));
    return open.join(QString()) + escapeHtmlText(op.text()) + close.join(QString());
}

QString renderInlines(const Line& line) {
    QString html;
    for (const DeltaOp& op : line.inlines) html += renderInline(op);
    return html;
}

// Lines joined with <br/>; an element with no content holds a single <br/>.
QString joinLines(const QList<Line>& lines) {
    QStringList parts;
    for (const Line& l : lines) parts << renderInlines(l);
    // Example: lines "a", "" and "b" give "a<br/><br/>b"; an empty line still adds its separator.
    const QString html = parts.join(QStringLiteral("<br/>"));
    return html.isEmpty() ? QStringLiteral("<br/>") : html;
}

QString indentClass(int indent) {
    // Indent 2 gives ` class="ql-indent-2"`, leading space included, ready to follow the tag name.
    return indent > 0 ? QStringLiteral(" class=\"ql-indent-%1\"").arg(indent) : QString();
}

// ---- lists -------------------------------------------------------------

struct ListRun;

// The nested list, if any, renders inside this item's <li> after its text.
struct ListItem {
    Line line;
    std::shared_ptr<ListRun> inner;
};

// Consecutive items of one family (ordered, bullet or check) and one indent.
struct ListRun {
    QString family;
    int indent = 0;
    QList<ListItem> items;
};

QString renderList(const ListRun& run) {
    // Only ordered lists become <ol>; bullet and check lists are <ul>, with check items marked by
    // data-checked.
    const QString tag = run.family == QLatin1String("ordered") ? QStringLiteral("ol") : QStringLiteral("ul");
    QString html = QStringLiteral("<%1>").arg(tag);
    for (const ListItem& item : run.items) {
        if (item.line.list == QLatin1String("checked"))
            html += QStringLiteral("<li data-checked=\"true\">");
        else if (item.line.list == QLatin1String("unchecked"))
            html += QStringLiteral("<li data-checked=\"false\">");
        else
            html += QStringLiteral("<li>");
        html += renderInlines(item.line);
        if (item.inner) html += renderList(*item.inner);
        html += QStringLiteral("</li>");
    }
    return html + QStringLiteral("</%1>").arg(tag);
}

// One section of consecutive list lines.
QString renderListSection(const QList<Line>& lines) {
    // Runs of one kind and one indent.
    QList<std::shared_ptr<ListRun>> runs;
    for (const Line& l : lines) {
        const QString family = listFamily(l.list);
        // A change of family or indent starts a new run: bullet, bullet, ordered at indent 0 gives
        // two runs.
        if (runs.isEmpty() || runs.last()->family != family || runs.last()->indent != l.indent) {
            auto run = std::make_shared<ListRun>();
            run->family = family;
            run->indent = l.indent;
            runs.append(run);
        }
        runs.last()->items.append(ListItem{l, nullptr});
    }
    // Deepest runs first: each goes under the last item of the nearest run
    // before it with a smaller indent; a later run for the same item joins
    // the inner list already there.
    std::set<int, std::greater<int>> indents;
    // Indent-0 runs are never nested; the set is ordered deepest first, so each run already holds
    // its own children when it moves under its parent.
    for (const auto& r : runs) if (r->indent > 0) indents.insert(r->indent);
    for (int indent : indents) {
        for (qsizetype i = 0; i < runs.size();) {
            if (runs[i]->indent != indent) { ++i; continue; }
            bool placed = false;
            // With no earlier run of smaller indent (e.g. a section that opens at indent 1), the
            // run stays top-level.
            for (qsizetype j = i - 1; j >= 0; --j) {
                if (runs[j]->indent < indent) {
                    ListItem& parent = runs[j]->items.last();
                    // An existing nested list takes the items and keeps its own family, so they
                    // render with its tag.
                    if (parent.inner) parent.inner->items += runs[i]->items;
                    else parent.inner = runs[i];
                    placed = true;
                    break;
                }
            }
            // Removing the run shifts the next one to i, so i advances only when nothing was
            // placed.
            if (placed) runs.removeAt(i);
            else ++i;
        }
    }
    // Neighbouring top-level runs of the same kind form one list.
    QString html;
    std::shared_ptr<ListRun> pending;
    for (const auto& r : runs) {
        // Example: bullet at 0, ordered at 1 (nested), bullet at 0 leave two top-level bullet runs
        // that merge into one <ul>.
        if (pending && pending->family == r->family) {
            pending->items += r->items;
            continue;
        }
        if (pending) html += renderList(*pending);
        // A copy, so appending later items leaves the run held in runs unchanged.
        pending = std::make_shared<ListRun>(*r);
    }
    if (pending) html += renderList(*pending);
    return html;
}

} // namespace

// Decodes &name;, &#decimal; and &#xhex; references; anything else, including an & with no ;
// within 32 characters, is copied as is.
QString decodeHtmlEntities(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) { out += c; ++i; continue; }
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i + 1);
        if (semi < 0 || semi - i > 32) { out += c; ++i; continue; }
        const QString name = text.mid(i + 1, semi - i - 1);
        bool decoded = false;
        if (name.startsWith(QLatin1Char('#')) && name.size() > 1) {
            bool ok = false;
            uint cp = 0;
            if (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'))
                cp = name.mid(2).toUInt(&ok, 16);
            else
                cp = name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values beyond U+10FFFF stay encoded, as does "&#x;" whose empty
            // number fails to parse.
            if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                out += fromCodePoint(static_cast<char32_t>(cp));
                decoded = true;
            }
        } else {
            const auto it = namedEntities().constFind(name);
            if (it != namedEntities().constEnd()) {
                out += fromCodePoint(it.value());
                decoded = true;
            }
        }
        // On failure only the & is consumed, and the rest of the reference is copied character by
        // character.
        if (decoded) i = semi + 1;
        else { out += c; ++i; }
    }
    return out;
}

QString escapeHtmlText(const QString& text) {
    // Decoding first means "&amp;" and "&" both come out as "&amp;", so escaping already-escaped
    // text gives the same result.
    const QString plain = decodeHtmlEntities(text);
    QString out;
    out.reserve(plain.size() + plain.size() / 8);
    for (const QChar c : plain) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case '/': out += QLatin1String("&#47;"); break;
        default: out += c;
        }
    }
    return out;
}

QString deltaToHtml(const QJsonArray& ops) {
    // Parsing through fromJson first makes malformed JSON throw instead of rendering.
    return deltaToHtml(Delta::fromJson(ops));
}

QString deltaToHtml(const Delta& delta) {
    QList<Line> lines;
    // Classifying every line up front makes a bad attribute anywhere throw before any HTML is
    // built.
    for (const DeltaLine& l : delta.lines()) lines.append(classify(l));

    QString html;
    qsizetype i = 0;
    while (i < lines.size()) {
        const Line& first = lines[i];
        qsizetype j = i + 1;
        // Moves j past the following lines of the same block, so [i, j) is the block.
        auto extend = [&](auto sameGroup) {
            while (j < lines.size() && sameGroup(lines[j])) ++j;
        };
        switch (first.kind) {
        case Kind::Paragraph:
            // An indented paragraph line gets its own <p> with its indent class; only unindented
            // paragraph lines are grouped.
            if (first.indent > 0) {
                html += QStringLiteral("<p%1>%2</p>").arg(indentClass(first.indent), joinLines({first}));
            } else {
                extend([](const Line& l) { return l.kind == Kind::Paragraph && l.indent == 0; });
                html += QStringLiteral("<p>%1</p>").arg(joinLines(lines.mid(i, j - i)));
            }
            break;
        case Kind::Header:
            // Headers group only with the same level and indent: two consecutive h1 lines become
            // one <h1> joined by <br/>.
            extend([&](const Line& l) {
                return l.kind == Kind::Header && l.header == first.header && l.indent == first.indent;
            });
            html += QStringLiteral("<h%1%2>%3</h%1>")
                        .arg(QString::number(first.header), indentClass(first.indent), joinLines(lines.mid(i, j - i)));
            break;
        case Kind::Blockquote:
            extend([&](const Line& l) { return l.kind == Kind::Blockquote && l.indent == first.indent; });
            html += QStringLiteral("<blockquote%1>%2</blockquote>")
                        .arg(indentClass(first.indent), joinLines(lines.mid(i, j - i)));
            break;
        case Kind::CodeBlock: {
            // Code lines group whatever their indent; inline attributes and embeds are dropped,
            // and the joined text is escaped once.
            extend([](const Line& l) { return l.kind == Kind::CodeBlock; });
            QStringList raw;
            for (qsizetype k = i; k < j; ++k) {
                QString text;
                for (const DeltaOp& op : lines[k].inlines)
                    if (op.isText()) text += op.text();
                raw << text;
            }
            html += QStringLiteral("<pre>%1</pre>").arg(escapeHtmlText(raw.join(QLatin1Char('\n'))));
            break;
        }
        case Kind::List:
            // All consecutive list lines, of any family or indent, form one section so that
            // nesting can span them.
            extend([](const Line& l) { return l.kind == Kind::List; });
            html += renderListSection(lines.mid(i, j - i));
            break;
        }
        // Every case leaves j greater than i, so the loop always advances.
        i = j;
    }
    return html;
}

} // namespace richtext
