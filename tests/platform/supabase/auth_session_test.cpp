// Auth, the stored session and the session stream, against a scripted HTTP
// responder on 127.0.0.1 and the real Secret Service of the test session.
#include "scripted_server.h"

#include "platform/base/console.h"
#include "platform/supabase/session_store.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/transport.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using testing_support::HttpAnswer;
using testing_support::HttpRequest;
using testing_support::runTask;
using testing_support::ScriptedServer;
using testing_support::waitUntil;

namespace {

// Test secrets that TearDown checks never reach the console.
const QString kPassword = QStringLiteral("correct horse 9!");
const QString kAnonKey = QStringLiteral("anon-key-1234567890");

// Builds a dot-separated token with a fixed header and signature part. Only the middle part
// matters: compact JSON with sub, exp and a marker, base64url-encoded without padding so it
// matches what tokenMarker decodes.
QString jwt(qint64 exp, const QString& marker) {
    const QByteArray payload = QJsonDocument(QJsonObject{{QStringLiteral("sub"), QStringLiteral("u1")},
                                                          {QStringLiteral("exp"), exp},
                                                          {QStringLiteral("m"), marker}})
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(payload) + QStringLiteral(".c2ln");
}

// A user object in the service's JSON shape. Metadata can be overridden, which is how sign-up and
// update echo back what was sent.
QJsonObject user(const QJsonObject& metadata = {{QStringLiteral("role"), QStringLiteral("student")}}) {
    return {{QStringLiteral("id"), QStringLiteral("u1")},
            {QStringLiteral("aud"), QStringLiteral("authenticated")},
            {QStringLiteral("role"), QStringLiteral("authenticated")},
            {QStringLiteral("email"), QStringLiteral("ada@example.org")},
            {QStringLiteral("phone"), QString()},
            {QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")}}},
            {QStringLiteral("user_metadata"), metadata},
            {QStringLiteral("identities"), QJsonArray()},
            {QStringLiteral("created_at"), QStringLiteral("2025-01-01T10:00:00.123Z")},
            {QStringLiteral("updated_at"), QStringLiteral("2025-01-02T10:00:00.123Z")},
            {QStringLiteral("is_anonymous"), false}};
}

// A session answer whose tokens carry `n`, valid for `lifetime` seconds.
HttpAnswer sessionAnswer(int n, qint64 lifetime = 3600) {
    // Expiry is computed from the current time, so a lifetime of 0 gives a token that has already
    // expired when it is read back.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return HttpAnswer::json(200, {{QStringLiteral("access_token"), jwt(now + lifetime, QStringLiteral("access-%1").arg(n))},
                                  {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                  {QStringLiteral("expires_in"), lifetime},
                                  {QStringLiteral("expires_at"), now + lifetime},
                                  {QStringLiteral("refresh_token"), QStringLiteral("refresh-%1").arg(n)},
                                  {QStringLiteral("user"), user()}});
}

// An error body with code and message, from which the client builds its exception.
HttpAnswer authError(int status, const char* code, const char* message) {
    return HttpAnswer::json(status, {{QStringLiteral("code"), QString::fromLatin1(code)},
                                     {QStringLiteral("message"), QString::fromLatin1(message)}});
}

// Decodes the middle token part and returns its "m" field, so a test can tell which answer a token
// came from (for example "access-2").
QString tokenMarker(const QString& token) {
    const QByteArray payload = QByteArray::fromBase64(token.section(QLatin1Char('.'), 1, 1).toLatin1(),
                                                      QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(payload).object().value(QStringLiteral("m")).toString();
}

// Records every event of a client's session stream.
struct EventLog {
    // One entry per delivered auth event, in delivery order.
    QList<supa::AuthChangeEvent> events;
    // The session delivered with each event, at the same index as events.
    QList<std::optional<supa::Session>> sessions;
    // Receiver object for the listener's lifetime. The subscription is tied to it, so it ends with
    // the log.
    QObject context;
    explicit EventLog(supa::AuthClient& auth) {
        auth.onAuthStateChange()->listen(&context, [this](const supa::AuthState& s) {
            events.append(s.event);
            sessions.append(s.session);
        });
    }
};

class AuthSessionTest : public ::testing::Test {
protected:
    // Sessions are stored per storage key in the system secret store, so a fresh UUID key isolates
    // each test.
    void SetUp() override {
        // A key of its own per test, so stored sessions never leak between tests.
        storageKey = QStringLiteral("test-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    }
    void TearDown() override {
        // The clients are destroyed before the shared instance is reset, so no client outlives the
        // test's server or storage key.
        clients.clear();
        supa::SupabaseClient::resetInstanceForTests();
        // Nothing secret may have reached the console.
        for (const QString& secret : {kPassword, kAnonKey, QStringLiteral("refresh-"), QStringLiteral("eyJhbGci")})
            EXPECT_FALSE(console.contains(secret)) << console.text().toStdString();
    }

    // Every client in a test shares the same store service and storage key, so a later client sees
    // what an earlier one stored. The 5 s timeout bounds each request.
    supa::ClientOptions options(const QString& url, bool autoRefresh = true) {
        supa::ClientOptions o;
        o.url = url;
        o.anonKey = kAnonKey;
        o.keychainService = QStringLiteral("tallowyn-client-tests");
        o.storageKey = storageKey;
        o.autoRefreshToken = autoRefresh;
        o.requestTimeout = 5s;
        return o;
    }
    // A fresh client (as after a restart) that has restored the stored session.
    supa::SupabaseClient& start(const QString& url, bool autoRefresh = true) {
        // Kept in clients until TearDown, so references returned by start() stay valid for the
        // whole test.
        clients.push_back(std::make_unique<supa::SupabaseClient>(options(url, autoRefresh)));
        // Waits for session restore, so the initial auth event and any restored session exist
        // before the test continues.
        runTask(clients.back()->auth().restoreSession());
        return *clients.back();
    }

    // Captures console output for the whole test; TearDown searches it for secrets.
    base::ConsoleCapture console;
    QString storageKey;
    std::vector<std::unique_ptr<supa::SupabaseClient>> clients;
};

} // namespace

// Signs in, then starts a second client that must restore the stored session without any network
// request.
TEST_F(AuthSessionTest, SignInPersistsTheSessionAndANewInstanceRestoresIt) {
    ScriptedServer server([](const HttpRequest& r) {
        if (r.path() == QLatin1String("/auth/v1/token")) return sessionAnswer(1);
        return HttpAnswer{404, {}, {}, 0};
    });
    auto& first = start(server.url());
    // Even with nothing stored, restore publishes an InitialSession event, with no session.
    ASSERT_TRUE(first.auth().onAuthStateChange()->current().has_value());
    EXPECT_EQ(first.auth().onAuthStateChange()->current()->event, supa::AuthChangeEvent::InitialSession);
    EXPECT_FALSE(first.auth().onAuthStateChange()->current()->session.has_value());

    const supa::AuthResponse signedIn =
        runTask(first.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword));
    ASSERT_TRUE(signedIn.session.has_value());
    ASSERT_EQ(server.requests().size(), 1);
    const HttpRequest& req = server.requests().first();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/auth/v1/token?grant_type=password");
    EXPECT_EQ(req.headers.value("apikey"), kAnonKey.toUtf8());
    // With no session, the anon key is sent both as the apikey header and as the bearer token.
    EXPECT_EQ(req.headers.value("authorization"), "Bearer " + kAnonKey.toUtf8());
    EXPECT_TRUE(req.headers.value("content-type").startsWith("application/json"));
    EXPECT_EQ(req.json().value(QStringLiteral("password")).toString(), kPassword);

    auto& second = start(server.url());
    EXPECT_EQ(server.requests().size(), 1) << "a valid stored session needs no request";
    const auto restored = second.auth().currentSession();
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(restored->accessToken, signedIn.session->accessToken);
    EXPECT_EQ(restored->refreshToken, QStringLiteral("refresh-1"));
    const auto u = second.auth().currentUser();
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->id, QStringLiteral("u1"));
    EXPECT_EQ(u->email, QStringLiteral("ada@example.org"));
    EXPECT_EQ(u->userMetadata.value(QStringLiteral("role")).toString(), QStringLiteral("student"));
    EXPECT_EQ(u->createdAt, QStringLiteral("2025-01-01T10:00:00.123Z"));
    EXPECT_EQ(u->updatedAt, QStringLiteral("2025-01-02T10:00:00.123Z"));
    EXPECT_EQ(second.auth().onAuthStateChange()->current()->event, supa::AuthChangeEvent::InitialSession);
    EXPECT_TRUE(second.auth().onAuthStateChange()->current()->session.has_value());
}

// Covers restart with an expired stored session: transient failures keep it, success refreshes it,
// refusal removes it.
TEST_F(AuthSessionTest, ExpiredStoredSessionOnStartUp) {
    int refreshes = 0;
    bool refuse = false;
    std::optional<HttpAnswer> transient;
    ScriptedServer server([&](const HttpRequest& r) {
        // Lifetime 0 makes the stored session expired at the next start. Auto-refresh is off for
        // these clients, so only restore triggers refreshes.
        if (r.target.endsWith("grant_type=password")) return sessionAnswer(1, 0);  // already expired
        if (r.target.endsWith("grant_type=refresh_token")) {
            // A transient answer returns before the counter, so refreshes counts only answers that
            // reach the normal path.
            if (transient) return *transient;
            ++refreshes;
            if (refuse) return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
            return sessionAnswer(2);
        }
        return HttpAnswer{404, {}, {}, 0};
    });
    // Auto-refresh is off, so the expired token is not refreshed in the background before the
    // restarts below.
    auto& first = start(server.url(), false);
    runTask(first.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword));

