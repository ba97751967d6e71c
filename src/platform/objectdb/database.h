#pragma once
// An embedded object database over LMDB. One named instance is one LMDB
// environment ("<directory>/<name>.mdb"); each collection keeps its objects
// keyed by 64-bit id in its own store and each index in another. The engine
// lays out slots, keeps indexes, runs queries and write transactions, and
// calls each collection's generated operations to turn records into objects
// and back.
//
// Threading: a Database belongs to the thread that opened it (the UI thread).
// Write transactions run one at a time; writeTxn() waits its turn without
// blocking the event loop.

#include "platform/objectdb/error.h"
#include "platform/objectdb/object_layout.h"
#include "platform/objectdb/schema.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

struct MDB_env;
struct MDB_txn;

namespace objectdb {

class Database;
class CollectionStore;
template <class T> class Collection;

struct OpenOptions {
    // The map starts small and doubles whenever it fills up, up to the limit.
    std::size_t initialMapSize = std::size_t(1) << 20;
    std::size_t maxMapSize = std::size_t(1024) << 20;
};

enum class Order { Ascending, Descending };

// Creates `directory` when needed and gives the lock file of instance `name`
// its disk blocks (LMDB writes that file through a memory map, where a full
// disk would end the process instead of failing). Database::open calls it;
// a program that reads the file before opening it calls it first. Throws
// StorageUnavailable when the disk is full or the folder may not be written,
// Error for any other failure.
void prepareStorage(const QString& directory, const QString& name);

namespace detail {
// Makes prepareStorage fail with the system error `error` (0: normally).
void injectStorageErrorForTests(int error);
} // namespace detail

// Equality filters on text properties (all must hold), an optional sort on
// one property, then offset and limit. Properties are named by index.
class Query {
public:
    Query& textEquals(int propertyIndex, const QString& value) {
        m_filters.push_back({propertyIndex, value.toUtf8()});
        return *this;
    }
    Query& sortBy(int propertyIndex, Order order = Order::Ascending) {
        m_sort = std::make_pair(propertyIndex, order);
        return *this;
    }
    Query& offset(std::size_t count) { m_offset = count; return *this; }
    Query& limit(std::size_t count) { m_limit = count; return *this; }

    struct TextFilter {
        int property;
        QByteArray utf8;
    };
    const std::vector<TextFilter>& filters() const { return m_filters; }
    const std::optional<std::pair<int, Order>>& sort() const { return m_sort; }
    std::size_t skip() const { return m_offset; }
    std::optional<std::size_t> max() const { return m_limit; }

private:
    std::vector<TextFilter> m_filters;
    std::optional<std::pair<int, Order>> m_sort;
    std::size_t m_offset = 0;
    std::optional<std::size_t> m_limit;
};

// A transaction of the database. Views of stored objects handed out under a
// transaction stay valid until it ends or writes again.
class Txn {
public:
    Txn(const Txn&) = delete;
    Txn& operator=(const Txn&) = delete;
    bool isWrite() const { return m_write; }
    Database& database() const { return *m_db; }
    MDB_txn* handle() const; // throws when the transaction has ended

protected:
    Txn(Database* db, MDB_txn* txn, bool write) : m_db(db), m_txn(txn), m_write(write) {}
    ~Txn() = default;
    Database* m_db;
    MDB_txn* m_txn;
    bool m_write;
    friend class Database;
};

// A read-only snapshot; ends when destroyed.
class ReadTxn : public Txn {
public:
    ReadTxn(ReadTxn&& other) noexcept : Txn(other.m_db, other.m_txn, false) { other.m_txn = nullptr; }
    ~ReadTxn();

private:
    ReadTxn(Database* db, MDB_txn* txn) : Txn(db, txn, false) {}
    friend class Database;
};

// The one write transaction; handed to the work of Database::writeTxn.
class WriteTxn : public Txn {
public:
    // Records the first failure that dooms the transaction (a unique index
    // violation, a full map, a storage error): the transaction then rolls
    // back even if the work caught the error.
    void fail(std::exception_ptr error) {
        if (!m_failure) m_failure = std::move(error);
    }
    bool failed() const { return bool(m_failure); }
    // Runs `action` once this transaction has committed, in the order given.
    // A work that runs again (after the map grew) starts with a fresh
    // transaction, so what it printed or reported happens once.
    void afterCommit(std::function<void()> action) { m_afterCommit.push_back(std::move(action)); }

private:
    WriteTxn(Database* db, MDB_txn* txn) : Txn(db, txn, true) {}
    std::exception_ptr m_failure;
    std::vector<std::function<void()>> m_afterCommit;
    bool m_mapFull = false;
    std::map<const CollectionStore*, Id> m_nextIds; // next auto-increment id per collection
    std::size_t m_usedAtStart = 0;  // bytes of the map in use when the transaction began
    std::size_t m_bytesPut = 0;     // what this transaction has stored so far (estimated)
    std::size_t m_bytesNeeded = 0;  // set when a batch cannot fit the map
    friend class Database;
    friend class CollectionStore;
};

// The untyped side of one collection: objects as bytes under their ids.
class CollectionStore {
public:
    const CollectionSchema& schema() const { return m_schema; }
    const OffsetList& offsets() const { return m_offsets; }
    Database& database() const { return *m_db; }

