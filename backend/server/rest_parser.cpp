/*
 * Turns URL query parameters into a `ParsedQuery`: a select tree, column lists, and per-level
 * filters, logic trees, ordering and paging. `parseQuery` walks each key/value pair. It sends
 * `select`, `columns` and `on_conflict` to their own parsers and skips `apikey`. Every other key
 * is read as a dot path whose last segment chooses the kind of parameter, and the rest of the path
 * names the embedding level it applies to. Select text goes through `stripSpaces` and the
 * recursive-descent `SelectParser`. `or`/`and` values go through `LogicParser`, which shares the
 * operator set and `parseInList` with plain filters. Every failure ends in `parseError`, so a
 * caller gets either a complete parse or an `ApiError` 400 with code PGRST100.
 */
#include "server/rest_parser.h"

#include <QSet>

namespace backend {

namespace {

// Nesting the parsers accept: far beyond what a client asks for, and a bound
// on the recursion here and on the size of the SQL built from it.
constexpr int kMaxEmbedDepth = 8;
// Checked once per parenthesised group in `LogicParser::parseList`, so the outermost group already
// counts as level one.
constexpr int kMaxLogicDepth = 16;

// The set is built once, on the first call. Membership decides whether `parseOperation` accepts an
// operator, and whether a word in a logic-tree leaf ends the field path.
const QSet<QString>& operators() {
    static const QSet<QString> ops{"eq",  "neq", "gt",  "gte", "lt",  "lte",        "like", "ilike", "match",
                                   "imatch", "is", "isdistinct", "in", "cs", "cd", "ov", "sl", "sr",
                                   "nxr", "nxl", "adj", "fts", "plfts", "phfts", "wfts"};
    return ops;
}

// Always throws. The column is `pos + 1`, so an error at offset 0 is reported as column 1.
[[noreturn]] void parseError(const QString& what, const QString& input, qsizetype pos, const QString& details) {
    throw ApiError(400, "PGRST100",
                   QStringLiteral("\"failed to parse %1 (%2)\" (line 1, column %3)").arg(what, input).arg(pos + 1),
                   details);
}

// A position at or past the end of the text gives "unexpected end of input" rather than indexing
// out of range.
QString unexpected(const QString& text, qsizetype pos) {
    return pos >= text.size() ? QStringLiteral("unexpected end of input")
                              : QStringLiteral("unexpected \"%1\"").arg(text[pos]);
}

// Removes white space outside double quotes.
QString stripSpaces(const QString& text) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, a backslash and the character after it are copied as a pair, so an
        // escaped quote does not end the quoted part. For example, `a, "b c"` becomes `a,"b c"`.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c.isSpace())
            continue;
        out += c;
    }
    return out;
}

// Splits on `sep` outside double quotes and parentheses; quotes are kept.
QStringList splitTop(const QString& text, QChar sep) {
    QStringList parts;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        // Only a separator at depth zero and outside quotes splits. For example, `a.b,c(d,e)`
        // split on ',' gives `a.b` and `c(d,e)`; the last part is always appended, even when it is
        // empty.
        if (!quoted && depth == 0 && c == sep) {
            parts.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    parts.append(current);
    return parts;
}

// Removes the surrounding quotes and drops each backslash in front of the character it escapes, so
// `"a\"b"` becomes `a"b`. The `i + 2` bound keeps a backslash just before the closing quote as a
// literal character.
QString unquoteName(const QString& name) {
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
        QString out;
        for (qsizetype i = 1; i + 1 < name.size(); ++i) {
            if (name[i] == '\\' && i + 2 < name.size())
                ++i;
            out += name[i];
        }
        return out;
    }
    return name;
}

// A cursor (`m_pos`) over text whose spaces outside quotes are already gone; `m_depth` counts how
// deeply the current embed is nested.
class SelectParser {
public:
    explicit SelectParser(QString text) : m_text(std::move(text)) {}

