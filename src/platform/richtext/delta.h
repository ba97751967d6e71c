#pragma once
// Delta documents: an ordered list of insert operations with attributes.
//
// Every line of a document ends with "\n". Inline attributes ("bold",
// "italic", "underline", "strike", "code", "script", "link") sit on text runs;
// line attributes ("header", "list", "code-block", "blockquote", "indent") sit
// on the newline that ends the line. The JSON form is the usual one:
//   [{"insert": "Title"}, {"insert": "\n", "attributes": {"header": 1}}]

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <stdexcept>

namespace richtext {

// A Delta whose JSON form cannot be understood (an operation without an
// insert, attributes that are not a map, a line attribute of the wrong type).
class DeltaFormatError : public std::runtime_error {
public:
    explicit DeltaFormatError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

struct DeltaOp {
    QJsonValue insert;          // text, or an embed (a JSON object)
    QJsonObject attributes;     // empty: no attributes

    bool isText() const { return insert.isString(); }
    QString text() const { return insert.toString(); }
    bool operator==(const DeltaOp& other) const = default;
};

// One line of a document: its inline runs (without the newline) and the
// attributes of the newline that ends it.
struct DeltaLine {
    QList<DeltaOp> inlines;
    QJsonObject attributes;
};

class Delta {
public:
    Delta() = default;

    // Throws DeltaFormatError when an element is not an insert operation.
    static Delta fromJson(const QJsonArray& ops);
    QJsonArray toJson() const;

    // Appends text; merges with the last operation when the attributes match.
    Delta& insert(const QString& text, const QJsonObject& attributes = {});
    Delta& insertEmbed(const QJsonObject& embed, const QJsonObject& attributes = {});

    const QList<DeltaOp>& ops() const { return m_ops; }
    // The text of all text inserts; embeds count as nothing.
    QString toPlainText() const;
    // No operations, or exactly one that inserts "\n".
    bool isEmptyDocument() const;
    // The document split at its newlines. Text after the last newline forms
    // a last line without attributes.
    QList<DeltaLine> lines() const;

    bool operator==(const Delta& other) const = default;

private:
    QList<DeltaOp> m_ops;
};

// The plain text of a Delta's JSON form (text inserts only), for callers that
// hold JSON that may not be a valid Delta.
QString plainTextOf(const QJsonArray& ops);

} // namespace richtext
