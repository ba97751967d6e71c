// Tokens and password hashes as the server checks them.

#include "server/crypto.h"

#include <QDateTime>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace backend;

namespace {

// The 32-byte signing secret shared by every JWT test here.
const QByteArray kSecret = "0123456789abcdef0123456789abcdef";

// Claims whose exp lies expOffset seconds from now. A negative offset gives a token that has
// already expired.
QJsonObject claims(qint64 expOffset) {
    return QJsonObject{{"sub", "u"}, {"role", "authenticated"},
                       {"exp", QDateTime::currentSecsSinceEpoch() + expOffset}};
}

TEST(Jwt, AcceptsOnlyUnexpiredTokensSignedWithTheSecret) {
    const QByteArray good = signJwt(claims(3600), kSecret);
    const JwtCheck ok = verifyJwt(good, kSecret);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.claims["role"].toString(), "authenticated");

    // Expired 120 s ago gives Expired, while expired 10 s ago is still accepted.
    EXPECT_EQ(verifyJwt(signJwt(claims(-120), kSecret), kSecret).error, JwtError::Expired);
    // Within the 30 s of allowed clock skew.
    EXPECT_TRUE(verifyJwt(signJwt(claims(-10), kSecret), kSecret).ok());
    EXPECT_EQ(verifyJwt(good, "another-secret-another-secret-xx").error, JwtError::BadSignature);

    // Changed claims with the old signature.
    QList<QByteArray> parts = good.split('.');
    // Swaps in a payload claiming service_role but keeps the original header and signature. It
    // must fail as BadSignature, not pass on its claims.
    parts[1] = base64Url(QJsonDocument(QJsonObject{{"sub", "u"}, {"role", "service_role"}}).toJson(QJsonDocument::Compact));
    EXPECT_EQ(verifyJwt(parts.join('.'), kSecret).error, JwtError::BadSignature);

    // An unsigned token is never accepted.
    const QByteArray none = base64Url(R"({"alg":"none","typ":"JWT"})") + '.' + parts[1] + '.';
    EXPECT_FALSE(verifyJwt(none, kSecret).ok());
    // Empty text, two parts, four parts, and three parts that are not base64url are all Malformed
    // rather than a signature failure.
    for (const QByteArray& junk : {QByteArray(), QByteArray("a.b"), QByteArray("a.b.c.d"), QByteArray("!!.??.**")})
        EXPECT_EQ(verifyJwt(junk, kSecret).error, JwtError::Malformed) << junk.constData();
}

// The key for a role is derived from the secret alone, so it is the same on every call. Different
// roles give different keys. Each key verifies as a JWT whose role claim names that role.
TEST(Jwt, ProjectKeysAreStablePerSecret) {
    EXPECT_EQ(projectApiKey(kSecret, "anon"), projectApiKey(kSecret, "anon"));
    EXPECT_NE(projectApiKey(kSecret, "anon"), projectApiKey(kSecret, "service_role"));
    EXPECT_EQ(verifyJwt(projectApiKey(kSecret, "anon"), kSecret).claims["role"].toString(), "anon");
}

// The cost 10 passed in shows up in the stored "scrypt$10$8$1$" prefix. Hashing the same password
// twice gives different text because each hash gets its own salt. An empty password and a
// one-letter change both fail.
TEST(PasswordHash, VerifiesOnlyTheRightPasswordAndSaltsEachHash) {
    const QByteArray hash = hashPassword("correct horse", 10);
    EXPECT_TRUE(hash.startsWith("scrypt$10$8$1$"));
    EXPECT_FALSE(hash.contains("correct horse"));
    EXPECT_TRUE(verifyPassword("correct horse", hash));
    EXPECT_FALSE(verifyPassword("correct horsf", hash));
    EXPECT_FALSE(verifyPassword("", hash));
    EXPECT_NE(hash, hashPassword("correct horse", 10));
    // Stored text that is not a hash of ours, or asks for absurd work, never matches.
    for (const QByteArray& stored : {QByteArray("correct horse"), QByteArray("scrypt$40$8$1$AAAA$AAAA"), QByteArray()})
        EXPECT_FALSE(verifyPassword("correct horse", stored)) << stored.constData();
}

} // namespace
