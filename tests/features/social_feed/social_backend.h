#pragma once
// Members of the social network against the real local backend: each with a
// backend client of its own (its own session and realtime socket) and a base
// profile, so tests can act as several people at once.

#include "backend/fixture/local_backend.h"
#include "platform/base/app_exception.h"
#include "platform/supabase/supabase_client.h"
#include "support/run_task.h"

#include <QJsonObject>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace social_testing {

using namespace std::chrono_literals;

inline testing_support::LocalBackend& backend() { return testing_support::LocalBackend::instance(); }

inline std::unique_ptr<supa::SupabaseClient> makeClient() {
    supa::ClientOptions o;
    o.url = backend().url();
    o.anonKey = backend().anonKey();
    o.persistSession = false;
    auto client = std::make_unique<supa::SupabaseClient>(o);
    client->realtime().setReconnectDelays({100ms, 300ms, 1000ms});
    client->realtime().setPushTimeout(5000ms);
    return client;
}

struct Member {
    std::unique_ptr<supa::SupabaseClient> client;
    QString id;
    QString email;
    QString password = QStringLiteral("Social-pass 42!");
};

// A new account, signed in; with a `profiles` row named `fullName` (and the
// username `username`) unless `withProfile` is false.
inline Member signUp(const QString& fullName, const QString& username = {}, bool withProfile = true) {
    Member m;
    m.client = makeClient();
    m.email = fullName.toLower().remove(QLatin1Char(' ')) + QLatin1Char('.') +
              QUuid::createUuid().toString(QUuid::Id128).left(10) + QStringLiteral("@example.org");
    const supa::AuthResponse r = testing_support::runTask(m.client->auth().signUp(m.email, m.password));
    if (!r.session) throw std::runtime_error("sign-up returned no session");
    m.id = r.session->user.id;
    if (withProfile) {
        QJsonObject row{{QStringLiteral("id"), m.id}, {QStringLiteral("full_name"), fullName}};
        if (!username.isEmpty()) row.insert(QStringLiteral("username"), username);
        testing_support::runTask(m.client->from(QStringLiteral("profiles")).insert(row).execute());
    }
    return m;
}

// A second client signed in as the same member (another window or device).
inline std::unique_ptr<supa::SupabaseClient> secondSession(const Member& m) {
    auto client = makeClient();
    testing_support::runTask(client->auth().signInWithPassword(m.email, m.password));
    return client;
}

// Spins the loop for a while: what has not arrived by then never will.
inline void idle(std::chrono::milliseconds time = 700ms) {
    testing_support::waitUntil([] { return false; }, time);
}

// The error text a failing task gives, or "(no error)".
inline QString errorOf(QCoro::Task<void>&& task) {
    try {
        testing_support::runTask(std::move(task));
    } catch (const std::exception& e) {
        return base::errorText(e);
    }
    return QStringLiteral("(no error)");
}

// A task's value dropped, so errorOf can run it.
template <typename T>
QCoro::Task<void> ignoring(QCoro::Task<T> task) {
    co_await std::move(task);
}

} // namespace social_testing
