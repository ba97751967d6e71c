#include "platform/objectdb/database.h"

#include "platform/objectdb/file_check.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <lmdb.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace objectdb {

namespace {

// Thrown inside a write transaction when the map is full; the transaction is
// then rolled back, the map grown and the work run again.
class MapFull : public Error {
public:
    using Error::Error;
};

// Sub-database of encoded slot layouts, keyed by collection name; the other stores use the "c:",
// "i:" and "o:" prefixes, so no collection store can take this name.
const char* const kLayoutStore = "~layouts";
// First byte of every encoded layout; decodeLayout treats any other value as a damaged file.
constexpr std::uint8_t kLayoutVersion = 1;
// Map sizes are rounded up to a multiple of this and are never below it.
constexpr std::size_t kPageRound = 4096;

// The paths open in this process. Never destroyed: a Database held by
// another static object may close during static destruction, after a
// function-static set made later would already be gone.
std::mutex& registryMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Absolute .mdb paths of the databases open now; open adds a path under registryMutex and a failed
// open or closeEnvironment removes it, so a second open of the same file throws.
std::set<QString>& openPaths() {
    static auto* paths = new std::set<QString>;
    return *paths;
}

// LMDB's message for a return code, used in every error text below.
QString lmdbText(int rc) { return QString::fromLocal8Bit(mdb_strerror(rc)); }
using detail::isDamage;

// Zero means no injected error; otherwise prepareStorage fails with this error number before it
// touches the disk.
int& injectedStorageError() {
    static int error = 0;
    return error;
}

// Whether a system error means that the disk or folder cannot take writes,
// as opposed to a fault of the file.
std::optional<StorageUnavailable::Reason> storageReason(int error) {
    // Quota exhaustion counts as a full disk where the platform defines EDQUOT; any code not
    // listed gives nullopt, and callers then throw their own generic Error.
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return StorageUnavailable::Reason::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return StorageUnavailable::Reason::ReadOnly;
    default:
        return std::nullopt;
    }
}

// Only two reasons exist, so anything other than DiskFull reads as read-only.
QString reasonText(StorageUnavailable::Reason reason) {
    return reason == StorageUnavailable::Reason::DiskFull ? QStringLiteral("the disk is full")
                                                          : QStringLiteral("the folder is read-only");
}

// Throws StorageUnavailable when `error` is one of the storage errors.
void raiseIfStorage(int error, const QString& what) {
    // Returns normally for any other code, leaving the caller to throw its own error.
    if (const auto reason = storageReason(error))
        throw StorageUnavailable(*reason, what + QStringLiteral(": ") + reasonText(*reason));
}

// Room for LMDB's lock file: its header and reader table (126 readers of
// 64 bytes by default) fit with some to spare.
constexpr qint64 kLockFileBytes = 16 * 1024;

// Ids are stored big endian with the sign bit flipped, so that the store's
// byte order is numeric order and the last key is the highest id.
struct Key {
    // Most significant byte first, so memcmp order over the bytes equals unsigned numeric order.
    std::uint8_t bytes[8];
    explicit Key(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) bytes[i] = std::uint8_t(value >> (56 - 8 * i));
    }
    // Example: id 1 becomes 0x8000000000000001, bytes 80 00 … 01, while id -1 becomes
    // 0x7FFFFFFFFFFFFFFF, bytes 7F FF … FF, so negative ids sort before zero and positive ones.
    static Key forId(Id id) { return Key(std::uint64_t(id) ^ (std::uint64_t(1) << 63)); }
    // The MDB_val points into this Key's own bytes: the Key must outlive every LMDB call given the
    // value.
    MDB_val val() { return MDB_val{sizeof bytes, bytes}; }
};

// Inverse of Key::forId; also applied to index entries, whose data is the id's key bytes. Any size
// other than 8 bytes is a FormatError.
Id idFromKey(const MDB_val& key) {
    if (key.mv_size != 8) throw FormatError(QStringLiteral("Stored key of %1 bytes is not an id").arg(key.mv_size));
    const auto* b = static_cast<const std::uint8_t*>(key.mv_data);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | b[i];
    return Id(value ^ (std::uint64_t(1) << 63));
}

QByteArrayView viewOf(const MDB_val& v) {
    return QByteArrayView(static_cast<const char*>(v.mv_data), qsizetype(v.mv_size));
}

// Index keys hold only this 64-bit hash, so two different texts can share a key; every lookup
// through it compares the stored text again.
std::uint64_t hashValue(QByteArrayView bytes) { return XXH3_64bits(bytes.data(), std::size_t(bytes.size())); }

// --- persisted slot layout of a collection ---
// Every property the collection ever had keeps its slot, so objects written
// before a property existed (or after one was dropped) still read correctly.

struct StoredSlot {
    // Property name as the schema gives it; matched together with the type.
    QString name;
    // A slot is reused only for the same type; a type change gets a fresh slot.
    PropertyType type;
    // Byte offset of the slot inside the object's static part.
    int offset;
};
struct StoredLayout {
    std::vector<StoredSlot> entries;
    // Slots start at offset 2; decodeLayout rejects a layout whose static size or any slot offset
    // is below 2.
    int staticSize = 2;
};

// Little endian, low 16 bits only: values up to 65535 round-trip through decodeLayout.
void append16(QByteArray& out, std::size_t v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// Format: version byte, 16-bit entry count, then per entry a type byte, 16-bit offset, 16-bit name
// length and the UTF-8 name, and last the 16-bit static size.
QByteArray encodeLayout(const StoredLayout& layout) {
    QByteArray out;
    out.append(char(kLayoutVersion));
    append16(out, layout.entries.size());
    for (const StoredSlot& slot : layout.entries) {
        const QByteArray name = slot.name.toUtf8();
        out.append(char(slot.type));
        append16(out, std::size_t(slot.offset));
        append16(out, std::size_t(name.size()));
        out.append(name);
    }
    append16(out, std::size_t(layout.staticSize));
    return out;
}

// Every read goes through need, so a short buffer, wrong version, unknown type, trailing bytes or
// a slot reaching past the static size all end as DamagedFile naming the collection.
StoredLayout decodeLayout(QByteArrayView bytes, const QString& collection) {
    const auto corrupt = [&] {
        return DamagedFile(QStringLiteral("The stored layout of collection %1 is corrupt").arg(collection));
    };
    std::size_t pos = 0;
    const auto need = [&](std::size_t n) {
        // pos never passes the size, so the subtraction cannot wrap.
        if (std::size_t(bytes.size()) - pos < n) throw corrupt();
    };
    const auto u8 = [&] { need(1); return std::uint8_t(bytes[qsizetype(pos++)]); };
    const auto u16 = [&] {
        need(2);
        const std::size_t v = std::uint8_t(bytes[qsizetype(pos)]) | (std::size_t(std::uint8_t(bytes[qsizetype(pos + 1)])) << 8);
        pos += 2;
        return v;
    };
    if (u8() != kLayoutVersion) throw corrupt();
    StoredLayout layout;
    const std::size_t count = u16();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t type = u8();
        // Any type code past PropertyType::StringList is refused as corrupt.
        if (type > std::uint8_t(PropertyType::StringList)) throw corrupt();
        const int offset = int(u16());
        const std::size_t length = u16();
        need(length);
        const QString name = QString::fromUtf8(bytes.data() + pos, qsizetype(length));
        pos += length;
        layout.entries.push_back({name, PropertyType(type), offset});
    }
    layout.staticSize = int(u16());
    // The whole buffer must be consumed: extra bytes after the static size count as damage.
    if (pos != std::size_t(bytes.size()) || layout.staticSize < 2) throw corrupt();
    for (const StoredSlot& slot : layout.entries)
        if (slot.offset < 2 || slot.offset + slotWidth(slot.type) > layout.staticSize) throw corrupt();
    return layout;
}