    // The whole text must be consumed. A stray ')' at top level stops `parseItems` early and fails
    // here.
    QList<SelectItem> parseAll() {
        QList<SelectItem> items = parseItems();
        if (m_pos != m_text.size())
            fail();
        return items;
    }

private:
    [[noreturn]] void fail() { parseError("select", m_text, m_pos, unexpected(m_text, m_pos)); }
    bool peek(const char* s) const { return m_text.mid(m_pos).startsWith(QLatin1String(s)); }

    QList<SelectItem> parseItems() {
        QList<SelectItem> items;
        // An empty list is allowed only right before ')', so `rel()` gives an embed with no
        // children.
        if (m_pos < m_text.size() && m_text[m_pos] == ')')
            return items;
        items.append(parseItem());
        while (m_pos < m_text.size() && m_text[m_pos] == ',') {
            ++m_pos;
            items.append(parseItem());
        }
        return items;
    }

    QString parseName() {
        const qsizetype start = m_pos;
        // A quoted name runs to the next unescaped quote, and an unterminated one fails. An
        // unquoted name is a run of letters, digits, '_', '$' and '-', and must not be empty.
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != '"') {
                if (m_text[m_pos] == '\\')
                    ++m_pos;
                ++m_pos;
            }
            if (m_pos >= m_text.size())
                fail();
            ++m_pos;
            return unquoteName(m_text.mid(start, m_pos - start));
        }
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isLetterOrNumber() || c == '_' || c == '$' || c == '-')
                ++m_pos;
            else
                break;
        }
        if (m_pos == start)
            fail();
        return m_text.mid(start, m_pos - start);
    }

    // Accepts `*`, or `[alias:][...]name[!hint...](children)` for an embed, or
    // `[alias:]name[::cast]` for a column.
    SelectItem parseItem() {
        SelectItem item;
        if (m_pos < m_text.size() && m_text[m_pos] == '*') {
            ++m_pos;
            item.kind = SelectItem::Star;
            return item;
        }
        if (peek("...")) {
            m_pos += 3;
            item.spread = true;
        }
        QString first = parseName();
        // A single ':' introduces an alias and '::' introduces a cast. For `total:amount::text`
        // this gives alias `total`, name `amount` and cast `text`. A name that already had `...`
        // cannot take an alias.
        if (!item.spread && m_pos < m_text.size() && m_text[m_pos] == ':' && !peek("::")) {
            ++m_pos;
            item.alias = first;
            if (peek("...")) {
                m_pos += 3;
                item.spread = true;
            }
            first = parseName();
        }
        item.name = first;
        // `!inner` sets `inner` and `!left` is dropped; any other hint is kept in order. For
        // example, `author!fk_a!inner(name)` gives hints `[fk_a]` with `inner` set.
        while (m_pos < m_text.size() && m_text[m_pos] == '!') {
            ++m_pos;
            const QString hint = parseName();
            if (hint == "inner")
                item.inner = true;
            else if (hint != "left")
                item.hints.append(hint);
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '(') {
            // The depth goes up before recursing and back down after, so sibling embeds do not add
            // to each other's depth.
            if (++m_depth > kMaxEmbedDepth)
                parseError("select", m_text, m_pos,
                           QStringLiteral("embedded resources nested deeper than %1 levels").arg(kMaxEmbedDepth));
            ++m_pos;
            item.kind = SelectItem::Embed;
            item.children = parseItems();
            --m_depth;
            if (m_pos >= m_text.size() || m_text[m_pos] != ')')
                fail();
            ++m_pos;
            return item;
        }
        // Hints, `!inner` and `...` are accepted only on an embed, so a plain column that carries
        // any of them fails.
        if (!item.hints.isEmpty() || item.inner || item.spread)
            fail();
        if (peek("::")) {
            m_pos += 2;
            item.cast = parseName();
        }
        return item;
    }

    QString m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

