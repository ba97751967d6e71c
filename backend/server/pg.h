#pragma once
// A thin libpq wrapper: one blocking connection, statements with text
// parameters whose types PostgreSQL infers, and errors that keep the
// server's SQLSTATE, message, detail and hint.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

struct pg_conn;
struct pg_result;

namespace backend {

struct PgError : std::runtime_error {
    PgError(QByteArray sqlstate, QByteArray message, QByteArray detail = {}, QByteArray hint = {})
        : std::runtime_error(message.toStdString()), sqlstate(std::move(sqlstate)), message(std::move(message)),
          detail(std::move(detail)), hint(std::move(hint)) {}
    QByteArray sqlstate;
    QByteArray message;
    QByteArray detail;
    QByteArray hint;
};

using PgParam = std::optional<QByteArray>; // nullopt is SQL NULL
using PgParams = QList<PgParam>;

class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result* result);
    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray value(int row, int column) const;
    QString text(int row, int column) const { return QString::fromUtf8(value(row, column)); }
    qint64 affected() const;

private:
    std::shared_ptr<pg_result> m_result;
};

class PgConnection {
public:
    explicit PgConnection(QByteArray conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects (again, after a broken connection) when needed; throws PgError.
    void ensureOpen();
    PgResult exec(const QByteArray& sql, const PgParams& params = {});
    // Best effort: rolls back whatever transaction is open.
    void rollbackQuietly();

    // Quoted by PostgreSQL's own rules.
    QByteArray identifier(const QString& name);
    QByteArray literal(const QString& value);

private:
    QByteArray m_conninfo;
    pg_conn* m_conn = nullptr;
};

} // namespace backend