// Gives each property of `schema` its slot: the stored one when the property
// existed with the same type, else a new slot at the end of the static part.
// Returns whether the layout changed.
bool assignSlots(const CollectionSchema& schema, StoredLayout& layout, OffsetList& offsets) {
    bool changed = false;
    offsets.clear();
    for (const PropertySchema& property : schema.properties) {
        // Name and type must both match; a property that changed type falls through and gets a new
        // slot while the old one stays in the layout.
        const auto found = std::find_if(layout.entries.begin(), layout.entries.end(), [&](const StoredSlot& s) {
            return s.name == property.name && s.type == property.type;
        });
        if (found != layout.entries.end()) {
            offsets.push_back(found->offset);
            continue;
        }
        const int width = slotWidth(property.type);
        // Checked before adding, in size_t, so the int static size is never pushed past
        // kMaxStaticSize.
        if (std::size_t(layout.staticSize) + std::size_t(width) > kMaxStaticSize)
            throw FormatError(QStringLiteral("The static part of collection %1 would exceed %2 bytes")
                                  .arg(schema.name).arg(kMaxStaticSize));
        // The new slot takes the current end: with static size 2 and a slot of width w, the offset
        // is 2 and the size becomes 2 + w.
        layout.entries.push_back({property.name, property.type, layout.staticSize});
        offsets.push_back(layout.staticSize);
        layout.staticSize += width;
        changed = true;
    }
    // offsets ends up one longer than the property list: its last entry is the end of the static
    // part.
    offsets.push_back(layout.staticSize);
    return changed;
}

// Runs before any file is touched; every fault is a plain Error naming the collection.
void validate(const std::vector<CollectionSchema>& schemas) {
    QSet<QString> names;
    for (const CollectionSchema& schema : schemas) {
        const auto bad = [&](const QString& why) {
            return Error(QStringLiteral("Invalid schema of collection %1: %2").arg(schema.name, why));
        };
        if (schema.name.isEmpty()) throw Error(QStringLiteral("Invalid schema: a collection has no name"));
        if (names.contains(schema.name)) throw bad(QStringLiteral("the collection is listed twice"));
        names.insert(schema.name);
        // Collections without deserializeProp or operations are refused, since reading and
        // ordering records call them.
        if (!schema.deserializeProp || !schema.operations) throw bad(QStringLiteral("generated operations missing"));
        QSet<QString> properties;
        for (const PropertySchema& p : schema.properties) {
            // The id's name is reserved, so no property may use it.
            if (p.name.isEmpty() || properties.contains(p.name) || p.name == schema.idName)
                throw bad(QStringLiteral("property name \"%1\" is empty, repeated or the id").arg(p.name));
            properties.insert(p.name);
        }
        // Hash indexes work on text bytes only, hence the String type and the exact-bytes
        // comparison rules below.
        for (const IndexSchema& index : schema.indexes) {
            const int property = schema.propertyIndex(index.property);
            if (property < 0) throw bad(QStringLiteral("index %1 names an unknown property").arg(index.name));
            if (schema.properties[std::size_t(property)].type != PropertyType::String)
                throw bad(QStringLiteral("index %1 is not on a text property").arg(index.name));
            if (index.replace || !index.caseSensitive)
                throw bad(QStringLiteral("index %1: only case-sensitive, non-replacing indexes are supported")
                              .arg(index.name));
        }
        // Ordered keys are built from booleans, integers and date-times only, matching what
        // orderedKey can encode.
        for (const OrderedIndexSchema& index : schema.orderedIndexes) {
            const int property = schema.propertyIndex(index.property);
            if (property < 0) throw bad(QStringLiteral("index %1 names an unknown property").arg(index.name));
            const PropertyType type = schema.properties[std::size_t(property)].type;
            if (type != PropertyType::Bool && type != PropertyType::Byte && type != PropertyType::Long &&
                type != PropertyType::DateTime)
                throw bad(QStringLiteral("ordered index %1 is not on a bool, byte, integer or date-time property")
                              .arg(index.name));
            // A group is keyed by the hash of a text value, so only a String property may group.
            if (!index.groupBy.isEmpty()) {
                const int group = schema.propertyIndex(index.groupBy);
                if (group < 0 || schema.properties[std::size_t(group)].type != PropertyType::String)
                    throw bad(QStringLiteral("ordered index %1 is not grouped by a text property").arg(index.name));
            }
        }
    }
}

} // namespace

// Zero switches injection off again.
void detail::injectStorageErrorForTests(int error) { injectedStorageError() = error; }

// Makes sure the folder exists and the lock file has real blocks; storage-class errors become
// StorageUnavailable, others a generic Error.
void prepareStorage(const QString& directory, const QString& name) {
    const QString what = QStringLiteral("Cannot open database \"%1\" in %2").arg(name, directory);
    // An injected error fails exactly as the real one would, as storage or as a generic error with
    // its system text.
    if (const int injected = injectedStorageError()) {
        raiseIfStorage(injected, what);
        throw Error(what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(injected)));
    }
    // The error_code overload does not throw, and an existing folder is not an error.
    std::error_code ec;
#ifdef Q_OS_WIN
    // Wide path on Windows; elsewhere the path in the local 8-bit file name encoding.
    std::filesystem::create_directories(std::filesystem::path(directory.toStdWString()), ec);
#else
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(directory).toStdString()), ec);
#endif
    // Storage-class codes become StorageUnavailable; anything else is a generic Error.
    if (ec) {
        raiseIfStorage(ec.value(), what);
        throw Error(QStringLiteral("Cannot open database \"%1\": cannot create directory %2").arg(name, directory));
    }
#ifdef Q_OS_UNIX
    // LMDB writes its lock file through a shared memory map. On a full disk
    // the first write to a page without a block behind it ends the process
    // with SIGBUS, so the blocks are allocated here, where a full disk is an
    // error code.
    const QByteArray lockPath = QFile::encodeName(QDir(directory).absoluteFilePath(name + QStringLiteral(".mdb-lock")));
    // Same file name LMDB uses with MDB_NOSUBDIR: the data file's path plus "-lock".
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        raiseIfStorage(error, what);
        return; // LMDB reports the lock file's problem itself
    }
    // The result of fstat is not checked; the zeroed struct then gives a size of 0 and the length
    // below falls back to kLockFileBytes.
    struct stat info {};
    ::fstat(fd, &info);
    // The file never shrinks: the length is the larger of its size and 16 KiB.
    const off_t length = std::max<off_t>(info.st_size, kLockFileBytes);
#ifdef Q_OS_LINUX
    // The system call itself: the C library's emulation for file systems
    // without it writes zero bytes into blocks that another process may be
    // using through its map of the same file.
    int rc = 0;
    // Retried only on EINTR; rc ends as 0 on success or as the errno of the final failure.
    while (::fallocate(fd, 0, 0, length) != 0) {
        rc = errno;
        if (rc != EINTR) break;
        rc = 0;
    }
#else
    // posix_fallocate returns the error number rather than setting errno.
    const int rc = ::posix_fallocate(fd, 0, length);
#endif
    ::close(fd);
    // File systems without fallocate give EOPNOTSUPP or EINVAL: nothing to do.
    if (rc != 0) raiseIfStorage(rc, what);
#endif
}

// --- transactions ---

MDB_txn* Txn::handle() const {
    // Throws once the transaction has been finished (its handle cleared) or the database has
    // closed.
    if (!m_txn || !m_db->isOpen()) throw Error(QStringLiteral("The transaction has ended"));
    return m_txn;
}

