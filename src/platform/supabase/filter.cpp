/*
 * Builds filter conditions as small value trees and renders them into REST query text. Factory
 * functions fill a Cond with a kind, column, operator and values. not_ only flips a flag, and
 * or_/and_ hold child conditions. toParam renders the top-level key/value pair, and toTerm renders
 * the same condition inside a group, where text values need quoting; groups recurse through
 * toTerm. The detail helpers quote strings, build array literals, strip whitespace from select
 * lists and percent-encode the final query.
 */
#include "platform/supabase/filter.h"

#include <QLocale>

namespace supa {

Value::Value(double number)
    : m_text(QString::number(number, 'g', QLocale::FloatingPointShortest)), m_bare(true) {}

QList<Value> toValues(const QStringList& texts) {
    QList<Value> values;
    values.reserve(texts.size());
    // Every text becomes a quoted, non-bare value, even one that looks like a number.
    for (const QString& t : texts) values.append(Value(t));
    return values;
}

Cond Cond::scalar(const QString& column, const char* op, const Value& value) {
    Cond c;
    c.m_kind = Kind::Scalar;
    c.m_column = column;
    c.m_op = QString::fromLatin1(op);
    c.m_values = {value};
    return c;
}

Cond Cond::array(const QString& column, const char* op, const QList<Value>& elements) {
    Cond c;
    c.m_kind = Kind::Array;
    c.m_column = column;
    c.m_op = QString::fromLatin1(op);
    c.m_values = elements;
    return c;
}

Cond Cond::eq(const QString& column, const Value& value) { return scalar(column, "eq", value); }
Cond Cond::neq(const QString& column, const Value& value) { return scalar(column, "neq", value); }
Cond Cond::gt(const QString& column, const Value& value) { return scalar(column, "gt", value); }
Cond Cond::gte(const QString& column, const Value& value) { return scalar(column, "gte", value); }
Cond Cond::lt(const QString& column, const Value& value) { return scalar(column, "lt", value); }
Cond Cond::lte(const QString& column, const Value& value) { return scalar(column, "lte", value); }
Cond Cond::like(const QString& column, const Value& pattern) { return scalar(column, "like", pattern); }
Cond Cond::ilike(const QString& column, const Value& pattern) { return scalar(column, "ilike", pattern); }

Cond Cond::is(const QString& column, IsValue value) {
    // Indexed by the enum's value, so the names must stay in the same order as IsValue.
    static const char* const names[] = {"null", "not_null", "true", "false", "unknown"};
    Cond c;
    c.m_kind = Kind::Is;
    c.m_column = column;
    c.m_op = QStringLiteral("is");
    // The keyword is stored as a Value but rendered without quotes in both toParam and toTerm.
    c.m_values = {Value(QString::fromLatin1(names[static_cast<int>(value)]))};
    return c;
}

Cond Cond::in(const QString& column, const QList<Value>& values) {
    Cond c;
    c.m_kind = Kind::List;
    c.m_column = column;
    c.m_op = QStringLiteral("in");
    c.m_values = values;
    return c;
}

Cond Cond::ov(const QString& column, const QList<Value>& elements) { return array(column, "ov", elements); }
Cond Cond::cs(const QString& column, const QList<Value>& elements) { return array(column, "cs", elements); }
Cond Cond::cd(const QString& column, const QList<Value>& elements) { return array(column, "cd", elements); }

Cond Cond::or_(const QList<Cond>& conditions) {
    Cond c;
    c.m_kind = Kind::Or;
    c.m_children = conditions;
    return c;
}

Cond Cond::and_(const QList<Cond>& conditions) {
    Cond c;
    c.m_kind = Kind::And;
    c.m_children = conditions;
    return c;
}

Cond Cond::not_(const Cond& condition) {
    Cond c = condition;
    // Toggling rather than setting means not_(not_(c)) renders the same as c.
    c.m_negated = !c.m_negated;
    return c;
}

namespace {

QString listText(const QList<Value>& values) {
    QStringList parts;
    // Text values are quoted so a comma or parenthesis in them cannot split the list, e.g. the
    // values 1 and a,b give (1,"a,b").
    for (const Value& v : values) parts.append(v.isBare() ? v.text() : detail::quoted(v.text()));
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString groupBody(const QList<Cond>& children) {
    QStringList terms;
    for (const Cond& child : children) terms.append(child.toTerm());
    return QLatin1Char('(') + terms.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

QPair<QString, QString> Cond::toParam(const QString& referencedTable) const {
    // For a referenced table "items" the key becomes "items.price", or "items.or" for a group.
    const QString prefix = referencedTable.isEmpty() ? QString() : referencedTable + QLatin1Char('.');
    // At the top level a negated column test puts "not." in the value, e.g. status gets not.eq.x,
    // while a group puts it in the key, as not.or.
    const QString negation = m_negated ? QStringLiteral("not.") : QString();
    switch (m_kind) {
    case Kind::Or:
    case Kind::And: {
        const QString name = m_kind == Kind::Or ? QStringLiteral("or") : QStringLiteral("and");
        return {prefix + negation + name, groupBody(m_children)};
    }
    case Kind::Scalar:
    case Kind::Is:
        // At the top level everything after the operator's dot is the value,
        // verbatim: quotes would become part of it, so none are added.
        return {prefix + m_column, negation + m_op + QLatin1Char('.') + m_values.first().text()};
    case Kind::List:
        // In-list values are quoted as inside a group, because the list's commas and parentheses
        // are structure here too.
        return {prefix + m_column, negation + m_op + QLatin1Char('.') + listText(m_values)};
    case Kind::Array:
        // The array literal goes unquoted at the top level, e.g. cs with a and b gives
        // cs.{"a","b"}.
        return {prefix + m_column, negation + m_op + QLatin1Char('.') + detail::arrayLiteral(m_values)};
    }
    // Reached only if m_kind holds a value outside the enumerators; it gives an empty key and
    // value.
    return {};
}

QString Cond::toTerm() const {
    const QString negation = m_negated ? QStringLiteral("not.") : QString();
    switch (m_kind) {
    case Kind::Or:
        // A nested group renders as its name followed directly by its parenthesised children, e.g.
        // or(a.eq.1,b.eq.2).
        return negation + QStringLiteral("or") + groupBody(m_children);
    case Kind::And:
        return negation + QStringLiteral("and") + groupBody(m_children);
    case Kind::Is:
        // Inside a group the column comes first and the negation follows it, e.g. age.not.is.null.
        return m_column + QLatin1Char('.') + negation + m_op + QLatin1Char('.') + m_values.first().text();
    case Kind::Scalar: {
        const Value& v = m_values.first();
        // Unlike the top level, text is quoted here because a comma in it would start the next
        // term, e.g. name eq a,b gives name.eq."a,b".
        return m_column + QLatin1Char('.') + negation + m_op + QLatin1Char('.') +
               (v.isBare() ? v.text() : detail::quoted(v.text()));
    }
    case Kind::List:
        return m_column + QLatin1Char('.') + negation + m_op + QLatin1Char('.') + listText(m_values);
    case Kind::Array:
        // Inside a group the array literal travels as one quoted string, so
        // braces or quotes inside its elements cannot end it early.
        return m_column + QLatin1Char('.') + negation + m_op + QLatin1Char('.') +
               detail::quoted(detail::arrayLiteral(m_values));
    }
    return {};
}

QString escapeLike(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar ch : text) {
        // For example, 50%_off becomes 50\%\_off, so neither character acts as a wildcard.
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_')) out += QLatin1Char('\\');
        out += ch;
    }
    return out;
}

namespace detail {

QString quoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar ch : text) {
        // Only the quote and the backslash need escaping inside the quotes, e.g. say "hi" becomes
        // "say \"hi\"".
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += ch;
    }
    out += QLatin1Char('"');
    return out;
}

QString arrayLiteral(const QList<Value>& elements) {
    QStringList parts;
    for (const Value& v : elements) parts.append(v.isBare() ? v.text() : quoted(v.text()));
    // Numbers stay bare and text is quoted, so the values 1, 2 and x give {1,2,"x"}.
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString normalizeSelect(const QString& columns) {
    QString out;
    out.reserve(columns.size());
    bool inQuotes = false;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QChar ch = columns.at(i);
        // A quote toggles quoted mode and is itself kept.
        if (ch == QLatin1Char('"') ) inQuotes = !inQuotes;
        else if (inQuotes && ch == QLatin1Char('\\') && i + 1 < columns.size()) {
            out += ch;
            out += columns.at(++i);
            continue;
        }
        // For example, id, name becomes id,name, while "first name" keeps its space.
        if (!inQuotes && ch.isSpace()) continue;
        out += ch;
    }
    return out;
}

QByteArray encodeComponent(const QString& text) {
    // Besides the unreserved set that toPercentEncoding never encodes, only these characters stay
    // as they are. Everything else, including &, = and spaces, becomes %XX, so a value cannot
    // start a new parameter.
    return text.toUtf8().toPercentEncoding(QByteArrayLiteral(",()*:!"));
}

QByteArray encodeQuery(const QList<QPair<QString, QString>>& params) {
    QByteArray out;
    for (const auto& [key, value] : params) {
        // Pairs are joined with & in the given order; an empty list gives an empty array.
        if (!out.isEmpty()) out += '&';
        out += encodeComponent(key);
        out += '=';
        out += encodeComponent(value);
    }
    return out;
}

} // namespace detail

} // namespace supa