    std::optional<QByteArrayView> get(Txn& txn, Id id) const;
    // Stores `object` under `id` (not kAutoIncrement), replacing a stored one,
    // after checking the unique indexes. `freshId`: the id was just handed out
    // by nextId(), so nothing is stored under it and it sorts last.
    void put(WriteTxn& txn, Id id, QByteArrayView object, bool freshId = false);
    // The id the next auto-increment record gets: one above the highest id.
    Id nextId(WriteTxn& txn) const;
    bool remove(WriteTxn& txn, Id id);
    void clear(WriteTxn& txn);
    std::size_t count(Txn& txn) const;
    std::size_t count(Txn& txn, const Query& query) const;
    // The matching objects in query order, offset and limit applied.
    std::vector<std::pair<Id, QByteArrayView>> find(Txn& txn, const Query& query) const;
    std::size_t removeWhere(WriteTxn& txn, const Query& query);
    // Called before storing a batch of objects of `bytes` in all: when they
    // clearly cannot fit the map, the transaction stops at once and runs
    // again in a map grown to hold them, instead of failing half-way.
    void reserve(WriteTxn& txn, std::size_t bytes);

private:
    friend class Database;
    CollectionStore(Database* db, CollectionSchema schema) : m_db(db), m_schema(std::move(schema)) {}
    void checkQuery(const Query& query) const;
    void checkWrite(WriteTxn& txn) const;
    [[noreturn]] void raise(WriteTxn& txn, int rc, const char* what) const;
    void eraseIndexEntries(WriteTxn& txn, Id id, QByteArrayView object);
    bool matches(const ObjectReader& reader, const Query& query) const;
    // The query answered through an index, or none when no index serves it.
    std::optional<std::vector<std::pair<Id, QByteArrayView>>> findByIndex(Txn& txn, const Query& query) const;
    // Puts `found` (in id order) in query order and applies offset and limit.
    void sortAndPage(std::vector<std::pair<Id, QByteArrayView>>& found, const Query& query) const;