// Aborting ends the read snapshot; the count it decrements is what close and growMap check.
ReadTxn::~ReadTxn() {
    if (m_txn) {
        mdb_txn_abort(m_txn);
        --m_db->m_openReaders;
    }
}

// --- one collection ---

std::optional<QByteArrayView> CollectionStore::get(Txn& txn, Id id) const {
    // The returned view points into LMDB's map: valid only while the transaction is open and, in a
    // write transaction, only until the next write.
    Key key = Key::forId(id);
    MDB_val k = key.val(), v;
    const int rc = mdb_get(txn.handle(), m_dbi, &k, &v);
    if (rc == MDB_NOTFOUND) return std::nullopt;
    if (rc != MDB_SUCCESS)
        throw Error(QStringLiteral("Cannot read from collection %1: %2").arg(m_schema.name, lmdbText(rc)));
    return viewOf(v);
}

// Checks run in order: a write transaction, of this database, not yet failed and still open.
void CollectionStore::checkWrite(WriteTxn& txn) const {
    if (!txn.isWrite()) throw Error(QStringLiteral("Writing collection %1 needs a write transaction").arg(m_schema.name));
    if (&txn.database() != m_db)
        throw Error(QStringLiteral("The transaction belongs to another database than collection %1").arg(m_schema.name));
    if (txn.failed()) throw Error(QStringLiteral("The write transaction has failed and will be rolled back"));
    // Called for its throw alone, when the transaction has ended or the database closed.
    txn.handle();
}

// A full map marks the transaction so finishWrite aborts, grows and reruns the work; any other
// code is recorded with fail, so finishWrite rethrows it even if the body catches the throw.
void CollectionStore::raise(WriteTxn& txn, int rc, const char* what) const {
    if (rc == MDB_MAP_FULL) {
        txn.m_mapFull = true;
        MapFull error(QStringLiteral("Database \"%1\" map is full").arg(m_db->name()));
        txn.fail(std::make_exception_ptr(error));
        throw error;
    }
    Error error(QStringLiteral("Cannot %1 collection %2: %3").arg(QLatin1String(what), m_schema.name, lmdbText(rc)));
    txn.fail(std::make_exception_ptr(error));
    throw error;
}

// Cached per store in the transaction: later calls return the same id until put stores that id or
// a higher one.
Id CollectionStore::nextId(WriteTxn& txn) const {
    checkWrite(txn);
    if (const auto cached = txn.m_nextIds.find(this); cached != txn.m_nextIds.end()) return cached->second;
    MDB_cursor* cursor = nullptr;
    int rc = mdb_cursor_open(txn.handle(), m_dbi, &cursor);
    if (rc != MDB_SUCCESS) raise(txn, rc, "read");
    MDB_val k, v;
    // The highest key is the highest id, by the Key encoding.
    rc = mdb_cursor_get(cursor, &k, &v, MDB_LAST);
    mdb_cursor_close(cursor);
    // An empty collection starts at 1.
    Id next = 1;
    if (rc == MDB_SUCCESS) {
        const Id last = idFromKey(k);
        if (last == std::numeric_limits<Id>::max())
            throw Error(QStringLiteral("Collection %1 has no free id left").arg(m_schema.name));
        // A negative highest id still yields 1: with -5 as the highest, max(-4, 1) gives 1.
        next = std::max<Id>(last + 1, 1);
    } else if (rc != MDB_NOTFOUND) {
        raise(txn, rc, "read");
    }
    txn.m_nextIds[this] = next;
    return next;
}

// Key layout: an 8-byte group hash when the index is grouped, a flag byte (0 when the value is
// empty, 1 otherwise), then the value's 8 ordered bytes; empty values therefore sort before all
// others in their group.
std::optional<QByteArray> CollectionStore::orderedKey(const OrderedStore& index, const ObjectReader& reader) const {
    QByteArray key;
    // 17 bytes: hash, flag and value at most.
    key.reserve(17);
    const auto append = [&key](std::uint64_t bits) {
        const Key k(bits);
        key.append(reinterpret_cast<const char*>(k.bytes), sizeof k.bytes);
    };
    if (index.groupProperty >= 0) {
        const auto group = reader.textBytes(m_offsets[std::size_t(index.groupProperty)]);
        // A record whose group text is absent gets no entry in a grouped index.
        if (!group) return std::nullopt;
        append(hashValue(*group));
    }
    const Value value = m_schema.deserializeProp(reader, index.property, m_offsets[std::size_t(index.property)]);
    constexpr std::uint64_t sign = std::uint64_t(1) << 63;
    std::optional<std::uint64_t> bits;
    // Integers and date-times get their sign bit flipped like ids, so -1 sorts before 0; booleans
    // give 0 or 1.
    if (const auto* b = std::get_if<bool>(&value)) bits = *b ? 1 : 0;
    else if (const auto* n = std::get_if<qint64>(&value)) bits = std::uint64_t(*n) ^ sign;
    else if (const auto* t = std::get_if<DateTime>(&value)) bits = std::uint64_t(t->usecsSinceEpoch()) ^ sign;
    else if (!std::holds_alternative<std::monostate>(value))
        throw Error(QStringLiteral("Index %1 of collection %2 cannot order its values")
                        .arg(index.schema.name, m_schema.name));
    // With no value only the flag byte 0 is written.
    key.append(char(bits ? 1 : 0));
    if (bits) append(*bits);
    return key;
}

// Rebuilds the keys the stored object produced and deletes exactly those key and id pairs, leaving
// other records' entries under the same key.
void CollectionStore::eraseIndexEntries(WriteTxn& txn, Id id, QByteArrayView object) {
    if (m_indexes.empty() && m_ordered.empty()) return;
    // Work out the old keys first: the view dies with the first write.
    std::vector<std::pair<unsigned int, QByteArray>> entries;
    const ObjectReader reader(object);
    for (const IndexStore& index : m_indexes)
        if (const auto value = reader.textBytes(m_offsets[std::size_t(index.property)])) {
            const Key hashKey(hashValue(*value));
            entries.emplace_back(index.dbi, QByteArray(reinterpret_cast<const char*>(hashKey.bytes), sizeof hashKey.bytes));
        }
    for (const OrderedStore& index : m_ordered)
        if (auto key = orderedKey(index, reader)) entries.emplace_back(index.dbi, std::move(*key));
    Key idKey = Key::forId(id);
    for (auto& [dbi, key] : entries) {
        MDB_val k{std::size_t(key.size()), key.data()}, v = idKey.val();
        const int rc = mdb_del(txn.handle(), dbi, &k, &v);
        // An entry already gone is not an error.
        if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) raise(txn, rc, "update the index of");
    }
}

