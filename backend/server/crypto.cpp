/*
 * Builds and checks the backend's credentials with OpenSSL: HS256 JSON Web Tokens, scrypt password
 * hashes, random bytes and SHA-256 digests. verifyJwt first looks in a per-thread ring of recently
 * verified tokens. Only on a miss does it decode the token and recompute its HMAC, then store the
 * result in the ring. A password hash carries its own scrypt parameters, so verifyPassword
 * recomputes with whatever the stored string names, within fixed bounds.
 */
#include "server/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QDateTime>
#include <QJsonDocument>

#include <array>
#include <optional>
#include <stdexcept>

namespace backend {

namespace {

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
              size_t(data.size()), out, &length))
        throw std::runtime_error("HMAC failed");
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

// AbortOnBase64DecodingErrors makes any character outside the URL-safe alphabet yield nullopt
// instead of being skipped, so a tampered segment fails rather than decoding to other bytes.
std::optional<QByteArray> fromBase64Url(const QByteArray& text) {
    const auto result = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

// Only the contents are compared in constant time; differing lengths return false at once, so the
// timing can reveal a length but not how many bytes matched.
bool equalConstantTime(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

constexpr int kScryptR = 8;
constexpr int kScryptP = 1;
constexpr int kHashBytes = 32;

QByteArray scrypt(const QByteArray& password, const QByteArray& salt, quint64 n, quint64 r, quint64 p) {
    QByteArray out(kHashBytes, '\0');
    // scrypt needs about 128·N·r·p bytes, and the limit allows that plus 1 MiB. With the default
    // costLog2 of 15: 128 × 32768 × 8 × 1 = 32 MiB, so maxMem is 33 MiB.
    const quint64 maxMem = 128 * n * r * p + 1024 * 1024;
    if (EVP_PBE_scrypt(password.constData(), size_t(password.size()),
                       reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size()), n, r, p, maxMem,
                       reinterpret_cast<unsigned char*>(out.data()), size_t(out.size())) != 1)
        throw std::runtime_error("scrypt failed");
    return out;
}

} // namespace

QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("no random bytes");
    return out;
}

QByteArray base64Url(const QByteArray& data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray sha256Hex(const QByteArray& data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), digest);
    return QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex();
}

QByteArray signJwt(const QJsonObject& claims, const QByteArray& secret) {
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    return signingInput + '.' + base64Url(hmacSha256(secret, signingInput));
}

namespace {

// Tokens whose signature checked out, on this thread: a client sends the same
// token with every request, and each request checks it more than once (the
// API key, then the bearer token). Their expiry is still checked each time.
struct VerifiedToken {
    QByteArray token;
    QByteArray secret;
    QJsonObject claims;
    QByteArray claimsJson;
};
constexpr size_t kVerifiedTokens = 16;
// One ring per thread, so no lock is needed. t_nextVerified wraps by modulo, overwriting the
// oldest entry once 16 are stored. A pointer into the ring stays valid only until its slot is
// reused, which is why verifyJwt copies the claims at once.
thread_local std::array<VerifiedToken, kVerifiedTokens> t_verified;
thread_local size_t t_nextVerified = 0;

const VerifiedToken* verifiedBefore(const QByteArray& token, const QByteArray& secret) {
    // Compared in constant time: how long a comparison takes must not tell
    // a caller how much of another client's token it guessed.
    const VerifiedToken* found = nullptr;
    // Every slot is compared even after a match, so the loop's duration does not depend on where
    // the token sits. An empty token never matches, so the unused slots of a fresh ring are never
    // a hit.
    for (const VerifiedToken& known : t_verified)
        if (!token.isEmpty() && equalConstantTime(known.token, token) && equalConstantTime(known.secret, secret))
            found = &known;
    return found;
}

// The token, with its claims, when its signature is valid; else null.
const VerifiedToken* checkSignature(const QByteArray& token, const QByteArray& secret, JwtError* error) {
    const QList<QByteArray> parts = token.split('.');
    // Returning null leaves `*error` as the caller set it (Malformed in verifyJwt); only a wrong
    // algorithm or signature sets BadSignature.
    if (parts.size() != 3)
        return nullptr;
    const auto header = fromBase64Url(parts[0]);
    const auto payload = fromBase64Url(parts[1]);
    const auto signature = fromBase64Url(parts[2]);
    if (!header || !payload || !signature)
        return nullptr;
    const QJsonDocument headerDoc = QJsonDocument::fromJson(*header);
    const QJsonDocument payloadDoc = QJsonDocument::fromJson(*payload);
    if (!headerDoc.isObject() || !payloadDoc.isObject())
        return nullptr;
    // The HMAC is recomputed over the two segments exactly as received, not re-encoded, so any
    // change to either segment changes it.
    if (headerDoc.object().value("alg").toString() != "HS256" ||
        !equalConstantTime(hmacSha256(secret, parts[0] + '.' + parts[1]), *signature)) {
        *error = JwtError::BadSignature;
        return nullptr;
    }
    VerifiedToken& slot = t_verified[t_nextVerified++ % kVerifiedTokens];
    slot = {token, secret, payloadDoc.object(), payloadDoc.toJson(QJsonDocument::Compact)};
    return &slot;
}

} // namespace