    struct IndexStore {
        IndexSchema schema;
        int property = -1;
        unsigned int dbi = 0;
    };
    struct OrderedStore {
        OrderedIndexSchema schema;
        int property = -1;
        int groupProperty = -1; // -1: not grouped
        unsigned int dbi = 0;
    };
    // The key of an object in an ordered index: the hash of its group value
    // (grouped indexes only), then 0 for no value or 1 and the value's bits
    // in byte order. None when the object takes no part in the index.
    std::optional<QByteArray> orderedKey(const OrderedStore& index, const ObjectReader& reader) const;
    Database* m_db;
    CollectionSchema m_schema;
    OffsetList m_offsets;
    unsigned int m_dbi = 0;
    std::vector<IndexStore> m_indexes;
    std::vector<OrderedStore> m_ordered;
};

class Database {
public:
    // Opens (creating when needed) the instance `name` in `directory` with the
    // given collections. Throws Error with a clear message when the directory
    // or file cannot be used (permissions, a corrupt or foreign file) or when
    // the instance is already open in this process.
    static std::unique_ptr<Database> open(const QString& directory, const QString& name,
                                          std::vector<CollectionSchema> schemas, OpenOptions options = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void close();
    bool isOpen() const { return m_env != nullptr; }
    const QString& name() const { return m_name; }
    const QString& path() const { return m_path; }
    std::size_t mapSize() const { return m_mapSize; }

    CollectionStore& store(const QString& collectionName);
    template <class T> Collection<T> collection();                       // by record type
    template <class T> Collection<T> collection(const QString& name);    // by name

    ReadTxn readTxn();

    // Runs `work` in one write transaction: it commits when the work ends and
    // rolls back when the work throws; the error then passes on unchanged.
    // Waits while another write transaction runs. When the map fills up, the
    // transaction is rolled back, the map grown and the work run again.
    QCoro::Task<void> writeTxn(std::function<QCoro::Task<void>(WriteTxn&)> work);

    // The same without suspending; fails when a write transaction is running.
    template <class F>
    auto writeTxnSync(F&& work) -> std::invoke_result_t<F, WriteTxn&> {
        using R = std::invoke_result_t<F, WriteTxn&>;
        if constexpr (std::is_void_v<R>) {
            runWriteSync([&](WriteTxn& txn) { work(txn); });
        } else {
            std::optional<R> result;
            runWriteSync([&](WriteTxn& txn) { result.emplace(work(txn)); });
            return std::move(*result);
        }
    }

private:
    friend class Txn;
    friend class ReadTxn;
    friend class CollectionStore;
    struct WriterTurn;

    Database() = default;
    MDB_env* env() const;
    void runWriteSync(const std::function<void(WriteTxn&)>& body);
    std::unique_ptr<WriteTxn> beginWrite();
    // Commits or rolls back; returns false when the map was full and the
    // work has to run again (the map has then been grown).
    bool finishWrite(WriteTxn& txn, std::exception_ptr error);
    void growMap(std::size_t factor, std::size_t atLeast = 0);
    std::size_t usedBytes() const;
    void growIfNearlyFull();
    void releaseWriter();
    void openCollections(std::vector<CollectionSchema> schemas);
    // Closes the environment and, after a complete open, writes the file's
    // clean-close mark.
    void closeEnvironment();

    MDB_env* m_env = nullptr;
    QString m_name;
    QString m_path;
    std::size_t m_mapSize = 0;
    std::size_t m_maxMapSize = 0;
    int m_openReaders = 0;
    bool m_writerBusy = false;
    bool m_opened = false;
    std::deque<std::coroutine_handle<>> m_waiters;
    std::vector<std::unique_ptr<CollectionStore>> m_stores;
};

// Typed access to one collection through its generated operations.
template <class T>
class Collection {
public:
    Collection(CollectionStore& store, const GeneratedOps<T>& ops) : m_store(&store), m_ops(&ops) {}

    const OffsetList& offsets() const { return m_store->offsets(); }
    const CollectionSchema& schema() const { return m_store->schema(); }

