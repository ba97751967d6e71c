#pragma once
// The REST query grammar: `select` lists with aliases, casts and embedded
// resources; filters and nested and/or trees; order, limit and offset, each
// possibly scoped to an embedded resource. Values stay text here; the SQL
// builder binds every one of them as a parameter.

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace backend {

// An error answered in the REST error shape.
struct ApiError : std::exception {
    ApiError(int status, QByteArray code, QString message, QJsonValue details = QJsonValue::Null,
             QJsonValue hint = QJsonValue::Null)
        : status(status), code(std::move(code)), message(std::move(message)), details(std::move(details)),
          hint(std::move(hint)) {}
    const char* what() const noexcept override { return "api error"; }
    int status;
    QByteArray code;
    QString message;
    QJsonValue details;
    QJsonValue hint;
};

struct Filter {
    QStringList path;      // embed path for `rel.col` leaves inside logic trees
    QString column;
    bool negate = false;
    QString op;            // eq, neq, gt, gte, lt, lte, like, ilike, match, imatch, is, isdistinct, in, cs, cd, ov, sl, sr, nxr, nxl, adj, fts, plfts, phfts, wfts
    QString modifier;      // any / all, or the text-search configuration
    QString value;
    QStringList list;      // `in` elements
};

struct Condition {
    enum Kind { Leaf, And, Or };
    Kind kind = Leaf;
    bool negate = false;
    Filter leaf;
    QList<Condition> children;
};

struct OrderTerm {
    QString column;
    bool desc = false;
    int nulls = 0; // 0 default, 1 first, 2 last
};

struct SelectItem {
    enum Kind { Star, Column, Embed };
    Kind kind = Column;
    QString alias;
    QString name;           // column, or the relation / foreign-key column of an embed
    QString cast;
    QStringList hints;      // `!` parts other than inner/left
    bool inner = false;
    bool spread = false;
    QList<SelectItem> children;
    QString outputName() const { return alias.isEmpty() ? name : alias; }
};

// The modifiers of one level: the top level has the empty path, an embedded
// resource the dotted path of its output names.
struct LevelParams {
    QList<Condition> conditions;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
};

struct ParsedQuery {
    QList<SelectItem> select;
    bool selectGiven = false;
    QHash<QString, LevelParams> levels;
    std::optional<QStringList> columns;
    std::optional<QStringList> onConflict;
};

QList<SelectItem> parseSelect(const QString& text);
Condition parseFilterValue(const QString& column, const QString& value);
Condition parseLogicTree(bool isOr, bool negate, const QString& value);
QList<OrderTerm> parseOrder(const QString& text);
QStringList parseColumnList(const QString& text);

// Parses every query parameter except those `skip` claims (RPC arguments).
ParsedQuery parseQuery(const QList<QPair<QString, QString>>& query,
                       const std::function<bool(const QString&)>& skip = {});

} // namespace backend