    // Offline, a server fault or a rate limit: the stored session is kept, not signed out.
    const QList<std::pair<QString, std::optional<HttpAnswer>>> keeps = {
        {QStringLiteral("http://127.0.0.1:1"), std::nullopt},
        {server.url(), authError(503, "unexpected_failure", "Service Unavailable")},
        {server.url(), authError(429, "over_request_rate_limit", "Request rate limit reached")},
    };
    // Each restart hits a different failure. In every one the stored session, still holding
    // refresh-1, is restored and published.
    for (const auto& [url, answer] : keeps) {
        transient = answer;
        // Each restart keeps refresh-1, so the kept sessions did not rotate the stored token.
        auto& kept = start(url, false);
        ASSERT_TRUE(kept.auth().currentSession().has_value()) << url.toStdString();
        EXPECT_EQ(kept.auth().currentSession()->refreshToken, QStringLiteral("refresh-1"));
        EXPECT_TRUE(kept.auth().onAuthStateChange()->current()->session.has_value());
    }
    transient.reset();

    // Online start: refreshed once; the initial event carries the new session.
    auto& online = start(server.url(), false);
    // Only this start reached the success path, so exactly one refresh was counted; the three
    // transient attempts were not.
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(online.auth().currentSession().has_value());
    EXPECT_EQ(online.auth().currentSession()->refreshToken, QStringLiteral("refresh-2"));
    // The refresh request carried the stored token refresh-1 and was answered with refresh-2.
    EXPECT_EQ(server.requests().last().json().value(QStringLiteral("refresh_token")).toString(), QStringLiteral("refresh-1"));
    EXPECT_EQ(online.auth().onAuthStateChange()->current()->event, supa::AuthChangeEvent::InitialSession);