    // Stores a batch: every record is estimated, all are serialised into one
    // buffer, then stored; a record carrying kAutoIncrement gets a new id.
    // The ids are written back into the records once all are stored.
    std::vector<Id> putAll(WriteTxn& txn, std::span<T> records) {
        const OffsetList& offsets = m_store->offsets();
        const int staticSize = offsets.back();
        std::vector<std::size_t> estimates(records.size());
        std::size_t total = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            estimates[i] = m_ops->estimateSize(records[i], offsets);
            total += estimates[i];
        }
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[total ? total : 1]);
        std::vector<std::pair<std::size_t, std::size_t>> objects;
        objects.reserve(records.size());
        std::size_t pos = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            ObjectWriter writer(buffer.get() + pos, estimates[i], staticSize);
            m_ops->serialize(records[i], writer, offsets);
            objects.emplace_back(pos, writer.size());
            pos += writer.size();
        }
        m_store->reserve(txn, pos);
        std::vector<Id> ids(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            Id id = m_ops->getId(records[i]);
            const bool fresh = id == kAutoIncrement;
            if (fresh) id = m_store->nextId(txn);
            m_store->put(txn, id, QByteArrayView(reinterpret_cast<const char*>(buffer.get() + objects[i].first),
                                                 qsizetype(objects[i].second)), fresh);
            ids[i] = id;
        }
        for (std::size_t i = 0; i < records.size(); ++i) m_ops->attach(ids[i], records[i]);
        return ids;
    }
    Id put(WriteTxn& txn, T& record) { return putAll(txn, std::span<T>(&record, 1)).front(); }

    std::optional<T> get(Txn& txn, Id id) const {
        const auto object = m_store->get(txn, id);
        if (!object) return std::nullopt;
        return read(id, *object);
    }
    std::optional<T> get(Id id) const {
        auto txn = database().readTxn();
        return get(txn, id);
    }

    std::vector<T> find(Txn& txn, const Query& query = {}) const {
        std::vector<T> records;
        for (const auto& [id, object] : m_store->find(txn, query)) records.push_back(read(id, object));
        return records;
    }
    std::vector<T> find(const Query& query = {}) const {
        auto txn = database().readTxn();
        return find(txn, query);
    }
    std::optional<T> findFirst(Txn& txn, Query query = {}) const {
        auto found = find(txn, query.limit(1));
        if (found.empty()) return std::nullopt;
        return std::move(found.front());
    }
    std::optional<T> findFirst(Query query = {}) const {
        auto txn = database().readTxn();
        return findFirst(txn, std::move(query));
    }

    std::size_t count(Txn& txn, const Query& query) const { return m_store->count(txn, query); }
    std::size_t count(const Query& query) const {
        auto txn = database().readTxn();
        return m_store->count(txn, query);
    }
    std::size_t count() const {
        auto txn = database().readTxn();
        return m_store->count(txn);
    }

    bool remove(WriteTxn& txn, Id id) { return m_store->remove(txn, id); }
    std::size_t removeWhere(WriteTxn& txn, const Query& query) { return m_store->removeWhere(txn, query); }
    void clear(WriteTxn& txn) { m_store->clear(txn); }

private:
    Database& database() const { return m_store->database(); }
    T read(Id id, QByteArrayView object) const {
        const ObjectReader reader(object);
        T record = m_ops->deserialize(id, reader, m_store->offsets());
        m_ops->attach(id, record);
        return record;
    }

    CollectionStore* m_store;
    const GeneratedOps<T>* m_ops;
};

template <class T>
Collection<T> Database::collection() {
    for (auto& store : m_stores)
        if (auto ops = store->schema().template operationsFor<T>()) return Collection<T>(*store, *ops);
    throw Error(QStringLiteral("Database \"%1\" has no collection of the requested record type").arg(m_name));
}

template <class T>
Collection<T> Database::collection(const QString& collectionName) {
    CollectionStore& s = store(collectionName);
    auto ops = s.schema().template operationsFor<T>();
    if (!ops) throw Error(QStringLiteral("Collection %1 does not hold the requested record type").arg(collectionName));
    return Collection<T>(s, *ops);
}

} // namespace objectdb
