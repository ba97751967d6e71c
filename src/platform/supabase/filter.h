#pragma once
// Filter conditions of REST queries and their text forms.
//
// Values are always written by this code, quoted and escaped where the query
// grammar would otherwise read them as structure, so text from a user (commas,
// parentheses, quotes, backslashes, dots, colons) can never change which
// columns, operators or groups a filter has. Column names are code, not data.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace supa {

// One value in a filter: text, or a number or boolean written bare.
class Value {
public:
    Value(const QString& text) : m_text(text) {}
    Value(const char* text) : m_text(QString::fromUtf8(text)) {}
    Value(int number) : m_text(QString::number(number)), m_bare(true) {}
    Value(long number) : m_text(QString::number(number)), m_bare(true) {}
    Value(long long number) : m_text(QString::number(number)), m_bare(true) {}
    Value(double number);
    Value(bool flag) : m_text(flag ? QStringLiteral("true") : QStringLiteral("false")), m_bare(true) {}

    const QString& text() const { return m_text; }
    // Numbers and booleans contain no character the grammar reserves.
    bool isBare() const { return m_bare; }

private:
    QString m_text;
    bool m_bare = false;
};

QList<Value> toValues(const QStringList& texts);

// The right-hand sides of `is`.
enum class IsValue { Null, NotNull, True, False, Unknown };

// A filter condition: one column test, or an and/or group of conditions.
class Cond {
public:
    static Cond eq(const QString& column, const Value& value);
    static Cond neq(const QString& column, const Value& value);
    static Cond gt(const QString& column, const Value& value);
    static Cond gte(const QString& column, const Value& value);
    static Cond lt(const QString& column, const Value& value);
    static Cond lte(const QString& column, const Value& value);
    // `*` and `%` in the pattern are wildcards; see escapeLike() for literal text.
    static Cond like(const QString& column, const Value& pattern);
    static Cond ilike(const QString& column, const Value& pattern);
    static Cond is(const QString& column, IsValue value);
    static Cond in(const QString& column, const QList<Value>& values);
    // Array operators: overlaps, contains, is contained by.
    static Cond ov(const QString& column, const QList<Value>& elements);
    static Cond cs(const QString& column, const QList<Value>& elements);
    static Cond cd(const QString& column, const QList<Value>& elements);
    static Cond or_(const QList<Cond>& conditions);
    static Cond and_(const QList<Cond>& conditions);
    static Cond not_(const Cond& condition);

    // The query parameter of this condition at the top level of a request
    // (key, value), not yet percent-encoded. `referencedTable` prefixes the
    // key for conditions on an embedded resource.
    QPair<QString, QString> toParam(const QString& referencedTable = {}) const;
    // The text of this condition inside an and/or group.
    QString toTerm() const;

private:
    enum class Kind { Scalar, Is, List, Array, Or, And };
    Cond() = default;
    static Cond scalar(const QString& column, const char* op, const Value& value);
    static Cond array(const QString& column, const char* op, const QList<Value>& elements);

    Kind m_kind = Kind::Scalar;
    bool m_negated = false;
    QString m_column;
    QString m_op;
    QList<Value> m_values;
    QList<Cond> m_children;
};

// Escapes `\`, `%` and `_` so that a like/ilike pattern built around `text`
// matches it literally (the server still reads `*` as a wildcard).
QString escapeLike(const QString& text);

namespace detail {
// A double-quoted element of an `in` list, group or array literal.
QString quoted(const QString& text);
// A PostgreSQL array literal of the elements.
QString arrayLiteral(const QList<Value>& elements);
// The select list without whitespace outside double quotes.
QString normalizeSelect(const QString& columns);
// Percent-encodes one query component; only unreserved characters and a few
// readable delimiters that carry no meaning inside a value stay as they are.
QByteArray encodeComponent(const QString& text);
QByteArray encodeQuery(const QList<QPair<QString, QString>>& params);
} // namespace detail

} // namespace supa