// Splits `(a,"b,c", d)` into `a`, `b,c` and `d`. Quoted elements lose their backslash escapes;
// unquoted ones are trimmed and may not hold parentheses. `()` or `( )` gives an empty list, and
// `(a,)` gives `a` and an empty element.
QStringList parseInList(const QString& text, const QString& whole) {
    // text starts with '(' and ends with ')'
    if (text.size() < 2 || !text.startsWith('(') || !text.endsWith(')'))
        parseError("filter", whole, 0, QStringLiteral("expecting a list in parentheses"));
    QStringList out;
    const QString inner = text.mid(1, text.size() - 2);
    qsizetype pos = 0;
    while (pos < inner.size() && inner[pos].isSpace())
        ++pos;
    if (pos >= inner.size())
        return out;
    while (true) {
        QString element;
        if (pos < inner.size() && inner[pos] == '"') {
            ++pos;
            bool closed = false;
            while (pos < inner.size()) {
                const QChar c = inner[pos++];
                if (c == '\\' && pos < inner.size()) {
                    element += inner[pos++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    element += c;
                }
            }
            if (!closed)
                parseError("filter", whole, pos, QStringLiteral("unterminated quoted value"));
            while (pos < inner.size() && inner[pos].isSpace())
                ++pos;
            if (pos < inner.size() && inner[pos] != ',')
                parseError("filter", whole, pos, unexpected(inner, pos));
        } else {
            while (pos < inner.size() && inner[pos] != ',')
                element += inner[pos++];
            if (element.contains(')') || element.contains('('))
                parseError("filter", whole, pos, QStringLiteral("unexpected parenthesis in an unquoted value"));
            element = element.trimmed();
        }
        out.append(element);
        if (pos >= inner.size())
            break;
        ++pos; // ','
    }
    return out;
}

// Parses "[not.]op[(modifier)].value" after the column.
Filter parseOperation(const QString& column, const QString& text, const QString& whole) {
    Filter f;
    f.column = column;
    QString rest = text;
    if (rest.startsWith(QLatin1String("not."))) {
        f.negate = true;
        rest = rest.mid(4);
    }
    qsizetype i = 0;
    // The operator is the run of letters after an optional `not.`. Anything else first, such as a
    // digit, leaves it empty, and the lookup below refuses it.
    while (i < rest.size() && rest[i].isLetter())
        ++i;
    f.op = rest.left(i);
    if (!operators().contains(f.op))
        parseError("filter", whole, 0, QStringLiteral("unknown operator \"%1\"").arg(f.op));
    // A modifier is accepted in two cases. `any`/`all` are allowed on the listed comparison and
    // pattern operators, and the `*fts` operators take any non-empty text search configuration.
    // For example, `like(any).{a*,b*}` gives op `like`, modifier `any` and value `{a*,b*}`.
    if (i < rest.size() && rest[i] == '(') {
        const qsizetype close = rest.indexOf(')', i);
        if (close < 0)
            parseError("filter", whole, i, unexpected(rest, rest.size()));
        f.modifier = rest.mid(i + 1, close - i - 1);
        i = close + 1;
        const bool quantifier = f.modifier == "any" || f.modifier == "all";
        const bool textSearch = f.op.endsWith("fts");
        if (!(quantifier && QSet<QString>{"eq", "like", "ilike", "gt", "gte", "lt", "lte", "match", "imatch"}.contains(f.op)) &&
            !textSearch)
            parseError("filter", whole, i, QStringLiteral("unexpected modifier \"%1\"").arg(f.modifier));
        if (textSearch && f.modifier.isEmpty())
            parseError("filter", whole, i, QStringLiteral("empty text search configuration"));
    }
    if (i >= rest.size() || rest[i] != '.')
        parseError("filter", whole, i, unexpected(rest, i));
    f.value = rest.mid(i + 1);
    // For `in`, the raw text stays in `value` and the parsed elements also go into `list`.
    if (f.op == "in")
        f.list = parseInList(f.value, whole);
    // `is` values are lowercased and limited to five words, so `IS.NULL` is not accepted but
    // `is.NULL` becomes `null`.
    if (f.op == "is") {
        const QString v = f.value.toLower();
        if (v != "null" && v != "not_null" && v != "true" && v != "false" && v != "unknown")
            parseError("filter", whole, i + 1, QStringLiteral("expecting null, not_null, true, false or unknown"));
        f.value = v;
    }
    return f;
}

// Parses a parenthesised, comma-separated list of terms. A term is either a nested
// `and(...)`/`or(...)`, optionally prefixed with `not.`, or a leaf
// `path.column.[not.]op[(mod)].value`. Spaces are skipped only around terms.
class LogicParser {
public:
    explicit LogicParser(QString text) : m_text(std::move(text)) {}

    QList<Condition> parseList() {
        if (++m_depth > kMaxLogicDepth)
            parseError("logic tree", m_text, m_pos,
                       QStringLiteral("and/or groups nested deeper than %1 levels").arg(kMaxLogicDepth));
        expect('(');
        QList<Condition> items;
        skipSpaces();
        items.append(parseTerm());
        skipSpaces();
        while (at(',')) {
            ++m_pos;
            skipSpaces();
            items.append(parseTerm());
            skipSpaces();
        }
        expect(')');
        --m_depth;
        return items;
    }

    void finish() {
        if (m_pos != m_text.size())
            fail();
    }

private:
    [[noreturn]] void fail() { parseError("logic tree", m_text, m_pos, unexpected(m_text, m_pos)); }
    bool at(QChar c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    void expect(QChar c) {
        if (!at(c))
            fail();
        ++m_pos;
    }
    void skipSpaces() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    bool startsWith(const char* s) const { return m_text.mid(m_pos).startsWith(QLatin1String(s)); }

    QString readName() {
        const qsizetype start = m_pos;
        if (at('"')) {
            ++m_pos;
            while (m_pos < m_text.size() && !at('"')) {
                if (at('\\'))
                    ++m_pos;
                ++m_pos;
            }
            expect('"');
            return unquoteName(m_text.mid(start, m_pos - start));
        }
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isLetterOrNumber() || c == '_' || c == '$' || c == '-')
                ++m_pos;
            else
                break;
        }
        if (m_pos == start)
            fail();
        return m_text.mid(start, m_pos - start);
    }

    Condition parseTerm() {
        Condition c;
        bool negate = false;
        // `not.` is taken as group negation only right before `and(` or `or(`; the cursor skips
        // just the four characters of `not.`.
        if (startsWith("not.and(") || startsWith("not.or(")) {
            negate = true;
            m_pos += 4;
        }
        if (startsWith("and(") || startsWith("or(")) {
            const bool isOr = startsWith("or(");
            // Only the word is skipped; `parseList` consumes the '(' itself.
            m_pos += isOr ? 2 : 3;
            c.kind = isOr ? Condition::Or : Condition::And;
            c.negate = negate;
            c.children = parseList();
            return c;
        }
        // Leaf: field[.field...].[not.]op[(mod)].value
        QStringList names;
        // The first segment is always a name, even one spelled like an operator, so `in.eq.1`
        // filters a column called `in`.
        names.append(readName());
        Filter f;
        // Each later segment either ends the path or extends it. It ends the path when it is
        // `not.` followed by an operator, or an operator followed by '.' or '('. Otherwise it
        // becomes another path segment. For example, `author.name.eq.Bob` gives path `[author]`,
        // column `name`, op `eq` and value `Bob`.
        while (true) {
            expect('.');
            const qsizetype save = m_pos;
            const QString word = readName();
            if (word == "not" && at('.')) {
                f.negate = true;
                ++m_pos;
                const QString op = readName();
                if (!operators().contains(op))
                    fail();
                f.op = op;
                break;
            }
            if (operators().contains(word) && (at('.') || at('('))) {
                f.op = word;
                break;
            }
            if (at('.')) {
                names.append(word);
                continue;
            }
            // Moving back makes the error point at the start of the word that was neither an
            // operator nor a segment.
            m_pos = save;
            fail();
        }
        // The modifier is taken verbatim up to the first ')', without the checks `parseOperation`
        // applies.
        if (at('(')) {
            const qsizetype close = m_text.indexOf(')', m_pos);
            if (close < 0)
                fail();
            f.modifier = m_text.mid(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
        }
        expect('.');
        f.column = names.takeLast();
        f.path = names;
        // Finds the ')' that closes the list by skipping quoted parts and escapes, then passes the
        // raw `(...)` text to `parseInList`.
        if (f.op == "in") {
            const qsizetype start = m_pos;
            expect('(');
            bool quoted = false;
            while (m_pos < m_text.size()) {
                const QChar ch = m_text[m_pos];
                if (quoted && ch == '\\') {
                    m_pos += 2;
                    continue;
                }
                if (ch == '"')
                    quoted = !quoted;
                else if (!quoted && ch == ')')
                    break;
                ++m_pos;
            }
            expect(')');
            f.value = m_text.mid(start, m_pos - start);
            f.list = parseInList(f.value, m_text);
        } else {
            f.value = readValue();
        }
        if (f.op == "is") {
            f.value = f.value.toLower();
            if (f.value != "null" && f.value != "not_null" && f.value != "true" && f.value != "false" &&
                f.value != "unknown")
                fail();
        }
        c.kind = Condition::Leaf;
        c.leaf = f;
        return c;
    }

    // A quoted value is unescaped and must be followed by ',' or ')', so `name.eq."a,b"` keeps its
    // comma. A `{...}` value runs through the first '}', braces included. Otherwise the value runs
    // up to the next ',' or ')'.
    QString readValue() {
        QString value;
        if (at('"')) {
            ++m_pos;
            while (m_pos < m_text.size() && !at('"')) {
                if (at('\\') && m_pos + 1 < m_text.size())
                    ++m_pos;
                value += m_text[m_pos++];
            }
            expect('"');
            skipSpaces();
            if (!at(',') && !at(')'))
                fail();
            return value;
        }
        if (at('{')) {
            const qsizetype close = m_text.indexOf('}', m_pos);
            if (close < 0)
                fail();
            value = m_text.mid(m_pos, close - m_pos + 1);
            m_pos = close + 1;
            return value;
        }
        while (m_pos < m_text.size() && !at(',') && !at(')'))
            value += m_text[m_pos++];
        return value;
    }

    QString m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

// Rejects text that is not a number, negative values, and a leading '+' that `toLongLong` would
// accept. For example, "10" gives 10.
std::optional<qint64> parseCount(const QString& what, const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0 || text.startsWith('+'))
        parseError(what, text, 0, QStringLiteral("expecting a non-negative integer"));
    return value;
}

} // namespace

