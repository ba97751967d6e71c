#pragma once
// `/rest/v1`: table reads and writes and remote procedure calls in the REST
// query grammar. Each request runs in its own transaction as the role its
// token names, with the token's claims set, so row-level security applies.
// Identifiers are quoted by PostgreSQL and every value is a bound parameter.
// A request's statements go to the database in one round trip. One instance
// per database connection of an event loop, serving one request at a time on
// the loop's thread without blocking it.

#include "server/http_server.h"
#include "server/pg_loop.h"
#include "server/rest_parser.h"
#include "server/schema_cache.h"
#include "server/settings.h"

#include <optional>

namespace backend {

class RestService {
public:
    RestService(PgLoopConnection& db, const Settings& settings, SharedSchema& schema);

    // `request.path` still carries the "/rest/v1" prefix; the request must
    // outlive the task.
    QCoro::Task<HttpResponse> handle(const HttpRequest& request);
    // The token's refusal from the head alone, before any body is read.
    static std::optional<HttpResponse> checkHead(const HttpRequest& request, const QByteArray& jwtSecret);

private:
    struct Caller {
        QByteArray role;
        QByteArray claims;
    };
    class Builder;

    QCoro::Task<HttpResponse> dispatch(const HttpRequest& request);
    QCoro::Task<HttpResponse> dispatchAgainWhenStale(const HttpRequest& request);
    static Caller authenticate(const HttpRequest& request, const QByteArray& jwtSecret);
    // BEGIN and the caller's role, claims and limits.
    QList<PgStatement> opening(const Caller& caller, const HttpRequest& request, bool readOnly);
    // `opening`, `statements` and (when `commit`) COMMIT in one round trip;
    // the results of `statements`.
    QCoro::Task<QList<PgResult>> run(QList<PgStatement> opening, QList<PgStatement> statements, bool commit);
    QCoro::Task<> commit();
    // The table in the catalogue this request sees; PGRST205 without one.
    const TableInfo& requireTable(const QString& name) const;

    QCoro::Task<HttpResponse> read(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                      const Caller& caller);
    QCoro::Task<HttpResponse> insert(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                        const Caller& caller);
    QCoro::Task<HttpResponse> update(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                        const Caller& caller);
    QCoro::Task<HttpResponse> remove(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                        const Caller& caller);
    QCoro::Task<HttpResponse> rpc(const HttpRequest& request, const QString& name, const Caller& caller);

    // The shared end of an UPDATE or DELETE: runs `statement` (with its rows
    // as the reply when a representation is asked for), checks a singular
    // answer, commits and sets the count headers.
    struct MutationReply {
        bool representation;
        bool object;
        QString count;          // the Prefer count method, empty for none
        QStringList applied;    // the Prefer items honoured
        bool rangedContent;     // "0-N/total" rather than "*/total"
    };
    QCoro::Task<HttpResponse> finishMutation(Builder& builder, const TableInfo& table, const QByteArray& alias,
                                const ParsedQuery& query, const QByteArray& statement, const HttpRequest& request,
                                const Caller& caller, const MutationReply& reply);

    PgLoopConnection& m_db;
    const Settings& m_settings;
    SharedSchema& m_shared;
    std::shared_ptr<const SchemaCache> m_schema; // the catalogue as this request sees it
    quint64 m_schemaPublished = 0;               // SharedSchema::published() when it was taken
    bool m_lastRoleAnon = true;
};

} // namespace backend