// Uniqueness is checked before anything is written; then old index entries go, the object is
// stored, the cached next id moves on and the new index entries are added. freshId skips reading
// an old record and appends, which LMDB accepts only for a key above every stored one.
void CollectionStore::put(WriteTxn& txn, Id id, QByteArrayView object, bool freshId) {
    checkWrite(txn);
    // The marker is not a real id.
    if (id == kAutoIncrement)
        throw Error(QStringLiteral("Cannot store a record of %1 under the auto-increment marker").arg(m_schema.name));
    const ObjectReader reader(object);
    std::vector<std::pair<unsigned int, std::uint64_t>> newEntries;
    for (const IndexStore& index : m_indexes) {
        const int offset = m_offsets[std::size_t(index.property)];
        const auto value = reader.textBytes(offset);
        if (!value) continue; // no value: not indexed
        const std::uint64_t hash = hashValue(*value);
        newEntries.emplace_back(index.dbi, hash);
        // Only unique indexes look for another holder of the value.
        if (!index.schema.unique) continue;
        Key hashKey(hash);
        MDB_val k = hashKey.val(), v;
        // A cheap probe first: most values have no entry at all.
        int rc = mdb_get(txn.handle(), index.dbi, &k, &v);
        if (rc == MDB_NOTFOUND) continue; // the common case: nobody holds the value
        if (rc != MDB_SUCCESS) raise(txn, rc, "read the index of");
        MDB_cursor* cursor = nullptr;
        rc = mdb_cursor_open(txn.handle(), index.dbi, &cursor);
        if (rc != MDB_SUCCESS) raise(txn, rc, "read the index of");
        std::optional<Id> holder;
        // Walks every id stored under the hash; the record's own id is skipped, so rewriting a
        // record with its current value passes.
        for (rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_KEY); rc == MDB_SUCCESS && !holder;
             rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT_DUP)) {
            const Id other = idFromKey(v);
            if (other == id) continue;
            // Equal hashes: compare the values themselves.
            if (const auto stored = get(txn, other); stored && ObjectReader(*stored).textEquals(offset, *value))
                holder = other;
        }
        mdb_cursor_close(cursor);
        // Recorded with fail, so the transaction rolls back even if the caller catches the
        // violation.
        if (holder) {
            UniqueViolation error(QStringLiteral("Unique index violated: collection %1 already holds \"%2\" in %3 (record %4)")
                                      .arg(m_schema.name, QString::fromUtf8(*value), index.schema.property)
                                      .arg(*holder));
            txn.fail(std::make_exception_ptr(error));
            throw error;
        }
    }
    std::vector<std::pair<unsigned int, QByteArray>> orderedEntries;
    for (const OrderedStore& index : m_ordered)
        if (auto orderKey = orderedKey(index, reader)) orderedEntries.emplace_back(index.dbi, std::move(*orderKey));
    // The old index entries are erased before the object is overwritten, because the view of the
    // old object dies with that write.
    if (!freshId)
        if (const auto old = get(txn, id)) eraseIndexEntries(txn, id, *old);
    Key key = Key::forId(id);
    MDB_val k = key.val();
    MDB_val v{std::size_t(object.size()), const_cast<char*>(object.data())};
    // MDB_APPEND for fresh ids adds at the end of the tree without searching.
    int rc = mdb_put(txn.handle(), m_dbi, &k, &v, freshId ? MDB_APPEND : 0);
    if (rc != MDB_SUCCESS) raise(txn, rc, "write");
    // Keeps the cached next id above an id chosen by the caller: with 5 cached, storing 9 makes it
    // 10; storing 3 leaves 5.
    if (const auto next = txn.m_nextIds.find(this); next != txn.m_nextIds.end() && id >= next->second) {
        if (id == std::numeric_limits<Id>::max()) txn.m_nextIds.erase(next); // nextId() then reports no free id
        else next->second = id + 1;
    }
    // Hash index entries: the hash as key, the record's key bytes as data.
    for (auto& [dbi, hash] : newEntries) {
        Key hashKey(hash);
        MDB_val hk = hashKey.val(), iv = key.val();
        rc = mdb_put(txn.handle(), dbi, &hk, &iv, 0);
        if (rc != MDB_SUCCESS) raise(txn, rc, "update the index of");
    }
    for (auto& [dbi, orderKey] : orderedEntries) {
        MDB_val ok{std::size_t(orderKey.size()), orderKey.data()}, iv = key.val();
        rc = mdb_put(txn.handle(), dbi, &ok, &iv, 0);
        if (rc != MDB_SUCCESS) raise(txn, rc, "update the index of");
    }
}

// Estimates the transaction's growth itself: the size used at its start plus all bytes reserved so
// far plus 64 KiB. Example: 1 MiB used, nothing reserved, 100 KiB asked gives 1238 KiB needed, and
// 150 KiB is added to the running total.
void CollectionStore::reserve(WriteTxn& txn, std::size_t bytes) {
    checkWrite(txn);
    // Leaf pages, branch pages and index entries: allow half as much again.
    const std::size_t needed = txn.m_usedAtStart + txn.m_bytesPut + bytes + bytes / 2 + 64 * 1024;
    txn.m_bytesPut += bytes + bytes / 2;
    // Fits, or the map cannot grow any further: LMDB then reports the full map itself when it
    // happens.
    if (needed <= m_db->m_mapSize || m_db->m_mapSize >= m_db->m_maxMapSize) return;
    txn.m_mapFull = true;
    // finishWrite grows the map to at least twice this before the work runs again.
    txn.m_bytesNeeded = needed;
    MapFull error(QStringLiteral("Database \"%1\" map is full").arg(m_db->name()));
    txn.fail(std::make_exception_ptr(error));
    throw error;
}

// Returns false when no record has the id; the index entries are erased while the old view is
// still valid.
bool CollectionStore::remove(WriteTxn& txn, Id id) {
    checkWrite(txn);
    const auto old = get(txn, id);
    if (!old) return false;
    eraseIndexEntries(txn, id, *old);
    Key key = Key::forId(id);
    MDB_val k = key.val();
    const int rc = mdb_del(txn.handle(), m_dbi, &k, nullptr);
    if (rc != MDB_SUCCESS) raise(txn, rc, "delete from");
    return true;
}

void CollectionStore::clear(WriteTxn& txn) {
    checkWrite(txn);
    // Flag 0 empties the sub-database but keeps its handle open for later use.
    int rc = mdb_drop(txn.handle(), m_dbi, 0);
    if (rc != MDB_SUCCESS) raise(txn, rc, "clear");
    for (const IndexStore& index : m_indexes) {
        rc = mdb_drop(txn.handle(), index.dbi, 0);
        if (rc != MDB_SUCCESS) raise(txn, rc, "clear");
    }
    for (const OrderedStore& index : m_ordered) {
        rc = mdb_drop(txn.handle(), index.dbi, 0);
        if (rc != MDB_SUCCESS) raise(txn, rc, "clear");
    }
}

// LMDB's stored entry count: no records are read.
std::size_t CollectionStore::count(Txn& txn) const {
    MDB_stat stat;
    const int rc = mdb_stat(txn.handle(), m_dbi, &stat);
    if (rc != MDB_SUCCESS) throw Error(QStringLiteral("Cannot count collection %1: %2").arg(m_schema.name, lmdbText(rc)));
    return stat.ms_entries;
}

// Filters and sort name properties by position in the schema; filters must name text properties,
// while the sort may name any property.
void CollectionStore::checkQuery(const Query& query) const {
    const int n = int(m_schema.properties.size());
    for (const auto& filter : query.filters())
        if (filter.property < 0 || filter.property >= n ||
            m_schema.properties[std::size_t(filter.property)].type != PropertyType::String)
            throw Error(QStringLiteral("Collection %1 has no text property %2 to filter on")
                            .arg(m_schema.name).arg(filter.property));
    if (query.sort() && (query.sort()->first < 0 || query.sort()->first >= n))
        throw Error(QStringLiteral("Collection %1 has no property %2 to sort by").arg(m_schema.name).arg(query.sort()->first));
}

// All filters must hold; each compares the stored text bytes with the filter's UTF-8 bytes
// exactly.
bool CollectionStore::matches(const ObjectReader& reader, const Query& query) const {
    for (const auto& filter : query.filters())
        if (!reader.textEquals(m_offsets[std::size_t(filter.property)], filter.utf8)) return false;
    return true;
}

namespace {
// Values of different kinds order by their position in the variant; same kinds compare naturally,
// text by QString::compare, lists element by element with the shorter list first on a common
// prefix.
int compareValues(const Value& a, const Value& b) {
    if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
    return std::visit(
        [&](const auto& x) -> int {
            using V = std::decay_t<decltype(x)>;
            const V& y = std::get<V>(b);
            if constexpr (std::is_same_v<V, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<V, QString>) {
                return QString::compare(x, y);
            } else if constexpr (std::is_same_v<V, QStringList>) {
                for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i)
                    if (const int c = QString::compare(x[i], y[i])) return c;
                return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
            } else {
                return x < y ? -1 : (y < x ? 1 : 0);
            }
        },
        a);
}
} // namespace

