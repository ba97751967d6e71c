#pragma once
// Tokens and password hashes: HS256 JWTs, scrypt password hashes, random
// opaque tokens and digests, all from OpenSSL.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace backend {

QByteArray randomBytes(int count);
QByteArray base64Url(const QByteArray& data);
QByteArray sha256Hex(const QByteArray& data);

QByteArray signJwt(const QJsonObject& claims, const QByteArray& secret);

enum class JwtError { None, Malformed, BadSignature, Expired };
struct JwtCheck {
    JwtError error = JwtError::Malformed;
    QJsonObject claims;
    QByteArray claimsJson; // the claims as compact JSON
    bool ok() const { return error == JwtError::None; }
};
// Verifies an HS256 token and its `exp` (with 30 s of clock skew).
JwtCheck verifyJwt(const QByteArray& token, const QByteArray& secret);

// The long-lived project keys: JWTs with `role` anon or service_role.
QByteArray projectApiKey(const QByteArray& secret, const QString& role);

// scrypt with a random salt; the parameters are stored with the hash.
// `costLog2` is log2 of scrypt's N.
QByteArray hashPassword(const QByteArray& password, int costLog2 = 15);
bool verifyPassword(const QByteArray& password, const QByteArray& stored);

} // namespace backend
