#pragma once
// `/rest/v1`: table reads and writes and remote procedure calls in the REST
// query grammar. Each request runs in its own transaction as the role its
// token names, with the token's claims set, so row-level security applies.
// Identifiers are quoted by PostgreSQL and every value is a bound parameter.

#include "server/http_server.h"
#include "server/pg.h"
#include "server/rest_parser.h"
#include "server/schema_cache.h"
#include "server/settings.h"

namespace backend {

class RestService {
public:
    RestService(PgConnection& db, const Settings& settings);

    // `request.path` still carries the "/rest/v1" prefix.
    HttpResponse handle(const HttpRequest& request);

private:
    struct Caller {
        QByteArray role;
        QByteArray claims;
    };
    class Builder;

    HttpResponse dispatch(const HttpRequest& request);
    Caller authenticate(const HttpRequest& request) const;
    void beginRequest(const Caller& caller, const HttpRequest& request, bool readOnly);
    const TableInfo& requireTable(const QString& name);

    HttpResponse read(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                      const Caller& caller);
    HttpResponse insert(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                        const Caller& caller);
    HttpResponse update(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                        const Caller& caller);
    HttpResponse remove(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                        const Caller& caller);
    HttpResponse rpc(const HttpRequest& request, const QString& name, const Caller& caller);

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
    HttpResponse finishMutation(Builder& builder, const TableInfo& table, const QByteArray& alias,
                                const ParsedQuery& query, const QByteArray& statement, const HttpRequest& request,
                                const Caller& caller, const MutationReply& reply);

    PgConnection& m_db;
    const Settings& m_settings;
    SchemaCache m_schema;
    bool m_schemaLoaded = false;
    bool m_lastRoleAnon = true;
};

} // namespace backend