// Uses an index when findByIndex finds one that fits; otherwise scans every record in id order.
std::vector<std::pair<Id, QByteArrayView>> CollectionStore::find(Txn& txn, const Query& query) const {
    checkQuery(query);
    if (auto indexed = findByIndex(txn, query)) return std::move(*indexed);
    std::vector<std::pair<Id, QByteArrayView>> found;
    const bool sorted = query.sort().has_value();
    std::optional<std::size_t> enough;
    // Without a sort the scan can stop early: skip 10 and max 5 stop after 15 matches. With a sort
    // every match is needed.
    if (!sorted && query.max()) enough = query.skip() + *query.max();
    MDB_cursor* cursor = nullptr;
    int rc = mdb_cursor_open(txn.handle(), m_dbi, &cursor);
    if (rc != MDB_SUCCESS) throw Error(QStringLiteral("Cannot read collection %1: %2").arg(m_schema.name, lmdbText(rc)));
    // Closes the cursor on every exit, including a throw from matches or idFromKey.
    std::unique_ptr<MDB_cursor, void (*)(MDB_cursor*)> closer(cursor, mdb_cursor_close);
    MDB_val k, v;
    for (rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == MDB_SUCCESS; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
        if (enough && found.size() >= *enough) break;
        const ObjectReader reader(viewOf(v));
        // The views point into the map and stay valid while this transaction is open.
        if (matches(reader, query)) found.emplace_back(idFromKey(k), viewOf(v));
    }
    if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND)
        throw Error(QStringLiteral("Cannot read collection %1: %2").arg(m_schema.name, lmdbText(rc)));
    sortAndPage(found, query);
    return found;
}

// The sort property is read once per record; stable_sort keeps id order among equal values, in
// both directions.
void CollectionStore::sortAndPage(std::vector<std::pair<Id, QByteArrayView>>& found, const Query& query) const {
    if (query.sort()) {
        const auto [property, order] = *query.sort();
        const int offset = m_offsets[std::size_t(property)];
        std::vector<std::pair<Value, std::size_t>> keys;
        keys.reserve(found.size());
        for (std::size_t i = 0; i < found.size(); ++i)
            keys.emplace_back(m_schema.deserializeProp(ObjectReader(found[i].second), property, offset), i);
        std::stable_sort(keys.begin(), keys.end(), [order = order](const auto& a, const auto& b) {
            const int c = compareValues(a.first, b.first);
            return order == Order::Ascending ? c < 0 : c > 0;
        });
        std::vector<std::pair<Id, QByteArrayView>> ordered;
        ordered.reserve(found.size());
        for (const auto& key : keys) ordered.push_back(found[key.second]);
        found = std::move(ordered);
    }
    // Example: 7 matches, skip 5, max 5 give begin 5 and end 7, leaving 2.
    const std::size_t begin = std::min(query.skip(), found.size());
    const std::size_t end = query.max() ? std::min(found.size(), begin + *query.max()) : found.size();
    // The tail goes first so that begin still indexes the right element.
    found.erase(found.begin() + qsizetype(end), found.end());
    found.erase(found.begin(), found.begin() + qsizetype(begin));
}

// Tries in turn: a unique hash index on a filtered property, an ordered index on the sort
// property, then any hash index on a filtered property; nullopt leaves find to scan.
std::optional<std::vector<std::pair<Id, QByteArrayView>>> CollectionStore::findByIndex(Txn& txn,
                                                                                      const Query& query) const {
    const auto filterOn = [&](int property) -> const Query::TextFilter* {
        for (const auto& filter : query.filters())
            if (filter.property == property) return &filter;
        return nullptr;
    };
    const auto failed = [&](int rc) {
        return Error(QStringLiteral("Cannot read collection %1: %2").arg(m_schema.name, lmdbText(rc)));
    };
    std::vector<std::pair<Id, QByteArrayView>> found;
    // A candidate from an index: kept when its object (still there) matches.
    const auto consider = [&](const MDB_val& idKey) {
        MDB_val k = idKey, v;
        const int rc = mdb_get(txn.handle(), m_dbi, &k, &v);
        if (rc == MDB_NOTFOUND) return;
        if (rc != MDB_SUCCESS) throw failed(rc);
        if (matches(ObjectReader(viewOf(v)), query)) found.emplace_back(idFromKey(idKey), viewOf(v));
    };
    MDB_cursor* cursor = nullptr;
    // Sets the shared cursor used by the callers and returns the guard that closes it.
    const auto openCursor = [&](unsigned int dbi) {
        const int rc = mdb_cursor_open(txn.handle(), dbi, &cursor);
        if (rc != MDB_SUCCESS) throw failed(rc);
        return std::unique_ptr<MDB_cursor, void (*)(MDB_cursor*)>(cursor, mdb_cursor_close);
    };
    // The ids a hash index holds under one value's hash, in id order.
    const auto hashLookup = [&](const IndexStore& index, const Query::TextFilter& filter) {
        const auto closer = openCursor(index.dbi);
        Key hashKey(hashValue(filter.utf8));
        MDB_val k = hashKey.val(), v;
        // MDB_NOTFOUND ends the walk both when the hash has no entry and after its last id; any
        // other code is an error.
        int rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_KEY);
        for (; rc == MDB_SUCCESS; rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT_DUP)) consider(v);
        if (rc != MDB_NOTFOUND) throw failed(rc);
        sortAndPage(found, query);
        // found is captured by reference, so it is moved out rather than copied.
        return std::move(found);
    };

    // A unique value: at most one record (one get, more only on a hash collision).
    for (const IndexStore& index : m_indexes)
        if (index.schema.unique)
            if (const auto* filter = filterOn(index.property)) return hashLookup(index, *filter);

    // An ordered index in the sort's order: read in order, stop at the limit.
    // One grouped by a filtered property reads that group only: preferred.
    const OrderedStore* best = nullptr;
    // The text filter on the chosen index's group property, if one was chosen.
    const Query::TextFilter* group = nullptr;
    if (const auto& sort = query.sort()) {
        for (const OrderedStore& index : m_ordered) {
            if (index.property != sort->first) continue;
            // An ungrouped index is kept only while nothing better is chosen; the first grouped
            // index whose group is filtered replaces it, and later ones are ignored.
            if (index.groupProperty < 0) {
                if (!best) best = &index;
            } else if (const auto* filter = filterOn(index.groupProperty); filter && !group) {
                best = &index;
                group = filter;
            }
        }
    }
    if (best) {
        const auto& sort = query.sort();
        const OrderedStore& index = *best;
        std::optional<std::size_t> enough;
        // skip plus max entries in sort order are enough; skip is applied after the walk.
        if (query.max()) enough = query.skip() + *query.max();
        const auto closer = openCursor(index.dbi);
        // Stays empty for an ungrouped index, and then inGroup holds for every key.
        QByteArray prefix;
        if (group) {
            const Key hashKey(hashValue(group->utf8));
            prefix = QByteArray(reinterpret_cast<const char*>(hashKey.bytes), sizeof hashKey.bytes);
        }
        // Ends the walk once the keys leave the filtered group.
        const auto inGroup = [&](const MDB_val& k) {
            return k.mv_size >= std::size_t(prefix.size()) &&
                   std::memcmp(k.mv_data, prefix.constData(), std::size_t(prefix.size())) == 0;
        };
        MDB_val k{}, v{};
        int rc;
        const bool ascending = sort->second == Order::Ascending;
        if (ascending) {
            // MDB_SET_RANGE places the cursor on the first key at or after the group's hash.
            k = MDB_val{std::size_t(prefix.size()), prefix.data()};
            rc = prefix.isEmpty() ? mdb_cursor_get(cursor, &k, &v, MDB_FIRST)
                                  : mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE);
        } else {
            // The last key of the group: just before the first key past it.
            std::uint64_t hash = 0;
            if (group) hash = hashValue(group->utf8);
            // The highest hash has no successor key, so the store's last key is where to start.
            if (!group || hash == std::numeric_limits<std::uint64_t>::max()) {
                rc = mdb_cursor_get(cursor, &k, &v, MDB_LAST);
            } else {
                // Key(hash + 1) sorts just after every key of the group: with hash 0x05 the cursor
                // lands on the first key of hash 0x06 or later.
                Key past(hash + 1);
                k = past.val();
                rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE);
                // No key past the group means the group (if present) ends the store; otherwise one
                // step back gives its last key. inGroup then tells whether the group has any
                // entry.
                rc = rc == MDB_NOTFOUND ? mdb_cursor_get(cursor, &k, &v, MDB_LAST)
                                        : (rc == MDB_SUCCESS ? mdb_cursor_get(cursor, &k, &v, MDB_PREV_NODUP) : rc);
            }
        }
        // Keys in the sort's order; the ids under one key always in id
        // order, as a stable sort of the id-ordered scan gives them.
        while (rc == MDB_SUCCESS && inGroup(k) && !(enough && found.size() >= *enough)) {
            // Back to the key's first id. (MDB_FIRST_DUP would keep the
            // end-of-store state MDB_LAST leaves, and MDB_NEXT_DUP would
            // then stop at once.)
            if (!ascending) rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_KEY);
            // Ids under one key, each checked by consider, stopping the moment enough are found.
            for (; rc == MDB_SUCCESS && !(enough && found.size() >= *enough);
                 rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT_DUP))
                consider(v);
            // Leaves the loop on a real error, which the check after it throws.
            if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) break;
            // On to the next distinct key in the sort's direction.
            rc = mdb_cursor_get(cursor, &k, &v, ascending ? MDB_NEXT_NODUP : MDB_PREV_NODUP);
        }
        if (rc != MDB_SUCCESS && rc != MDB_NOTFOUND) throw failed(rc);
        // Entries were read in order up to skip plus max, so paging here is only a cut.
        const std::size_t begin = std::min(query.skip(), found.size());
        found.erase(found.begin(), found.begin() + qsizetype(begin));
        if (query.max() && found.size() > *query.max()) found.resize(*query.max());
        return found;
    }

    // A hash index on a filtered value: the records holding it.
    for (const IndexStore& index : m_indexes)
        if (const auto* filter = filterOn(index.property)) return hashLookup(index, *filter);
    // No index fits this query.
    return std::nullopt;
}

