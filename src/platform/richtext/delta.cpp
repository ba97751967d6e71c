/*
 * Builds Delta documents from JSON or by appending inserts, and reads them back as JSON, plain
 * text or lines. fromJson checks each element and keeps it unchanged, while insert merges adjacent
 * text with equal attributes and insertEmbed never merges. lines splits text inserts at their
 * newlines, so each line takes the attributes of the op whose newline closes it. plainTextOf reads
 * raw JSON without checking it.
 */
#include "platform/richtext/delta.h"

namespace richtext {

Delta Delta::fromJson(const QJsonArray& ops) {
    Delta delta;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        const QJsonValue item = ops.at(i);
        if (!item.isObject())
            throw DeltaFormatError(QStringLiteral("operation %1 is not a map").arg(i));
        const QJsonObject op = item.toObject();
        const QJsonValue insert = op.value(QStringLiteral("insert"));
        // An insert must be a string (text) or an object (embed); numbers, arrays and booleans are
        // refused.
        if (!insert.isString() && !insert.isObject())
            throw DeltaFormatError(QStringLiteral("operation %1 has no insert").arg(i));
        const QJsonValue attrs = op.value(QStringLiteral("attributes"));
        // A missing or null attributes key is allowed; toObject then yields an empty map.
        if (!attrs.isUndefined() && !attrs.isNull() && !attrs.isObject())
            throw DeltaFormatError(QStringLiteral("attributes of operation %1 are not a map").arg(i));
        // Kept as given (not merged), so the JSON form round-trips.
        delta.m_ops.append(DeltaOp{insert, attrs.toObject()});
    }
    return delta;
}

QJsonArray Delta::toJson() const {
    QJsonArray out;
    for (const DeltaOp& op : m_ops) {
        QJsonObject o{{QStringLiteral("insert"), op.insert}};
        // Empty attributes are left out rather than written as {}, so an op read without
        // attributes writes back the same.
        if (!op.attributes.isEmpty()) o.insert(QStringLiteral("attributes"), op.attributes);
        out.append(o);
    }
    return out;
}

Delta& Delta::insert(const QString& text, const QJsonObject& attributes) {
    // Empty text adds nothing, so insert never puts an empty op in the list.
    if (text.isEmpty()) return *this;
    // Example: insert("ab", bold) then insert("c", bold) leaves one op "abc"; an embed between
    // them blocks the merge.
    if (!m_ops.isEmpty() && m_ops.last().isText() && m_ops.last().attributes == attributes) {
        m_ops.last().insert = m_ops.last().text() + text;
    } else {
        m_ops.append(DeltaOp{QJsonValue(text), attributes});
    }
    return *this;
}

Delta& Delta::insertEmbed(const QJsonObject& embed, const QJsonObject& attributes) {
    m_ops.append(DeltaOp{QJsonValue(embed), attributes});
    return *this;
}

QString Delta::toPlainText() const {
    QString text;
    for (const DeltaOp& op : m_ops)
        if (op.isText()) text += op.text();
    return text;
}

bool Delta::isEmptyDocument() const {
    // A lone "\n" counts as empty even when it carries attributes such as a header, since
    // attributes are not checked.
    return m_ops.isEmpty()
        || (m_ops.size() == 1 && m_ops.first().isText() && m_ops.first().text() == QLatin1String("\n"));
}

QList<DeltaLine> Delta::lines() const {
    QList<DeltaLine> out;
    DeltaLine current;
    // Marks that current holds content not yet ended by a newline; it decides whether a trailing
    // line is emitted.
    bool open = false;
    for (const DeltaOp& op : m_ops) {
        if (!op.isText()) {
            current.inlines.append(op);
            open = true;
            continue;
        }
        // split yields one more piece than there are newlines: "a\nb" gives ["a","b"] and "\n"
        // gives ["",""].
        const QStringList pieces = op.text().split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (!pieces[i].isEmpty()) {
                current.inlines.append(DeltaOp{QJsonValue(pieces[i]), op.attributes});
                open = true;
            }
            if (i + 1 < pieces.size()) {  // a newline follows this piece
                // For "a\nb\n" with header 1, both lines get header 1 because both newlines sit in
                // that op.
                current.attributes = op.attributes;
                out.append(current);
                current = DeltaLine{};
                open = false;
            }
        }
    }
    // Only text or embeds after the last newline become this last line, whose attributes stay
    // empty.
    if (open) out.append(current);
    return out;
}

QString plainTextOf(const QJsonArray& ops) {
    QString text;
    for (const QJsonValue& item : ops) {
        // A non-object element gives an empty object, so it adds nothing instead of throwing.
        const QJsonValue insert = item.toObject().value(QStringLiteral("insert"));
        if (insert.isString()) text += insert.toString();
    }
    return text;
}

} // namespace richtext
