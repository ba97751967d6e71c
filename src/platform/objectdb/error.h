#pragma once
// Errors raised by the object database. Every failure of the engine is an
// objectdb::Error with a message that says what went wrong and where.

#include <QString>

#include <stdexcept>

namespace objectdb {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A put would give two records of a collection the same value of a unique
// index. The write transaction that made the put is rolled back.
class UniqueViolation : public Error {
public:
    using Error::Error;
};

// A stored object is truncated or malformed, or a value does not fit the
// object format (a text or list of 16 MiB or more, a static part over 64 KiB).
class FormatError : public Error {
public:
    using Error::Error;
};

// The file where the database should be is not a sound database: a foreign
// file, one cut short, or one whose pages or stored layouts are damaged.
class DamagedFile : public Error {
public:
    using Error::Error;
};

// The disk or folder cannot take the database: it is full, or it may not be
// written. The file itself is not at fault and stays where it is.
class StorageUnavailable : public Error {
public:
    enum class Reason { DiskFull, ReadOnly };
    StorageUnavailable(Reason reason, const QString& message) : Error(message), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

} // namespace objectdb