// Without filters the answer is arithmetic: 10 records, skip 4, max 3 leave 6 and return 3. The
// sort is still validated but does not change the count.
std::size_t CollectionStore::count(Txn& txn, const Query& query) const {
    if (query.filters().empty()) {
        checkQuery(query);
        const std::size_t all = count(txn);
        const std::size_t left = all - std::min(all, query.skip());
        return query.max() ? std::min(left, *query.max()) : left;
    }
    return find(txn, query).size();
}

// Ids are copied first: removing records invalidates the views that find returned.
std::size_t CollectionStore::removeWhere(WriteTxn& txn, const Query& query) {
    checkWrite(txn);
    std::vector<Id> ids;
    for (const auto& [id, object] : find(txn, query)) ids.push_back(id);
    for (Id id : ids) remove(txn, id);
    return ids.size();
}

// --- the database ---

struct Database::WriterTurn {
    // The database whose single writer turn is awaited.
    Database* db;
    // A free turn is taken at once, without suspending.
    bool await_ready() {
        if (db->m_writerBusy) return false;
        db->m_writerBusy = true;
        return true;
    }
    // Queued waiters are resumed by releaseWriter, which hands over the turn with m_writerBusy
    // still set.
    void await_suspend(std::coroutine_handle<> waiter) { db->m_waiters.push_back(waiter); }
    void await_resume() {}
};

// Throws before anything is registered for a bad name or schema; after registration every failure
// unregisters the path again.
std::unique_ptr<Database> Database::open(const QString& directory, const QString& name,
                                         std::vector<CollectionSchema> schemas, OpenOptions options) {
    // The name becomes a file name in the folder, so empty names, path separators and a leading
    // dot are refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
        throw Error(QStringLiteral("Invalid database name \"%1\"").arg(name));
    validate(schemas);
    prepareStorage(directory, name);

    std::unique_ptr<Database> db(new Database);
    db->m_name = name;
    db->m_path = QDir(directory).absoluteFilePath(name + QStringLiteral(".mdb"));
    // Example: 10000 bytes round up to 12288; 0 becomes 4096.
    const auto roundUp = [](std::size_t n) { return std::max(kPageRound, (n + kPageRound - 1) / kPageRound * kPageRound); };
    db->m_maxMapSize = roundUp(options.maxMapSize);
    // The initial map never exceeds the limit.
    const std::size_t initial = std::min(roundUp(options.initialMapSize), db->m_maxMapSize);
    {
        std::lock_guard lock(registryMutex());
        // A second open of the same file in this process is refused before LMDB sees it.
        if (openPaths().count(db->m_path))
            throw Error(QStringLiteral("Database \"%1\" at %2 is already open").arg(name, db->m_path));
        openPaths().insert(db->m_path);
    }
    // From here on the file may change: a crash before the next clean close
    // must leave no mark that would spare the file its check.
    detail::removeCleanMark(db->m_path);
    MDB_env* env = nullptr;
    // One sub-database for the layouts plus, per collection, its store and one per index.
    std::size_t dbs = 1;
    for (const auto& schema : schemas) dbs += 1 + schema.indexes.size() + schema.orderedIndexes.size();
    int rc = mdb_env_create(&env);
    // The sub-database count and map size must be set before mdb_env_open.
    if (rc == MDB_SUCCESS) rc = mdb_env_set_maxdbs(env, MDB_dbi(dbs));
    if (rc == MDB_SUCCESS) rc = mdb_env_set_mapsize(env, initial);
    // LMDB takes UTF-8 paths on Windows and the local encoding elsewhere.
#ifdef Q_OS_WIN
    const QByteArray nativePath = db->m_path.toUtf8();
#else
    const QByteArray nativePath = QFile::encodeName(db->m_path);
#endif
    // MDB_NOSUBDIR makes the path the data file itself; MDB_NOTLS keeps read transactions from
    // being tied to a thread; MDB_NOMETASYNC skips flushing the meta page at each commit.
    if (rc == MDB_SUCCESS) rc = mdb_env_open(env, nativePath.constData(), MDB_NOSUBDIR | MDB_NOTLS | MDB_NOMETASYNC, 0644);
    QString shortFile;
    MDB_envinfo info;
    if (rc == MDB_SUCCESS) {
        // LMDB maps the file and trusts its meta page: a file cut short
        // would fault on the first read past its end.
        MDB_stat stat;
        mdb_env_info(env, &info);
        mdb_env_stat(env, &stat);
        // Example: last page 9 with 4096-byte pages needs 40960 bytes.
        const qint64 needed = qint64(info.me_last_pgno + 1) * qint64(stat.ms_psize);
        const qint64 size = QFileInfo(db->m_path).size();
        if (size < needed) shortFile = QStringLiteral("the file has %1 bytes but its pages reach %2").arg(size).arg(needed);
    }
    if (rc != MDB_SUCCESS || !shortFile.isEmpty()) {
        // The environment is closed and the path released before the error is thrown.
        if (env) mdb_env_close(env);
        {
            std::lock_guard lock(registryMutex());
            openPaths().erase(db->m_path);
        }
        const QString what = QStringLiteral("Cannot open database \"%1\" at %2: %3")
                                 .arg(name, db->m_path, shortFile.isEmpty() ? lmdbText(rc) : shortFile);
        // Damage first, then storage-class errors, then a generic Error.
        if (!shortFile.isEmpty() || isDamage(rc)) throw DamagedFile(what);
        raiseIfStorage(rc, QStringLiteral("Cannot open database \"%1\" at %2").arg(name, db->m_path));
        throw Error(what);
    }
    db->m_env = env;
    // LMDB may report a larger map than asked, and the limit is raised to match.
    db->m_mapSize = info.me_mapsize;
    db->m_maxMapSize = std::max(db->m_maxMapSize, db->m_mapSize);
    db->openCollections(std::move(schemas)); // on error, ~Database closes
    // Only a fully opened database writes the clean mark when it closes.
    db->m_opened = true;
    return db;
}