    // A refused refresh token ends the session, here and in the store.
    runTask(online.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword));
    refuse = true;
    // A 400 with refresh_token_not_found ends the session: none is restored, and InitialSession
    // carries no session.
    auto& refused = start(server.url(), false);
    EXPECT_FALSE(refused.auth().currentSession().has_value());
    EXPECT_EQ(refused.auth().onAuthStateChange()->current()->event, supa::AuthChangeEvent::InitialSession);
    EXPECT_FALSE(refused.auth().onAuthStateChange()->current()->session.has_value());
    // A further restart also finds nothing, so the session was also removed from the store.
    EXPECT_FALSE(start(server.url(), false).auth().currentSession().has_value());
}

// Checks automatic refresh of a short-lived token, sharing of concurrent refreshes, and that
// network failure keeps the session.
TEST_F(AuthSessionTest, RefreshesAutomaticallyOneAtATimeAndSurvivesNetworkFailures) {
    int refreshes = 0;
    ScriptedServer server([&](const HttpRequest& r) {
        // Sign-in tokens live 2 s, so the client's own refresh timer fires during the test.
        if (r.target.endsWith("grant_type=password")) return sessionAnswer(1, 2);
        if (r.target.endsWith("grant_type=refresh_token")) {
            // The first refresh answers with tokens marked 2, the second with 3. The 200 ms delay
            // keeps a refresh in flight long enough for the concurrent callers below to overlap
            // it.
            HttpAnswer a = sessionAnswer(++refreshes + 1);
            a.delayMs = 200;
            return a;
        }
        return HttpAnswer{404, {}, {}, 0};
    });
    auto& client = start(server.url());
    EventLog log(client.auth());
    runTask(client.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword));

    // The two-second token is refreshed by the client itself.
    ASSERT_TRUE(waitUntil([&] { return log.events.contains(supa::AuthChangeEvent::TokenRefreshed); }, 5s));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(client.auth().currentSession()->refreshToken, QStringLiteral("refresh-2"));
    EXPECT_EQ(tokenMarker(client.auth().currentSession()->accessToken), QStringLiteral("access-2"));

    // Three callers at once share one refresh request.
    auto a = client.auth().refreshSession();
    auto b = client.auth().refreshSession();
    auto bearer = client.auth().bearerForRequest();
    const supa::Session sa = runTask(std::move(a));
    const supa::Session sb = runTask(std::move(b));
    runTask(std::move(bearer));
    // One more request in total: the three callers were served by a single refresh, and both
    // refresh results carry the same token.
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(sa.refreshToken, sb.refreshToken);
    EXPECT_EQ(server.countPath(QStringLiteral("/auth/v1/token"), "grant_type=refresh_token"), 2);

    // No answer at all is not a sign-out.
    server.close();
    const int eventsBefore = log.events.size();
    // A closed server makes the refresh throw NetworkException, but the current session stays.
    EXPECT_THROW(runTask(client.auth().refreshSession()), supa::NetworkException);
    EXPECT_TRUE(client.auth().currentSession().has_value());
    // Runs queued events, so any event the failure had queued would be counted before the
    // comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.events.size(), eventsBefore);
}