QList<SelectItem> parseSelect(const QString& text) {
    const QString stripped = stripSpaces(text);
    // An empty or all-space select becomes a single `*` item.
    if (stripped.isEmpty())
        return {SelectItem{SelectItem::Star, {}, {}, {}, {}, false, false, {}}};
    return SelectParser(stripped).parseAll();
}

// The value is also passed as the text for error messages, so they quote only what follows the
// '='.
Condition parseFilterValue(const QString& column, const QString& value) {
    Condition c;
    c.leaf = parseOperation(column, value, value);
    return c;
}

// `value` is the parenthesised list itself, such as `(a.eq.1,b.gt.2)` for the key `or`; `finish`
// rejects anything after its closing ')'.
Condition parseLogicTree(bool isOr, bool negate, const QString& value) {
    LogicParser parser(value);
    Condition c;
    c.kind = isOr ? Condition::Or : Condition::And;
    c.negate = negate;
    c.children = parser.parseList();
    parser.finish();
    return c;
}

// Each comma-separated term is `column[.asc|.desc][.nullsfirst|.nullslast]`. The nulls suffix is
// removed first because it comes last. For example, `name.desc.nullslast` gives column `name`,
// `desc` true and `nulls` 2; `nullsfirst` gives 1.
QList<OrderTerm> parseOrder(const QString& text) {
    QList<OrderTerm> terms;
    for (const QString& raw : splitTop(stripSpaces(text), ',')) {
        if (raw.isEmpty() || raw.contains('('))
            parseError("order", text, 0, QStringLiteral("expecting a column name"));
        QStringList parts = splitTop(raw, '.');
        OrderTerm term;
        if (parts.size() > 1 && (parts.last() == "nullsfirst" || parts.last() == "nullslast")) {
            term.nulls = parts.takeLast() == "nullsfirst" ? 1 : 2;
        }
        if (parts.size() > 1 && (parts.last() == "asc" || parts.last() == "desc")) {
            term.desc = parts.takeLast() == "desc";
        }
        if (parts.size() != 1 || parts[0].isEmpty())
            parseError("order", text, 0, QStringLiteral("unexpected \"%1\"").arg(raw));
        term.column = unquoteName(parts[0]);
        terms.append(term);
    }
    return terms;
}