// All stores, layouts and new index builds happen in one write transaction.
void Database::openCollections(std::vector<CollectionSchema> schemas) {
    runWriteSync([&](WriteTxn& txn) {
        // A full map reruns this whole body, so stores from an earlier attempt are dropped.
        m_stores.clear();
        MDB_dbi layouts;
        int rc = mdb_dbi_open(txn.handle(), kLayoutStore, MDB_CREATE, &layouts);
        const auto fail = [&](const QString& what, int code) {
            const QString message = QStringLiteral("Cannot open database \"%1\" at %2: %3: %4").arg(m_name, m_path, what, lmdbText(code));
            if (isDamage(code)) throw DamagedFile(message);
            throw Error(message);
        };
        // A full map is flagged so finishWrite grows the map and reruns instead of rethrowing the
        // Error from fail.
        if (rc == MDB_MAP_FULL) txn.m_mapFull = true;
        if (rc != MDB_SUCCESS) fail(QStringLiteral("layouts"), rc);
        for (const CollectionSchema& schema : schemas) {
            auto store = std::unique_ptr<CollectionStore>(new CollectionStore(this, schema));
            const QByteArray storeName = "c:" + schema.name.toUtf8();
            rc = mdb_dbi_open(txn.handle(), storeName.constData(), MDB_CREATE, &store->m_dbi);
            if (rc == MDB_MAP_FULL) txn.m_mapFull = true;
            if (rc != MDB_SUCCESS) fail(QStringLiteral("collection %1").arg(schema.name), rc);
            for (const IndexSchema& index : schema.indexes) {
                CollectionStore::IndexStore indexStore{index, schema.propertyIndex(index.property), 0};
                const QByteArray indexName = "i:" + schema.name.toUtf8() + '.' + index.name.toUtf8();
                // Data under one hash are fixed 8-byte ids, hence DUPSORT with DUPFIXED.
                rc = mdb_dbi_open(txn.handle(), indexName.constData(), MDB_CREATE | MDB_DUPSORT | MDB_DUPFIXED, &indexStore.dbi);
                if (rc == MDB_MAP_FULL) txn.m_mapFull = true;
                if (rc != MDB_SUCCESS) fail(QStringLiteral("index %1.%2").arg(schema.name, index.name), rc);
                store->m_indexes.push_back(indexStore);
            }
            // Ordered indexes added to a collection that already holds
            // records are built here, in this same write transaction.
            std::vector<std::size_t> toBuild;
            for (const OrderedIndexSchema& index : schema.orderedIndexes) {
                CollectionStore::OrderedStore ordered{
                    index, schema.propertyIndex(index.property),
                    index.groupBy.isEmpty() ? -1 : schema.propertyIndex(index.groupBy), 0};
                const QByteArray indexName = "o:" + schema.name.toUtf8() + '.' + index.name.toUtf8();
                // Opened without MDB_CREATE first, so MDB_NOTFOUND tells that the index is new and
                // must be filled from the existing records.
                rc = mdb_dbi_open(txn.handle(), indexName.constData(), MDB_DUPSORT | MDB_DUPFIXED, &ordered.dbi);
                if (rc == MDB_NOTFOUND) {
                    // The position this index takes in m_ordered once pushed below.
                    toBuild.push_back(store->m_ordered.size());
                    rc = mdb_dbi_open(txn.handle(), indexName.constData(), MDB_CREATE | MDB_DUPSORT | MDB_DUPFIXED,
                                      &ordered.dbi);
                }
                if (rc == MDB_MAP_FULL) txn.m_mapFull = true;
                if (rc != MDB_SUCCESS) fail(QStringLiteral("index %1.%2").arg(schema.name, index.name), rc);
                store->m_ordered.push_back(ordered);
            }
            const QByteArray key = schema.name.toUtf8();
            MDB_val k{std::size_t(key.size()), const_cast<char*>(key.constData())}, v;
            StoredLayout layout;
            rc = mdb_get(txn.handle(), layouts, &k, &v);
            if (rc == MDB_SUCCESS) layout = decodeLayout(viewOf(v), schema.name);
            else if (rc != MDB_NOTFOUND) fail(QStringLiteral("layout of %1").arg(schema.name), rc);
            // The layout is written back only when a slot was added.
            if (assignSlots(schema, layout, store->m_offsets)) {
                const QByteArray encoded = encodeLayout(layout);
                MDB_val ev{std::size_t(encoded.size()), const_cast<char*>(encoded.constData())};
                rc = mdb_put(txn.handle(), layouts, &k, &ev, 0);
                if (rc == MDB_MAP_FULL) txn.m_mapFull = true;
                if (rc != MDB_SUCCESS) fail(QStringLiteral("layout of %1").arg(schema.name), rc);
            }
            // One pass over all records fills every new ordered index of the collection.
            if (!toBuild.empty()) {
                MDB_cursor* cursor = nullptr;
                rc = mdb_cursor_open(txn.handle(), store->m_dbi, &cursor);
                if (rc != MDB_SUCCESS) fail(QStringLiteral("collection %1").arg(schema.name), rc);
                std::unique_ptr<MDB_cursor, void (*)(MDB_cursor*)> closer(cursor, mdb_cursor_close);
                MDB_val ck, cv;
                for (rc = mdb_cursor_get(cursor, &ck, &cv, MDB_FIRST); rc == MDB_SUCCESS;
                     rc = mdb_cursor_get(cursor, &ck, &cv, MDB_NEXT)) {
                    const ObjectReader reader(viewOf(cv));
                    for (const std::size_t i : toBuild) {
                        const auto& ordered = store->m_ordered[i];
                        auto orderKey = store->orderedKey(ordered, reader);
                        if (!orderKey) continue;
                        MDB_val ok{std::size_t(orderKey->size()), orderKey->data()}, idv = ck;
                        const int put = mdb_put(txn.handle(), ordered.dbi, &ok, &idv, 0);
                        if (put == MDB_MAP_FULL) txn.m_mapFull = true;
                        if (put != MDB_SUCCESS) fail(QStringLiteral("index %1.%2").arg(schema.name, ordered.schema.name), put);
                    }
                }
                // A scan that ends other than at the last record is an error.
                if (rc != MDB_NOTFOUND) fail(QStringLiteral("collection %1").arg(schema.name), rc);
            }
            m_stores.push_back(std::move(store));
        }
    });
}

// Closes without the checks of close(), whatever transactions are still around.
Database::~Database() { closeEnvironment(); }