// Sign-out must clear the session locally and in the store, whether the server answers with an
// error or not at all.
TEST_F(AuthSessionTest, SignOutClearsTheSessionEvenWhenTheServerFails) {
    ScriptedServer server([&](const HttpRequest& r) {
        if (r.target.endsWith("grant_type=password")) return sessionAnswer(1);
        if (r.path() == QLatin1String("/auth/v1/logout")) return authError(500, "unexpected_failure", "boom");
        return HttpAnswer{404, {}, {}, 0};
    });
    auto& client = start(server.url());
    runTask(client.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword));
    // The log is created after sign-in, so its first event is the replayed SignedIn state; the
    // wait below confirms it arrived.
    EventLog log(client.auth());
    ASSERT_TRUE(waitUntil([&] { return log.events.size() == 1; }));
    runTask(client.auth().signOut());
    EXPECT_FALSE(client.auth().currentSession().has_value());
    const HttpRequest& logout = server.requests().last();
    // Sign-out asks only for a local-scope logout.
    EXPECT_EQ(logout.target, "/auth/v1/logout?scope=local");
    // The logout carries the user's access token, not the anon key; every test token starts with
    // this prefix.
    EXPECT_TRUE(logout.headers.value("authorization").startsWith("Bearer eyJ"));
    // Exactly one more event is expected after the replayed one, and it must be SignedOut.
    ASSERT_TRUE(waitUntil([&] { return log.events.size() == 2; }));
    EXPECT_EQ(log.events.last(), supa::AuthChangeEvent::SignedOut);
    // A new client started with the same key restores nothing, so the stored session was deleted
    // too.
    EXPECT_FALSE(start(server.url()).auth().currentSession().has_value());

    // Unreachable server: signed out all the same.
    runTask(client.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword));
    server.close();
    // With the server closed, sign-out still completes without throwing, and clears local and
    // stored state.
    runTask(client.auth().signOut());
    EXPECT_FALSE(client.auth().currentSession().has_value());
    EXPECT_FALSE(start(server.url()).auth().currentSession().has_value());
}

