// Sign-up, sign-in, refresh rotation, user read/update and logout against the
// local backend, as the wire shows them.

#include "http_client.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Builds a sign-up body whose data object carries the name, the role and the consent fields. The
// server turns these into public.users and legal_acceptances rows, as the first test checks. The
// password defaults to one that passes the strength rules.
QByteArray signupBody(const QString& email, const QString& password = "secret-pass") {
    return QJsonDocument(QJsonObject{{"email", email},
                                     {"password", password},
                                     {"data", QJsonObject{{"full_name", "Ada Lovelace"},
                                                          {"role", "student"},
                                                          {"legal_consent_accepted", true},
                                                          {"payment_consent_accepted", true},
                                                          {"terms_version", "1.0.0"},
                                                          {"privacy_version", "1.0.0"},
                                                          {"consent_timestamp", "2026-03-01T10:15:00.000"}}}})
        .toJson(QJsonDocument::Compact);
}

// Body for the password grant of /auth/v1/token.
QByteArray passwordBody(const QString& email, const QString& password) {
    return QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact);
}

// Body for the refresh_token grant.
QByteArray refreshBody(const QString& token) {
    return QJsonDocument(QJsonObject{{"refresh_token", token}}).toJson(QJsonDocument::Compact);
}

class AuthTest : public ::testing::Test {
protected:
    // Resets the backend's data before every test, so that emails reused across tests never meet
    // an earlier account.
    void SetUp() override { LocalBackend::instance().resetData(); }
};

TEST_F(AuthTest, SignUpStartsASessionAndRecordsTheConsentOnce) {
    const HttpReply reply = httpCall("POST", "/auth/v1/signup", signupBody("Ada@Example.org"));
    ASSERT_EQ(reply.status, 200) << reply.body.constData();
    const QJsonObject session = reply.json().toObject();
    EXPECT_EQ(session["token_type"].toString(), "bearer");
    EXPECT_EQ(session["expires_in"].toInt(), 3600);
    EXPECT_FALSE(session["refresh_token"].toString().isEmpty());
    const QJsonObject user = session["user"].toObject();
    EXPECT_EQ(user["email"].toString(), "ada@example.org");
    EXPECT_TRUE(user.contains("email_confirmed_at"));
    EXPECT_EQ(user["user_metadata"].toObject()["role"].toString(), "student");
    EXPECT_EQ(user["identities"].toArray().size(), 1);
    // The body keeps the wire's key order.
    EXPECT_TRUE(reply.body.startsWith("{\"access_token\":"));

    const QString id = user["id"].toString();
    auto& db = LocalBackend::instance();
    // The metadata is copied into public.users. The SQL joins name and role with '/' so that one
    // string checks both.
    EXPECT_EQ(db.sql("select full_name || '/' || role from public.users where id = '" + id + "'"), "Ada Lovelace/student");
    // Sign-up alone writes exactly one consent row, with all three consents true and the
    // ip_address 'pending'.
    EXPECT_EQ(db.sql("select count(*) from legal_acceptances where user_id = '" + id +
                     "' and terms_accepted and privacy_accepted and payment_consent and ip_address = 'pending'"),
              "1");

    // The application's own consent insert right after sign-up keeps one row.
    const QByteArray consent = QJsonDocument(QJsonObject{{"user_id", id},
                                                         {"terms_accepted", true},
                                                         {"privacy_accepted", true},
                                                         {"payment_consent", true},
                                                         {"terms_version", "1.0.0"},
                                                         {"privacy_version", "1.0.0"},
                                                         {"accepted_at", "2026-03-01T10:15:02.000"},
                                                         {"ip_address", "pending"}})
                                   .toJson(QJsonDocument::Compact);
    // The insert with the user's own access token is answered 201, yet the count that follows is
    // still 1.
    EXPECT_EQ(httpCall("POST", "/rest/v1/legal_acceptances", consent, bearer(session["access_token"].toString())).status, 201);
    EXPECT_EQ(db.sql("select count(*) from legal_acceptances where user_id = '" + id + "'"), "1");
}