JwtCheck verifyJwt(const QByteArray& token, const QByteArray& secret) {
    JwtCheck check;
    const VerifiedToken* verified = verifiedBefore(token, secret);
    if (!verified)
        verified = checkSignature(token, secret, &check.error);
    if (!verified)
        return check;
    check.claims = verified->claims;
    check.claimsJson = verified->claimsJson;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonValue exp = check.claims.value("exp");
    // A missing exp never expires, and a non-numeric one counts as expired. With the 30 s of skew,
    // exp 1000 still passes at now 1030 and fails from now 1031.
    if (!exp.isUndefined() && (!exp.isDouble() || qint64(exp.toDouble()) + 30 < now)) {
        check.error = JwtError::Expired;
        return check;
    }
    check.error = JwtError::None;
    return check;
}

QByteArray projectApiKey(const QByteArray& secret, const QString& role) {
    // QJsonObject keeps its keys sorted, so the payload bytes, and with them the key, depend only
    // on the secret and the role.
    QJsonObject claims;
    claims["iss"] = "supabase";
    claims["ref"] = "local";
    claims["role"] = role;
    claims["iat"] = 1735689600;  // fixed, so a secret always yields the same keys
    claims["exp"] = 4102444800LL; // 2100-01-01
    return signJwt(claims, secret);
}

QByteArray hashPassword(const QByteArray& password, int costLog2) {
    const QByteArray salt = randomBytes(16);
    // N = 2^costLog2. The result has six `$`-separated fields, e.g. scrypt$15$8$1$salt$hash, which
    // verifyPassword splits apart again.
    const quint64 n = quint64(1) << costLog2;
    const QByteArray hash = scrypt(password, salt, n, kScryptR, kScryptP);
    return "scrypt$" + QByteArray::number(costLog2) + '$' + QByteArray::number(kScryptR) + '$' +
           QByteArray::number(kScryptP) + '$' + base64Url(salt) + '$' + base64Url(hash);
}

bool verifyPassword(const QByteArray& password, const QByteArray& stored) {
    const QList<QByteArray> parts = stored.split('$');
    if (parts.size() != 6 || parts[0] != "scrypt")
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int costLog2 = parts[1].toInt(&ok1);
    const int r = parts[2].toInt(&ok2);
    const int p = parts[3].toInt(&ok3);
    const auto salt = fromBase64Url(parts[4]);
    const auto hash = fromBase64Url(parts[5]);
    // These bounds cap the work a stored string can demand: at most N = 2^22, r = 32 and p = 16.
    // Anything malformed or out of range fails as a wrong password instead of reaching scrypt.
    if (!ok1 || !ok2 || !ok3 || !salt || !hash || costLog2 < 1 || costLog2 > 22 || r < 1 || r > 32 || p < 1 || p > 16)
        return false;
    return equalConstantTime(scrypt(password, *salt, quint64(1) << costLog2, quint64(r), quint64(p)), *hash);
}

} // namespace backend