// Sign-up with and without e-mail confirmation, a metadata update, and the order of events a
// listener sees.
TEST_F(AuthSessionTest, SignUpUpdateUserAndTheOrderOfEvents) {
    bool confirm = true;
    QJsonObject metadata{{QStringLiteral("role"), QStringLiteral("student")}, {QStringLiteral("full_name"), QStringLiteral("Ada")}};
    ScriptedServer server([&](const HttpRequest& r) {
        if (r.path() == QLatin1String("/auth/v1/signup")) {
            // With confirmation on, the server answers with a bare user that echoes the sent
            // metadata, and no tokens.
            if (confirm) return HttpAnswer::json(200, user(r.json().value(QStringLiteral("data")).toObject()));
            return sessionAnswer(1);
        }
        if (r.path() == QLatin1String("/auth/v1/user") && r.method == "PUT") {
            const QJsonObject data = r.json().value(QStringLiteral("data")).toObject();
            // Applies the update as a merge: a null value removes the key, any other value sets
            // it. For example, {role, full_name} with {onboarding_completed: true, full_name:
            // null} gives {role, onboarding_completed: true}.
            for (auto it = data.begin(); it != data.end(); ++it) {
                if (it->isNull()) metadata.remove(it.key());
                else metadata.insert(it.key(), *it);
            }
            return HttpAnswer::json(200, user(metadata));
        }
        return HttpAnswer{404, {}, {}, 0};
    });
    auto& client = start(server.url());
    EventLog log(client.auth());

    // With e-mail confirmation on: a user, no session, nobody signed in.
    const supa::AuthResponse pending =
        runTask(client.auth().signUp(QStringLiteral("ada@example.org"), kPassword, metadata));
    EXPECT_FALSE(pending.session.has_value());
    ASSERT_TRUE(pending.user.has_value());
    EXPECT_EQ(pending.user->userMetadata.value(QStringLiteral("full_name")).toString(), QStringLiteral("Ada"));
    EXPECT_FALSE(client.auth().currentSession().has_value());
    const QJsonObject body = server.requests().last().json();
    // The metadata goes in "data". A PKCE challenge uses method s256.
    EXPECT_EQ(body.value(QStringLiteral("data")).toObject(), metadata);
    EXPECT_EQ(body.value(QStringLiteral("code_challenge_method")).toString(), QStringLiteral("s256"));
    // 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest.
    EXPECT_EQ(body.value(QStringLiteral("code_challenge")).toString().size(), 43);

    confirm = false;
    // Without confirmation, the server returns a session, so this sign-up signs the user in.
    ASSERT_TRUE(runTask(client.auth().signUp(QStringLiteral("ada@example.org"), kPassword, metadata)).session.has_value());
    const supa::User updated = runTask(client.auth().updateUser(
        QJsonObject{{QStringLiteral("onboarding_completed"), true}, {QStringLiteral("full_name"), QJsonValue::Null}}));
    EXPECT_EQ(updated.userMetadata, (QJsonObject{{QStringLiteral("role"), QStringLiteral("student")},
                                                 {QStringLiteral("onboarding_completed"), true}}));
    // The client's current user is replaced with the server's answer.
    EXPECT_EQ(client.auth().currentUser()->userMetadata, updated.userMetadata);
    // The request body forwards the null, so the server is the one that removes full_name.
    EXPECT_EQ(server.requests().last().json(),
              (QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("onboarding_completed"), true},
                                                                {QStringLiteral("full_name"), QJsonValue::Null}}}}));
    runTask(client.auth().signOut());

    // Four events: the InitialSession replayed on listen, SignedIn from the second sign-up,
    // UserUpdated and SignedOut. The first sign-up emitted nothing.
    ASSERT_TRUE(waitUntil([&] { return log.events.size() == 4; }));
    EXPECT_EQ(log.events, (QList<supa::AuthChangeEvent>{supa::AuthChangeEvent::InitialSession, supa::AuthChangeEvent::SignedIn,
                                                        supa::AuthChangeEvent::UserUpdated, supa::AuthChangeEvent::SignedOut}));
    // Entry 2 is UserUpdated, and its session already carries the updated metadata.
    EXPECT_EQ(log.sessions[2]->user.userMetadata, updated.userMetadata);

    // A late listener is handed the latest event only.
    EventLog late(client.auth());
    // listen() does not call back synchronously; the current state arrives later through the event
    // loop.
    EXPECT_TRUE(late.events.isEmpty()) << "replayed from the event loop, not inside listen()";
    ASSERT_TRUE(waitUntil([&] { return !late.events.isEmpty(); }));
    // Drains further events, to show the late listener got only the latest state and not the
    // history.
    QCoreApplication::processEvents();
    EXPECT_EQ(late.events, QList<supa::AuthChangeEvent>{supa::AuthChangeEvent::SignedOut});

    // Signed out, there is no user to update.
    EXPECT_THROW(runTask(client.auth().updateUser({})), supa::AuthException);
}