// Names are comma-separated with their quotes removed; an empty part, such as one left by a
// trailing comma, fails.
QStringList parseColumnList(const QString& text) {
    QStringList out;
    for (const QString& part : splitTop(stripSpaces(text), ',')) {
        const QString name = unquoteName(part);
        if (name.isEmpty())
            parseError("columns", text, 0, QStringLiteral("expecting a column name"));
        out.append(name);
    }
    return out;
}

ParsedQuery parseQuery(const QList<QPair<QString, QString>>& query, const std::function<bool(const QString&)>& skip) {
    ParsedQuery parsed;
    // The select defaults to `*`, so a query without `select` still has one; `selectGiven` records
    // whether the client sent it.
    parsed.select = parseSelect(QString());
    for (const auto& [key, value] : query) {
        // The caller's predicate can hold back keys it handles itself.
        if (skip && skip(key))
            continue;
        if (key == "select") {
            parsed.select = parseSelect(value);
            parsed.selectGiven = true;
            continue;
        }
        if (key == "columns") {
            parsed.columns = parseColumnList(value);
            continue;
        }
        if (key == "on_conflict") {
            parsed.onConflict = parseColumnList(value);
            continue;
        }
        if (key == "apikey")
            continue;
        QStringList parts;
        for (const QString& p : splitTop(key, '.'))
            parts.append(unquoteName(p));
        // An empty segment, as in `a..b` or `a.`, fails.
        if (parts.isEmpty() || parts.contains(QString()))
            parseError("filter", key, 0, QStringLiteral("empty name"));
        const QString last = parts.last();
        bool negate = false;
        // `not.or` and `not.and` become a negated group. The `not` segment is removed, so it is
        // not read as part of the level path.
        if ((last == "or" || last == "and") && parts.size() >= 2 && parts[parts.size() - 2] == "not") {
            negate = true;
            parts.removeAt(parts.size() - 2);
        }
        parts.removeLast();
        // Levels are keyed by the embed path joined with '.', and the top level is the empty
        // string. For example, `author.books.limit=5` sets the limit on level `author.books`, and
        // `id=eq.1` adds a filter to level "". A repeated order, limit or offset replaces the
        // earlier value; repeated filters add up.
        LevelParams& level = parsed.levels[parts.join('.')];
        if (last == "order")
            level.order = parseOrder(value);
        else if (last == "limit")
            level.limit = parseCount("limit", value);
        else if (last == "offset")
            level.offset = parseCount("offset", value);
        else if (last == "or" || last == "and")
            level.conditions.append(parseLogicTree(last == "or", negate, value));
        else
            level.conditions.append(parseFilterValue(last, value));
    }
    return parsed;
}

} // namespace backend