// A duplicate is found case-insensitively: "DUP@" collides with "dup@". Without the API version
// header the error takes the older shape: a numeric code, error_code, msg and an x-sb-error-code
// header. With the header, code is a string and the text is under message.
TEST_F(AuthTest, SignUpRefusalsUseBothErrorShapes) {
    ASSERT_EQ(httpCall("POST", "/auth/v1/signup", signupBody("dup@example.org")).status, 200);

    const HttpReply legacy = httpCall("POST", "/auth/v1/signup", signupBody("DUP@example.org"));
    EXPECT_EQ(legacy.status, 422);
    EXPECT_EQ(legacy.json()["code"].toInt(), 422);
    EXPECT_EQ(legacy.json()["error_code"].toString(), "user_already_exists");
    EXPECT_EQ(legacy.json()["msg"].toString(), "User already registered");
    EXPECT_EQ(legacy.header("x-sb-error-code"), "user_already_exists");

    const HttpReply versioned = httpCall("POST", "/auth/v1/signup", signupBody("dup@example.org"),
                                         {{"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(versioned.status, 422);
    EXPECT_EQ(versioned.json()["code"].toString(), "user_already_exists");
    EXPECT_EQ(versioned.json()["message"].toString(), "User already registered");

    // A 5-character password is only weak (422). A missing "@", an empty password or a
    // 73-character password is invalid (400). Truncated JSON gives bad_json.
    struct Case {
        QByteArray body;
        int status;
        QString code;
    } cases[] = {
        {signupBody("short@example.org", "12345"), 422, "weak_password"},
        {signupBody("not-an-email"), 400, "validation_failed"},
        {signupBody("nopass@example.org", ""), 400, "validation_failed"},
        {signupBody("long@example.org", QString(73, 'x')), 400, "validation_failed"},
        {"{\"email\": ", 400, "bad_json"},
    };
    for (const Case& c : cases) {
        const HttpReply r = httpCall("POST", "/auth/v1/signup", c.body, {{"X-Supabase-Api-Version", "2024-01-01"}});
        EXPECT_EQ(r.status, c.status) << c.body.constData();
        EXPECT_EQ(r.code(), c.code) << c.body.constData();
    }
    const HttpReply weak = httpCall("POST", "/auth/v1/signup", signupBody("weak@example.org", "123"),
                                    {{"X-Supabase-Api-Version", "2024-01-01"}});
    // A 3-character password reports "length" as the only weakness reason.
    EXPECT_EQ(weak.json()["weak_password"].toObject()["reasons"].toArray(), QJsonArray{"length"});
}

// A correct sign-in stamps last_sign_in_at. A wrong password and an unknown email get the same
// status, code and message, so the answer never tells which one was wrong.
TEST_F(AuthTest, PasswordSignInChecksTheCredentials) {
    ASSERT_EQ(httpCall("POST", "/auth/v1/signup", signupBody("sign@example.org")).status, 200);
    const HttpReply ok = httpCall("POST", "/auth/v1/token?grant_type=password", passwordBody("sign@example.org", "secret-pass"));
    ASSERT_EQ(ok.status, 200);
    EXPECT_TRUE(ok.json()["user"].toObject().contains("last_sign_in_at"));

    for (const auto& [email, password] : {std::pair{"sign@example.org", "wrong-pass"}, std::pair{"nobody@example.org", "secret-pass"}}) {
        const HttpReply bad = httpCall("POST", "/auth/v1/token?grant_type=password", passwordBody(email, password),
                                       {{"X-Supabase-Api-Version", "2024-01-01"}});
        EXPECT_EQ(bad.status, 400);
        EXPECT_EQ(bad.code(), "invalid_credentials");
        EXPECT_EQ(bad.json()["message"].toString(), "Invalid login credentials");
    }
    // An unknown grant_type is refused with 400, and the grant name text sits in message.
    const HttpReply grant = httpCall("POST", "/auth/v1/token?grant_type=magic", "{}", {{"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(grant.status, 400);
    EXPECT_EQ(grant.json()["message"].toString(), "unsupported_grant_type");
}

// Turns on email confirmation in auth.settings and turns it off again at the end of the test body.
TEST_F(AuthTest, WithConfirmationOnSignUpAnswersAUserAndStillRecordsTheConsent) {
    auto& db = LocalBackend::instance();
    db.sql("update auth.settings set confirm_email = true");
    const Headers versioned{{"X-Supabase-Api-Version", "2024-01-01"}};

    const HttpReply reply = httpCall("POST", "/auth/v1/signup", signupBody("pending@example.org"), versioned);
    ASSERT_EQ(reply.status, 200) << reply.body.constData();
    const QJsonObject user = reply.json().toObject();
    // With confirmation on, sign-up answers the bare user object with confirmation_sent_at and no
    // tokens. The consent row is still written.
    EXPECT_FALSE(user.contains("access_token"));
    EXPECT_TRUE(user.contains("confirmation_sent_at"));
    EXPECT_FALSE(user.contains("email_confirmed_at"));
    const QString id = user["id"].toString();
    EXPECT_EQ(db.sql("select count(*) from legal_acceptances where user_id = '" + id + "'"), "1");

    // An unconfirmed account cannot sign in with its password: 400 email_not_confirmed.
    const HttpReply blocked = httpCall("POST", "/auth/v1/token?grant_type=password",
                                       passwordBody("pending@example.org", "secret-pass"), versioned);
    EXPECT_EQ(blocked.status, 400);
    EXPECT_EQ(blocked.code(), "email_not_confirmed");

    // Signing up again before confirming answers the same user again.
    EXPECT_EQ(httpCall("POST", "/auth/v1/signup", signupBody("pending@example.org")).json()["id"].toString(), id);

    // Confirms the address directly in the database, standing in for the confirmation step.
    db.sql("update auth.users set email_confirmed_at = now() where id = '" + id + "'");
    // A confirmed address is not revealed: a made-up user without identities.
    const HttpReply fake = httpCall("POST", "/auth/v1/signup", signupBody("pending@example.org"));
    EXPECT_EQ(fake.status, 200);
    EXPECT_NE(fake.json()["id"].toString(), id);
    EXPECT_EQ(fake.json()["identities"].toArray().size(), 0);
    // The made-up user is never stored: auth.users still holds only the one account.
    EXPECT_EQ(db.sql("select count(*) from auth.users"), "1");

    // Once confirmed, the same password signs in.
    EXPECT_EQ(httpCall("POST", "/auth/v1/token?grant_type=password", passwordBody("pending@example.org", "secret-pass")).status, 200);
    db.sql("update auth.settings set confirm_email = false");
}

// Each refresh hands out a new refresh token. Replaying the parent of the active token is answered
// with a new working pair. Replaying an old revoked token kills the session. The sb-auth-user-id
// header names the session's user.
TEST_F(AuthTest, RefreshRotatesAndAnsweringALostReplyAgainWorks) {
    const QJsonObject first = httpCall("POST", "/auth/v1/signup", signupBody("rot@example.org")).json().toObject();
    const QString token1 = first["refresh_token"].toString();

    const HttpReply second = httpCall("POST", "/auth/v1/token?grant_type=refresh_token", refreshBody(token1));
    ASSERT_EQ(second.status, 200) << second.body.constData();
    const QString token2 = second.json()["refresh_token"].toString();
    EXPECT_NE(token2, token1);
    // Both sides are converted to std::string so that a failure prints readable values.
    EXPECT_EQ(second.header("sb-auth-user-id").toStdString(), first["user"]["id"].toString().toStdString());

    // The first token again: the parent of the active one, so the client
    // evidently lost the last answer and gets a working pair.
    const HttpReply again = httpCall("POST", "/auth/v1/token?grant_type=refresh_token", refreshBody(token1));
    ASSERT_EQ(again.status, 200);
    const QString token3 = again.json()["refresh_token"].toString();
    EXPECT_EQ(httpCall("POST", "/auth/v1/token?grant_type=refresh_token", refreshBody(token3)).status, 200);

    // A token revoked long ago and not the parent of the active one ends the session.
    auto& db = LocalBackend::instance();
    // Moves every revoked token's updated_at one hour back, so token2 counts as revoked long ago
    // when it is replayed.
    db.sql("update auth.refresh_tokens set updated_at = now() - interval '1 hour' where revoked");
    const HttpReply replay = httpCall("POST", "/auth/v1/token?grant_type=refresh_token", refreshBody(token2),
                                      {{"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(replay.code(), "refresh_token_already_used");
    // After refresh_token_already_used no rows are left in auth.sessions.
    EXPECT_EQ(db.sql("select count(*) from auth.sessions"), "0");

    // A token the server never issued gives refresh_token_not_found.
    const HttpReply unknown = httpCall("POST", "/auth/v1/token?grant_type=refresh_token", refreshBody("abcdefghijklmnop"),
                                       {{"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(unknown.code(), "refresh_token_not_found");
    // A body without refresh_token gives the OAuth-style error field invalid_request.
    const HttpReply missing = httpCall("POST", "/auth/v1/token?grant_type=refresh_token", "{}");
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.json()["error"].toString(), "invalid_request");
    // Only digests of refresh tokens are stored.
    EXPECT_EQ(db.sql("select count(*) from auth.refresh_tokens where token_hash = '" + token3 + "'"), "0");
}

// PUT /auth/v1/user merges data into user_metadata. A null value removes its key, keys not named
// (role) stay, and the new key is added.
TEST_F(AuthTest, UserUpdateMergesMetadataAndLogoutEndsTheSession) {
    const QJsonObject session = httpCall("POST", "/auth/v1/signup", signupBody("meta@example.org")).json().toObject();
    const QString access = session["access_token"].toString();

    const HttpReply got = httpCall("GET", "/auth/v1/user", {}, bearer(access));
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.json()["email"].toString(), "meta@example.org");

    const HttpReply updated = httpCall("PUT", "/auth/v1/user",
                                       R"({"data":{"onboarding_completed":true,"full_name":null}})", bearer(access));
    ASSERT_EQ(updated.status, 200);
    const QJsonObject meta = updated.json()["user_metadata"].toObject();
    EXPECT_TRUE(meta["onboarding_completed"].toBool());
    EXPECT_FALSE(meta.contains("full_name"));
    EXPECT_EQ(meta["role"].toString(), "student");

    // A user may not change their own app_metadata: 403 not_admin.
    const HttpReply admin = httpCall("PUT", "/auth/v1/user", R"({"app_metadata":{"role":"admin"}})",
                                     bearer(access, {{"X-Supabase-Api-Version", "2024-01-01"}}));
    EXPECT_EQ(admin.status, 403);
    EXPECT_EQ(admin.code(), "not_admin");

    // No bearer gives 401 no_authorization. The anon project key as a bearer is refused with 403,
    // as is a token with one signature character altered.
    const HttpReply noBearer = httpCall("GET", "/auth/v1/user", {}, {{"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(noBearer.status, 401);
    EXPECT_EQ(noBearer.code(), "no_authorization");
    const HttpReply anonBearer = httpCall("GET", "/auth/v1/user", {}, bearer(LocalBackend::instance().anonKey()));
    EXPECT_EQ(anonBearer.status, 403);
    QString forged = access;
    // The second-to-last character is changed because the last base64url character of a signature
    // can hold unused padding bits. Swapping to whichever of 'A' or 'B' differs guarantees a real
    // change.
    forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(httpCall("GET", "/auth/v1/user", {}, bearer(forged)).status, 403);

    // Logout answers 204. After it, the session's refresh token is refused and the still-unexpired
    // access token gets 403. A second logout with that token is still 204.
    EXPECT_EQ(httpCall("POST", "/auth/v1/logout", {}, bearer(access)).status, 204);
    EXPECT_EQ(httpCall("POST", "/auth/v1/token?grant_type=refresh_token", refreshBody(session["refresh_token"].toString())).status, 400);
    EXPECT_EQ(httpCall("GET", "/auth/v1/user", {}, bearer(access)).status, 403);
    EXPECT_EQ(httpCall("POST", "/auth/v1/logout", {}, bearer(access)).status, 204);
}

// Calls are made with withApiKey false, so only the headers given here reach the gateway.
TEST_F(AuthTest, TheGatewayWantsAProjectKey) {
    const HttpReply none = httpCall("GET", "/rest/v1/projects", {}, {}, false);
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(none.json()["message"].toString(), "No API key found in request");
    const HttpReply wrong = httpCall("GET", "/rest/v1/projects", {}, {{"apikey", "not-a-key"}}, false);
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.json()["message"].toString(), "Invalid API key");
    // A user's access token is no project key.
    const QString access = httpCall("POST", "/auth/v1/signup", signupBody("key@example.org")).json()["access_token"].toString();
    // An access token issued by this server, sent as apikey, is still refused with 401.
    EXPECT_EQ(httpCall("GET", "/rest/v1/projects", {}, {{"apikey", access.toUtf8()}}, false).status, 401);
}

} // namespace