// Checks how service errors and network failures map to the two exception types.
TEST_F(AuthSessionTest, ErrorsCarryTheServiceMessageOrAreNetworkErrors) {
    ScriptedServer server([](const HttpRequest&) {
        return authError(400, "invalid_credentials", "Invalid login credentials");
    });
    auto& client = start(server.url());
    try {
        runTask(client.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword));
        FAIL() << "expected an auth error";
    } catch (const supa::AuthException& e) {
        // Message, HTTP status and code all come from the error JSON body.
        EXPECT_EQ(e.message(), QStringLiteral("Invalid login credentials"));
        EXPECT_EQ(e.status(), 400);
        EXPECT_EQ(e.code(), QStringLiteral("invalid_credentials"));
    }
    server.close();
    // A closed server gives NetworkException rather than AuthException, and leaves no session.
    EXPECT_THROW(runTask(client.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword)),
                 supa::NetworkException);
    EXPECT_FALSE(client.auth().currentSession().has_value());
}

// A REST query with an expired JWT is refreshed and retried once; the test also checks the count
// header and the query encoding.
TEST_F(AuthSessionTest, RestRequestsUseTheSessionAndRetryOnceAfterAnExpiredJwt) {
    int restCalls = 0;
    ScriptedServer server([&](const HttpRequest& r) {
        if (r.target.endsWith("grant_type=password")) return sessionAnswer(1);
        if (r.target.endsWith("grant_type=refresh_token")) return sessionAnswer(2);
        if (r.path() == QLatin1String("/rest/v1/items")) {
            // The first REST call answers 401 with PGRST303, which makes the client refresh and
            // retry; the second returns 500 rows.
            if (++restCalls == 1)
                return HttpAnswer::json(401, {{QStringLiteral("code"), QStringLiteral("PGRST303")},
                                              {QStringLiteral("message"), QStringLiteral("JWT expired")}});
            QJsonArray rows;
            for (int i = 0; i < 500; ++i) rows.append(QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("name"), QStringLiteral("row %1").arg(i)}});
            // The total after the slash in Content-Range (1234) becomes response.count, separate
            // from the 500 rows returned.
            return HttpAnswer{200, QJsonDocument(rows).toJson(QJsonDocument::Compact), {{"Content-Range", "0-499/1234"}}, 0};
        }
        return HttpAnswer{404, {}, {}, 0};
    });
    auto& client = start(server.url());
    runTask(client.auth().signInWithPassword(QStringLiteral("ada@example.org"), kPassword));
    // The value mixes characters that have meaning in a query string (+, &, =, #, %, quotes,
    // parentheses, comma) to test escaping.
    const QString hostile = QStringLiteral("+255 a&b=c#d %2B \"q\" (x),y");
    const int decodesBefore = supa::detail::backgroundDecodeCount();
    const supa::PostgrestResponse response =
        runTask(client.from(QStringLiteral("items")).select(QStringLiteral("id, name")).eq(QStringLiteral("name"), hostile).count().execute());
    EXPECT_EQ(restCalls, 2);
    EXPECT_EQ(response.rows().size(), 500);
    EXPECT_EQ(response.count, 1234);
    EXPECT_EQ(response.status, 200);
    // The decode counter rises by exactly one across both answers.
    EXPECT_EQ(supa::detail::backgroundDecodeCount(), decodesBefore + 1);

    const HttpRequest& sent = server.requests().last();
    // mid(7) skips "Bearer ". The retried request carried the refreshed token.
    EXPECT_EQ(tokenMarker(QString::fromLatin1(sent.headers.value("authorization").mid(7))), QStringLiteral("access-2"));
    // count() asks for an exact count through the Prefer header.
    EXPECT_EQ(sent.headers.value("prefer"), "count=exact");
    // The query goes out exactly as encoded, and decodes back to the value.
    const QByteArray query = sent.target.mid(sent.target.indexOf('?') + 1);
    // The encoded query of the same builder chain matches what was sent, so execute() sends the
    // query unchanged.
    EXPECT_EQ(query, client.from(QStringLiteral("items")).select(QStringLiteral("id, name")).eq(QStringLiteral("name"), hostile).request().encodedQuery());
    // Offset 6 skips "&name=".
    QByteArray valuePart = query.mid(query.indexOf("&name=") + 6);
    // '+' is turned into a space before percent-decoding, as in form encoding. The literal '+' in
    // the value must therefore have been sent as %2B to decode back unchanged.
    EXPECT_EQ(QUrl::fromPercentEncoding(valuePart.replace('+', ' ')), QStringLiteral("eq.") + hostile);
}

