// The migrations as a hosted project gets them: a fresh database that has
// only what the hosted service lays out before our migrations (the API roles,
// the auth and storage schemas: the 000_local_* files stand in for them), then
// every other migration in name order, applied by an owner that is no
// superuser, as on the hosted service.
#include "backend/fixture/local_backend.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <libpq-fe.h>

#include <gtest/gtest.h>

namespace {

using testing_support::LocalBackend;

// Runs `sql`; the error text, or nothing.
std::string run(PGconn* db, const QByteArray& sql) {
    PGresult* r = PQexec(db, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string message = ok ? std::string() : std::string(PQresultErrorMessage(r));
    PQclear(r);
    return message;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

TEST(HostedMigrations, EveryMigrationAppliesInOrderToWhatAHostedProjectHas) {
    LocalBackend& backend = LocalBackend::instance();
    const QString name = "hosted_like_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    backend.sql("create database " + name);
    const QString conninfo = backend.databaseConninfo()
                                 .replace("user=authenticator", "user=postgres")
                                 .replace("dbname=postgres", "dbname=" + name);
    PGconn* db = PQconnectdb(conninfo.toUtf8().constData());
    ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
    run(db, "set client_min_messages = warning");

    const QDir schema(QStringLiteral(TALLOWYN_SCHEMA_DIR));
    const QStringList files = schema.entryList({"*.sql"}, QDir::Files, QDir::Name);
    QStringList local, hosted;
    for (const QString& file : files) (file.startsWith("000_local_") ? local : hosted) << file;
    ASSERT_FALSE(local.isEmpty());
    ASSERT_FALSE(hosted.isEmpty());

    // The hosted service's layout, as the local files give it.
    for (const QString& file : local) ASSERT_EQ(run(db, contents(schema.filePath(file))), "") << file.toStdString();
    // Its project owner: no superuser; owns the database, creates roles,
    // bypasses row-level security, acts as the API roles and as the owners of
    // auth and storage.
    const QByteArray owner = R"SQL(
        do $$ begin
          if not exists (select 1 from pg_roles where rolname = 'hosted_owner') then
            create role hosted_owner nosuperuser createrole bypassrls;
          end if;
          if not exists (select 1 from pg_roles where rolname = 'hosted_storage_admin') then
            create role hosted_storage_admin nosuperuser;
          end if;
        end $$;
        grant anon, authenticated, service_role, auth_admin, hosted_storage_admin to hosted_owner;
        alter schema public owner to hosted_owner;
        alter schema storage owner to hosted_storage_admin;
        alter table storage.buckets owner to hosted_storage_admin;
        alter table storage.objects owner to hosted_storage_admin;
        do $$ declare f regprocedure; begin
          for f in select p.oid::regprocedure from pg_proc p join pg_namespace n on n.oid = p.pronamespace
                   where n.nspname = 'storage' loop
            execute format('alter function %s owner to hosted_storage_admin', f);
          end loop;
        end $$;
    )SQL";
    const QByteArray become = "alter database " + name.toUtf8() + " owner to hosted_owner; set session authorization hosted_owner;";
    ASSERT_EQ(run(db, owner), "");
    ASSERT_EQ(run(db, become), "");

    // Every other migration, in order, each in one transaction.
    for (const QString& file : hosted) {
        const QByteArray sql = contents(schema.filePath(file));
        EXPECT_EQ(run(db, "begin;\n" + sql + "\ncommit;"), "") << file.toStdString();
        run(db, "rollback");
        // Only the local files use what the local backend alone has (a hosted
        // project has the login role `authenticator` too).
        for (const char* localOnly : {"auth.settings", "auth_admin", "000_local"})
            EXPECT_FALSE(sql.contains(localOnly)) << file.toStdString() << " uses " << localOnly;
    }
    EXPECT_EQ(run(db, "select 1 from public.orders, storage.buckets limit 1"), "");

    PQfinish(db);
    backend.sql("drop database " + name);
}

} // namespace