// Nothing to do when already closed; refuses while a writer or any reader is active.
void Database::close() {
    if (!m_env) return;
    if (m_writerBusy) throw Error(QStringLiteral("Cannot close database \"%1\" while a write transaction runs").arg(m_name));
    if (m_openReaders > 0) throw Error(QStringLiteral("Cannot close database \"%1\" while read transactions are open").arg(m_name));
    closeEnvironment();
}

// The clean mark is written only when open completed and no write is in progress.
void Database::closeEnvironment() {
    if (!m_env) return;
    mdb_env_close(m_env);
    m_env = nullptr;
    // Every write transaction has ended (committed or rolled back): the file
    // is in its final state, which the mark records.
    if (m_opened && !m_writerBusy) detail::writeCleanMark(m_path);
    std::lock_guard lock(registryMutex());
    openPaths().erase(m_path);
}

// Every use of the environment goes through here and throws once closed.
MDB_env* Database::env() const {
    if (!m_env) throw Error(QStringLiteral("Database \"%1\" is closed").arg(m_name));
    return m_env;
}

// env() is called only for its throw on a closed database; the search is linear over the
// collections.
CollectionStore& Database::store(const QString& collectionName) {
    env();
    for (auto& store : m_stores)
        if (store->schema().name == collectionName) return *store;
    throw Error(QStringLiteral("Database \"%1\" has no collection %2").arg(m_name, collectionName));
}

ReadTxn Database::readTxn() {
    MDB_txn* txn = nullptr;
    // On failure the reader count is left unchanged.
    const int rc = mdb_txn_begin(env(), nullptr, MDB_RDONLY, &txn);
    if (rc != MDB_SUCCESS) throw Error(QStringLiteral("Cannot read database \"%1\": %2").arg(m_name, lmdbText(rc)));
    ++m_openReaders;
    return ReadTxn(this, txn);
}

std::unique_ptr<WriteTxn> Database::beginWrite() {
    // The map can only be resized with no transaction running, so the check comes first.
    growIfNearlyFull();
    const std::size_t used = usedBytes();
    MDB_txn* txn = nullptr;
    const int rc = mdb_txn_begin(env(), nullptr, 0, &txn);
    if (rc != MDB_SUCCESS) throw Error(QStringLiteral("Cannot write database \"%1\": %2").arg(m_name, lmdbText(rc)));
    auto write = std::unique_ptr<WriteTxn>(new WriteTxn(this, txn));
    // reserve adds its estimates to this size.
    write->m_usedAtStart = used;
    return write;
}

bool Database::finishWrite(WriteTxn& txn, std::exception_ptr error) {
    // The handle is cleared first, so any later use of the transaction throws from handle().
    MDB_txn* handle = txn.m_txn;
    txn.m_txn = nullptr;
    // Commits only when the body finished, nothing recorded a failure and the map did not fill.
    if (!error && !txn.m_failure && !txn.m_mapFull) {
        const int rc = mdb_txn_commit(handle);
        if (rc == MDB_SUCCESS) return true;
        raiseIfStorage(rc, QStringLiteral("Cannot commit to database \"%1\"").arg(m_name));
        if (rc != MDB_MAP_FULL)
            throw Error(QStringLiteral("Cannot commit to database \"%1\": %2").arg(m_name, lmdbText(rc)));
        // A commit that runs out of map grows it fourfold; returning false makes the caller run
        // the work again.
        growMap(4);
        return false;
    }
    // Any failure or full map rolls back everything the body wrote.
    mdb_txn_abort(handle);
    if (txn.m_mapFull) {
        growMap(4, txn.m_bytesNeeded * 2); // the work runs again from the start: leave it room
        return false;
    }
    // The body's own exception wins; otherwise the failure recorded through fail.
    std::rethrow_exception(error ? error : txn.m_failure);
}

// Pages up to the last one in use; 0 when LMDB cannot report.
std::size_t Database::usedBytes() const {
    MDB_envinfo info;
    MDB_stat stat;
    if (mdb_env_info(env(), &info) != MDB_SUCCESS || mdb_env_stat(env(), &stat) != MDB_SUCCESS) return 0;
    // Example: last page 255 with 4096-byte pages gives 1 MiB.
    return (info.me_last_pgno + 1) * std::size_t(stat.ms_psize);
}

// Throws at the size limit or while readers are open; otherwise multiplies the map and doubles
// further until it reaches atLeast, capped at the limit.
void Database::growMap(std::size_t factor, std::size_t atLeast) {
    if (m_mapSize >= m_maxMapSize)
        throw Error(QStringLiteral("Database \"%1\" is full: it reached its size limit of %2 MiB")
                        .arg(m_name).arg(m_maxMapSize >> 20));
    if (m_openReaders > 0)
        throw Error(QStringLiteral("Database \"%1\" needs more room but read transactions are open").arg(m_name));
    // Example: 64 MiB times 4 is 256 MiB; with atLeast 600 MiB it doubles to 1024 MiB, then the
    // limit caps it.
    std::size_t next = m_mapSize * factor;
    while (next < atLeast) next *= 2;
    next = std::min(next, m_maxMapSize);
    const int rc = mdb_env_set_mapsize(env(), next);
    if (rc != MDB_SUCCESS) throw Error(QStringLiteral("Cannot grow database \"%1\": %2").arg(m_name, lmdbText(rc)));
    m_mapSize = next;
}

// Doubles the map once at least half is used, so most writes never hit a full map; silent when
// growth is impossible.
void Database::growIfNearlyFull() {
    if (m_mapSize >= m_maxMapSize || m_openReaders > 0) return;
    if (usedBytes() * 2 >= m_mapSize) growMap(2);
}

// With no waiter the turn is simply freed.
void Database::releaseWriter() {
    if (m_waiters.empty()) {
        m_writerBusy = false;
        return;
    }
    // Hand the turn straight to the next waiter, resumed from the event loop.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    // m_writerBusy stays set until the waiter runs, so no other writer can take the turn in
    // between.
    QTimer::singleShot(0, [next] { next.resume(); });
}

// Refuses rather than waits when a writer is active, since it cannot suspend.
void Database::runWriteSync(const std::function<void(WriteTxn&)>& body) {
    if (m_writerBusy)
        throw Error(QStringLiteral("A write transaction is already running on database \"%1\"").arg(m_name));
    m_writerBusy = true;
    // Passes the turn on however the function ends, including by a throw.
    struct Release {
        Database* db;
        ~Release() { db->releaseWriter(); }
    } release{this};
    // Each pass starts a fresh transaction; the loop ends on commit or when finishWrite throws.
    for (;;) {
        auto txn = beginWrite();
        std::exception_ptr error;
        try {
            body(*txn);
        } catch (...) {
            error = std::current_exception();
        }
        if (finishWrite(*txn, error)) {
            // After-commit actions run once, only after a successful commit.
            for (const auto& action : txn->m_afterCommit) action();
            return;
        }
    }
}

// Like runWriteSync, but waits its turn and lets the work suspend; the turn is held across those
// suspensions.
QCoro::Task<void> Database::writeTxn(std::function<QCoro::Task<void>(WriteTxn&)> work) {
    // A closed database throws before the call joins the queue.
    env();
    co_await WriterTurn{this};
    struct Release {
        Database* db;
        ~Release() { db->releaseWriter(); }
    } release{this};
    for (;;) {
        auto txn = beginWrite();
        std::exception_ptr error;
        try {
            // Any throw from the work, including MapFull, is caught here so finishWrite decides
            // between retry and rethrow.
            co_await work(*txn);
        } catch (...) {
            error = std::current_exception();
        }
        if (finishWrite(*txn, error)) {
            // Actions run only after the transaction committed.
            for (const auto& action : txn->m_afterCommit) action();
            co_return;
        }
    }
}

} // namespace objectdb