// The process-wide client: instance() throws before initialize, initialize succeeds once, and a
// second initialize throws without replacing the instance.
TEST_F(AuthSessionTest, ProcessWideInstanceIsInitialisedOnce) {
    EXPECT_FALSE(supa::SupabaseClient::isInitialized());
    EXPECT_THROW(supa::SupabaseClient::instance(), supa::SupabaseException);
    supa::SupabaseClient* client = runTask(supa::SupabaseClient::initialize(options(QStringLiteral("http://127.0.0.1:1"))));
    EXPECT_EQ(&supa::SupabaseClient::instance(), client);
    // initialize returns only after restore, so the initial auth state already exists.
    ASSERT_TRUE(client->auth().onAuthStateChange()->current().has_value());
    EXPECT_THROW(runTask(supa::SupabaseClient::initialize(options(QStringLiteral("http://127.0.0.1:1")))),
                 supa::SupabaseException);
    EXPECT_EQ(&supa::SupabaseClient::instance(), client);
}

// Writes texts longer than one store entry and checks that each rewrite and removal leaves no
// stray parts.
TEST_F(AuthSessionTest, LongSecretsAreSplitAcrossEntriesAndRemovedWhole) {
    supa::detail::SecretStore store(QStringLiteral("tallowyn-client-tests"));
    const QString key = storageKey;
    // Longer than one entry may hold, with characters of 1 to 4 UTF-8 bytes;
    // the first part boundary falls inside a surrogate pair.
    const qsizetype chunk = supa::detail::SecretStore::kChunkChars;
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // é, ✓ and the emoji take 2, 3 and 4 UTF-8 bytes; the braces and quotes take 1. The emoji is a
    // surrogate pair in UTF-16, so the unit is 12 characters with the pair at index 8.
    const QString unit = QStringLiteral("{\"k\":\"é✓") + emoji + QStringLiteral("\"}");
    const qsizetype high = unit.indexOf(emoji);
    // Pads with 'x' so that one unit's high surrogate lands at index chunk − 1. The double modulo
    // keeps the count non-negative. For a 100-character chunk: (99 − 8) % 12 = 7, and 7 + 8 + 7 ×
    // 12 = 99.
    QString longText(((chunk - 1 - high) % unit.size() + unit.size()) % unit.size(), QLatin1Char('x'));
    while (longText.size() < 3 * chunk + 10) longText += unit;
    // Confirms the padding worked: the first part boundary splits a surrogate pair.
    ASSERT_TRUE(longText.at(supa::detail::SecretStore::kChunkChars - 1).isHighSurrogate());
    // Two full chunks plus one character, so rewriting with it needs fewer parts than the long
    // text used.
    const QString shorter = longText.left(2 * supa::detail::SecretStore::kChunkChars + 1);

    runTask(store.write(key, longText));
    EXPECT_EQ(runTask(store.read(key)), std::optional<QString>(longText));
    runTask(store.write(key, shorter));
    EXPECT_EQ(runTask(store.read(key)), std::optional<QString>(shorter));
    // Reading a later sub-key finds nothing, so shortening removed the parts the long text had
    // used.
    EXPECT_EQ(runTask(store.read(key + QStringLiteral(".4"))), std::nullopt) << "no stale part is left behind";
    runTask(store.write(key, QStringLiteral("short")));
    EXPECT_EQ(runTask(store.read(key)), std::optional<QString>(QStringLiteral("short")));
    // A text that fits in one entry leaves no ".1" part behind.
    EXPECT_EQ(runTask(store.read(key + QStringLiteral(".1"))), std::nullopt);
    runTask(store.write(key, longText));
    // Removing the long text deletes the whole value and its parts, so neither the key nor ".1"
    // can be read.
    runTask(store.remove(key));
    EXPECT_EQ(runTask(store.read(key)), std::nullopt);
    EXPECT_EQ(runTask(store.read(key + QStringLiteral(".1"))), std::nullopt);
}
