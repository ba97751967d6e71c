#include "server/pg.h"

#include <libpq-fe.h>

#include <QVector>

namespace backend {

PgResult::PgResult(pg_result* result) : m_result(result, PQclear) {}

int PgResult::rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
int PgResult::columns() const { return m_result ? PQnfields(m_result.get()) : 0; }

bool PgResult::isNull(int row, int column) const {
    return !m_result || PQgetisnull(m_result.get(), row, column);
}

QByteArray PgResult::value(int row, int column) const {
    if (isNull(row, column))
        return {};
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

qint64 PgResult::affected() const {
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0;
}

PgConnection::PgConnection(QByteArray conninfo) : m_conninfo(std::move(conninfo)) {}

PgConnection::~PgConnection() {
    if (m_conn)
        PQfinish(m_conn);
}

void PgConnection::ensureOpen() {
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return;
    if (m_conn)
        PQfinish(m_conn);
    m_conn = PQconnectdb(m_conninfo.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QByteArray message = QByteArray(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw PgError("08006", message);
    }
    PQsetClientEncoding(m_conn, "UTF8");
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
}

PgResult PgConnection::exec(const QByteArray& sql, const PgParams& params) {
    ensureOpen();
    QVector<const char*> values;
    QVector<int> lengths;
    for (const PgParam& p : params) {
        values.append(p ? p->constData() : nullptr);
        lengths.append(p ? int(p->size()) : 0);
    }
    pg_result* raw = PQexecParams(m_conn, sql.constData(), int(params.size()), nullptr, values.constData(),
                                  lengths.constData(), nullptr, 0);
    if (!raw)
        throw PgError("08006", QByteArray(PQerrorMessage(m_conn)).trimmed());
    const ExecStatusType status = PQresultStatus(raw);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        auto field = [raw](int code) {
            const char* v = PQresultErrorField(raw, code);
            return v ? QByteArray(v) : QByteArray();
        };
        PgError error(field(PG_DIAG_SQLSTATE), field(PG_DIAG_MESSAGE_PRIMARY), field(PG_DIAG_MESSAGE_DETAIL),
                      field(PG_DIAG_MESSAGE_HINT));
        if (error.message.isEmpty())
            error.message = QByteArray(PQerrorMessage(m_conn)).trimmed();
        if (error.sqlstate.isEmpty())
            error.sqlstate = "08006";
        PQclear(raw);
        throw error;
    }
    PgResult result(raw);
    return result;
}

void PgConnection::rollbackQuietly() {
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

QByteArray PgConnection::identifier(const QString& name) {
    ensureOpen();
    const QByteArray utf8 = name.toUtf8();
    char* quoted = PQescapeIdentifier(m_conn, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw PgError("22021", QByteArray(PQerrorMessage(m_conn)).trimmed());
    QByteArray out(quoted);
    PQfreemem(quoted);
    return out;
}

QByteArray PgConnection::literal(const QString& value) {
    ensureOpen();
    const QByteArray utf8 = value.toUtf8();
    char* quoted = PQescapeLiteral(m_conn, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw PgError("22021", QByteArray(PQerrorMessage(m_conn)).trimmed());
    QByteArray out(quoted);
    PQfreemem(quoted);
    return out;
}

} // namespace backend
