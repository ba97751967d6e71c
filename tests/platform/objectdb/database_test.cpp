/*
 * Tests the object database end to end through a small Note collection with a unique key index.
 * Each test opens databases in the fixture's temporary directory, gets a typed collection, changes
 * data only inside writeTxnSync or writeTxn, and reads outside them, so rollback, commit and
 * reopen effects can be checked with plain reads. The Note callbacks map key, rank and tag to
 * slots in one fixed order that serialize, deserialize and the property reader share. OldNote
 * describes the same store without rank for the layout-change tests. Later tests cover map growth,
 * format limits, file errors, serialised writers, the clean-close mark, storage errors and ordered
 * indexes.
 */
#include "platform/objectdb/database.h"
#include "platform/objectdb/file_check.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <vector>

using namespace objectdb;

namespace {

// A small record: an optional unique key, a tag to filter on and a rank to
// sort by (rank reads as 7 when the object has no rank slot).
struct Note {
    // Left as kAutoIncrement, put assigns the next id and writes it back into the object; any
    // other value stores or replaces the object under that id.
    Id id = kAutoIncrement;
    std::optional<QString> key;
    qint64 rank = 0;
    QString tag;
    bool operator==(const Note&) const = default;
};
// Indices of key, rank and tag in the schema's property list; noteProp's switch and the Query
// filters and sorts use the same numbers.
enum NoteProp : int { noteKey = 0, noteRank = 1, noteTag = 2 };
// Non-zero, so an object without a rank slot reads differently from one that stored rank 0.
constexpr qint64 kMissingRank = 7;

// The last offset is the static size; the estimate adds room for the key text only when a key is
// set, plus room for the tag text.
std::size_t noteEstimate(const Note& n, const OffsetList& o) {
    return std::size_t(o.back()) + (n.key ? estimateText(*n.key) : 0) + estimateText(n.tag);
}
// Slots follow schema order, o[0] key, o[1] rank, o[2] tag; a null key writes a slot with no
// value, and two keyless notes are accepted side by side in the unique-index test.
void noteSerialize(const Note& n, ObjectWriter& w, const OffsetList& o) {
    w.writeString(o[0], n.key);
    w.writeLong(o[1], n.rank);
    w.writeString(o[2], n.tag);
}
// Reads each slot at the same offsets; a missing rank gives kMissingRank and a missing tag an
// empty string, so objects stored under the older layout still load.
Note noteDeserialize(Id id, const ObjectReader& r, const OffsetList& o) {
    Note n;
    n.id = id;
    n.key = r.readString(o[0]);
    n.rank = r.readLong(o[1]).value_or(kMissingRank);
    n.tag = r.readString(o[2]).value_or(QString());
    return n;
}
// Returns one property as a Value for filters and sorting; the cases must follow NoteProp and
// repeat noteDeserialize's defaults, or a query would see other values than get.
Value noteProp(const ObjectReader& r, int property, int offset) {
    switch (property) {
    case 0: return toValue(r.readString(offset));
    case 1: return r.readLong(offset).value_or(kMissingRank);
    case 2: return r.readString(offset).value_or(QString());
    }
    // Reached for any property id outside 0 to 2.
    throw Error(QStringLiteral("Unknown property with id %1").arg(property));
}
// Declares the three properties, a unique index named key over the key property, and the callbacks
// in the order makeSchema takes them.
CollectionSchema noteSchema() {
    return makeSchema<Note>(QStringLiteral("Note"),
                            {{QStringLiteral("key"), PropertyType::String},
                             {QStringLiteral("rank"), PropertyType::Long},
                             {QStringLiteral("tag"), PropertyType::String}},
                            {{QStringLiteral("key"), QStringLiteral("key")}},
                            {&noteEstimate, &noteSerialize, &noteDeserialize, &noteProp, &recordId<Note>,
                             &noLinks<Note>, &attachId<Note>});
}

// The same collection as it was before `rank` existed.
struct OldNote {
    Id id = kAutoIncrement;
    std::optional<QString> key;
    QString tag;
};
// Describes the same Note store without rank, so a test can write with it, reopen with noteSchema
// and go back; its property callback reads a string for any property since both remaining
// properties are text.
CollectionSchema oldNoteSchema() {
    GeneratedOps<OldNote> ops{
        [](const OldNote& n, const OffsetList& o) {
            return std::size_t(o.back()) + (n.key ? estimateText(*n.key) : 0) + estimateText(n.tag);
        },
        [](const OldNote& n, ObjectWriter& w, const OffsetList& o) {
            w.writeString(o[0], n.key);
            w.writeString(o[1], n.tag);
        },
        [](Id id, const ObjectReader& r, const OffsetList& o) {
            // Here o[1] is the tag slot, as this layout holds only key and tag.
            return OldNote{id, r.readString(o[0]), r.readString(o[1]).value_or(QString())};
        },
        [](const ObjectReader& r, int, int offset) -> Value { return toValue(r.readString(offset)); },
        &recordId<OldNote>, &noLinks<OldNote>, &attachId<OldNote>};
    return makeSchema<OldNote>(QStringLiteral("Note"),
                               {{QStringLiteral("key"), PropertyType::String}, {QStringLiteral("tag"), PropertyType::String}},
                               {{QStringLiteral("key"), QStringLiteral("key")}}, ops);
}

// Builds a Note without an id, so put assigns one.
Note note(std::optional<QString> key, qint64 rank, QString tag) { return Note{kAutoIncrement, std::move(key), rank, std::move(tag)}; }

// Each test gets a new temporary directory, removed with the fixture, so no database carries over
// between tests.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Opens the database named default in the fixture directory with only the Note schema.
    std::unique_ptr<Database> openDb(OpenOptions options = {}) {
        return Database::open(dir.path(), QStringLiteral("default"), {noteSchema()}, options);
    }
    QTemporaryDir dir;
};

} // namespace

// Ids come from a counter kept above the highest stored id, whether that id was assigned or given
// explicitly.
TEST_F(DatabaseTest, PutGivesNewIdsAndReplacesUnderAnExistingId) {
    auto db = openDb();
    auto notes = db->collection<Note>();
    std::vector<Note> batch = {note(QStringLiteral("a"), 1, QStringLiteral("x")), note(QStringLiteral("b"), 2, QStringLiteral("y"))};
    db->writeTxnSync([&](WriteTxn& txn) { notes.putAll(txn, batch); });
    // An empty collection starts counting at 1.
    EXPECT_EQ(batch[0].id, 1);
    EXPECT_EQ(batch[1].id, 2);

    Note explicitId = note(QStringLiteral("c"), 3, QStringLiteral("z"));
    explicitId.id = 40;
    Note next = note(QStringLiteral("d"), 4, QStringLiteral("z"));
    db->writeTxnSync([&](WriteTxn& txn) {
        notes.put(txn, explicitId);
        notes.put(txn, next);
    });
    EXPECT_EQ(next.id, 41); // above the highest id

    std::vector<Note> mixed = {note(QStringLiteral("e"), 0, QString()), note(QStringLiteral("f"), 0, QString()),
                               note(QStringLiteral("g"), 0, QString())};
    mixed[1].id = 100;
    db->writeTxnSync([&](WriteTxn& txn) { notes.putAll(txn, mixed); });
    // Within one putAll the counter moves past explicit ids as it goes: 42 for the first note, 100
    // kept, then 101.
    EXPECT_EQ(mixed[0].id, 42);
    EXPECT_EQ(mixed[1].id, 100);
    EXPECT_EQ(mixed[2].id, 101);
    // Removing 42, 100 and 101 leaves ids 1, 2, 40 and 41.
    db->writeTxnSync([&](WriteTxn& txn) {
        for (Id id : {42, 100, 101}) notes.remove(txn, id);
    });

    Note replacement = note(QStringLiteral("a"), 10, QStringLiteral("changed"));
    replacement.id = batch[0].id;
    // A put under the existing id 1 overwrites that record instead of adding one, so the count
    // stays 4.
    db->writeTxnSync([&](WriteTxn& txn) { notes.put(txn, replacement); });
    EXPECT_EQ(notes.count(), 4u);
    EXPECT_EQ(notes.get(1), replacement);
    // An id never used gives no object rather than an error.
    EXPECT_EQ(notes.get(99), std::nullopt);
}

// A unique clash throws out of writeTxnSync and undoes every put made earlier in that transaction.
TEST_F(DatabaseTest, UniqueIndexViolationRollsBackTheWholeTransaction) {
    auto db = openDb();
    auto notes = db->collection<Note>();
    Note first = note(QStringLiteral("key-1"), 1, QStringLiteral("x"));
    db->writeTxnSync([&](WriteTxn& txn) { notes.put(txn, first); });

    Note fresh = note(QStringLiteral("key-2"), 2, QStringLiteral("x"));
    Note clash = note(QStringLiteral("key-1"), 3, QStringLiteral("x"));
    EXPECT_THROW(db->writeTxnSync([&](WriteTxn& txn) {
        notes.put(txn, fresh);
        notes.put(txn, clash);
    }),
                 UniqueViolation);
    EXPECT_EQ(notes.count(), 1u); // the put before the clash is gone too
    EXPECT_EQ(notes.get(first.id), first);

    // Catching the error inside the work does not save the transaction.
    EXPECT_THROW(db->writeTxnSync([&](WriteTxn& txn) {
        Note other = note(QStringLiteral("key-3"), 0, QString());
        notes.put(txn, other);
        Note again = note(QStringLiteral("key-1"), 0, QString());
        try {
            notes.put(txn, again);
        } catch (const UniqueViolation&) {
        }
    }),
                 UniqueViolation);
    // The swallowed clash still rolls back: key-3 was not stored and the error still reached the
    // caller.
    EXPECT_EQ(notes.count(), 1u);

    // Values that differ in case, records without a key and the record's own
    // value (a replace) are all accepted; a freed value can be taken again.
    db->writeTxnSync([&](WriteTxn& txn) {
        Note upper = note(QStringLiteral("KEY-1"), 0, QString());
        Note none1 = note(std::nullopt, 0, QString());
        Note none2 = note(std::nullopt, 0, QString());
        // The copy keeps first's id, so putting its own key value again is a replacement, not a
        // clash.
        Note same = first;
        same.rank = 5;
        notes.put(txn, upper);
        notes.put(txn, none1);
        notes.put(txn, none2);
        notes.put(txn, same);
    });
    // first (replaced), KEY-1 and the two keyless notes.
    EXPECT_EQ(notes.count(), 4u);
    // Inside one transaction a changed key frees the old value at once, and so does a remove, so
    // key-1 can be taken twice in a row.
    db->writeTxnSync([&](WriteTxn& txn) {
        Note renamed = first;
        renamed.key = QStringLiteral("key-renamed");
        notes.put(txn, renamed);
        Note takesOldValue = note(QStringLiteral("key-1"), 0, QString());
        notes.put(txn, takesOldValue);
        EXPECT_TRUE(notes.remove(txn, takesOldValue.id));
        Note takesItAgain = note(QStringLiteral("key-1"), 0, QString());
        notes.put(txn, takesItAgain);
    });
    // Only takesItAgain holds key-1 at the end.
    EXPECT_EQ(notes.count(Query().textEquals(noteKey, QStringLiteral("key-1"))), 1u);
}

// Five notes where the tag red appears three times in exact case and once as Red.
TEST_F(DatabaseTest, QueriesFilterSortPageCountAndDelete) {
    auto db = openDb();
    auto notes = db->collection<Note>();
    std::vector<Note> batch = {note(QStringLiteral("k1"), 30, QStringLiteral("red")),
                               note(QStringLiteral("k2"), 10, QStringLiteral("blue")),
                               note(QStringLiteral("k3"), 20, QStringLiteral("red")),
                               note(QStringLiteral("k4"), 40, QStringLiteral("Red")),
                               note(QStringLiteral("k5"), 50, QStringLiteral("red"))};
    db->writeTxnSync([&](WriteTxn& txn) { notes.putAll(txn, batch); });

    const auto ranks = [](const std::vector<Note>& found) {
        std::vector<qint64> r;
        for (const Note& n : found) r.push_back(n.rank);
        return r;
    };
    const Query red = Query().textEquals(noteTag, QStringLiteral("red"));
    // Without sortBy, results come in id order; textEquals is case-sensitive, so Red with rank 40
    // is left out.
    EXPECT_EQ(ranks(notes.find(red)), (std::vector<qint64>{30, 20, 50}));
    EXPECT_EQ(ranks(notes.find(Query(red).sortBy(noteRank))), (std::vector<qint64>{20, 30, 50}));
    // Descending ranks are 50, 40, 30, 20, 10; skipping one and taking two gives 40 and 30.
    EXPECT_EQ(ranks(notes.find(Query().sortBy(noteRank, Order::Descending).offset(1).limit(2))),
              (std::vector<qint64>{40, 30}));
    // Uppercase sorts before lowercase, giving Red, then blue, then the three red notes in their
    // id order.
    EXPECT_EQ(ranks(notes.find(Query().sortBy(noteTag))), (std::vector<qint64>{40, 10, 30, 20, 50}));
    // An offset of 4 over five objects leaves one, whatever the limit.
    EXPECT_EQ(ranks(notes.find(Query().offset(4).limit(10))), (std::vector<qint64>{50}));
    EXPECT_TRUE(notes.find(Query().offset(9)).empty());
    EXPECT_EQ(notes.findFirst(Query(red).sortBy(noteRank, Order::Descending))->rank, 50);
    EXPECT_EQ(notes.findFirst(Query().textEquals(noteTag, QStringLiteral("green"))), std::nullopt);
    EXPECT_EQ(notes.count(red), 3u);
    // count honours the limit, giving 2 of the 5 notes.
    EXPECT_EQ(notes.count(Query().limit(2)), 2u);
    // Filtering the Long rank property by text is refused when the query runs.
    EXPECT_THROW(notes.find(Query().textEquals(noteRank, QStringLiteral("1"))), Error); // not a text

    db->writeTxnSync([&](WriteTxn& txn) {
        // removeWhere returns how many it removed; a second remove of the same id returns false.
        EXPECT_EQ(notes.removeWhere(txn, red), 3u);
        EXPECT_TRUE(notes.remove(txn, batch[1].id));
        EXPECT_FALSE(notes.remove(txn, batch[1].id));
    });
    // Only k4, tag Red and rank 40, is left.
    EXPECT_EQ(ranks(notes.find()), (std::vector<qint64>{40}));

    db->writeTxnSync([&](WriteTxn& txn) { notes.clear(txn); });
    EXPECT_EQ(notes.count(), 0u);
    // The index was cleared with the objects: the old keys are free again.
    db->writeTxnSync([&](WriteTxn& txn) {
        Note reused = note(QStringLiteral("k4"), 1, QString());
        notes.put(txn, reused);
    });
    EXPECT_EQ(notes.count(), 1u);
}

// Objects, the id counter, the unique index and the slot offsets all survive a close and reopen.
TEST_F(DatabaseTest, ReopenKeepsObjectsIdsIndexesAndLayout) {
    Note kept = note(QStringLiteral("kept"), 5, QStringLiteral("t"));
    OffsetList offsets;
    {
        auto db = openDb();
        auto notes = db->collection<Note>();
        db->writeTxnSync([&](WriteTxn& txn) { notes.put(txn, kept); });
        // Saved to check that the reopened schema maps to the same slots.
        offsets = notes.offsets();
        db->close();
        // A collection handle from a closed database throws instead of reading.
        EXPECT_THROW(notes.count(), Error); // closed
    }
    auto db = openDb();
    auto notes = db->collection<Note>();
    EXPECT_EQ(notes.offsets(), offsets);
    EXPECT_EQ(notes.get(kept.id), kept);
    Note clash = note(QStringLiteral("kept"), 0, QString());
    EXPECT_THROW(db->writeTxnSync([&](WriteTxn& txn) { notes.put(txn, clash); }), UniqueViolation);
    Note next = note(QStringLiteral("next"), 0, QString());
    db->writeTxnSync([&](WriteTxn& txn) { notes.put(txn, next); });
    // The id counter continues right after the stored ids.
    EXPECT_EQ(next.id, kept.id + 1);
}

// Writes with the layout lacking rank, reopens with rank added, then reopens with the old layout
// again.
TEST_F(DatabaseTest, ObjectsWrittenBeforeAPropertyExistedReadItsDefault) {
    {
        auto db = Database::open(dir.path(), QStringLiteral("default"), {oldNoteSchema()});
        auto old = db->collection<OldNote>();
        // After a two-byte header, key takes 2 to 5 and tag 5 to 8, so 8 is the static size.
        EXPECT_EQ(old.offsets(), (OffsetList{2, 5, 8}));
        OldNote n{kAutoIncrement, QStringLiteral("k"), QStringLiteral("old")};
        db->writeTxnSync([&](WriteTxn& txn) { old.put(txn, n); });
    }
    {
        auto db = openDb();
        auto notes = db->collection<Note>();
        // The new property gets a slot beyond the old static size.
        EXPECT_EQ(notes.offsets(), (OffsetList{2, 8, 5, 16}));
        // The old object has no rank slot, so rank reads as kMissingRank.
        EXPECT_EQ(notes.get(1), (Note{1, QStringLiteral("k"), kMissingRank, QStringLiteral("old")}));
        Note fresh = note(QStringLiteral("k2"), 3, QStringLiteral("new"));
        db->writeTxnSync([&](WriteTxn& txn) { notes.put(txn, fresh); });
        // The new note's rank 3 sorts ahead of the old note's rank, read as 7.
        EXPECT_EQ(notes.find(Query().sortBy(noteRank)).front().rank, 3);
    }
    // Going back to the older schema keeps every slot where it was.
    auto db = Database::open(dir.path(), QStringLiteral("default"), {oldNoteSchema()});
    // The static size stays 16 without rank, so the old schema still finds at 5 the tag written by
    // the newer one.
    EXPECT_EQ(db->collection<OldNote>().offsets(), (OffsetList{2, 5, 16}));
    // Id 2 is the note written under the newer schema.
    EXPECT_EQ(db->collection<OldNote>().get(2)->tag, QStringLiteral("new"));
}

// The map starts at the initial size given in the options and grows toward the limit; a database
// with a lower limit refuses a write that would pass it.
TEST_F(DatabaseTest, MapStartsSmallAndGrowsAsNeeded) {
    // The first option is the initial map size and the second the upper limit, as the checks below
    // show.
    auto db = openDb({64 * 1024, 64 * 1024 * 1024});
    EXPECT_EQ(db->mapSize(), 64u * 1024);
    auto notes = db->collection<Note>();
    std::vector<Note> batch;
    for (int i = 0; i < 3000; ++i)
        batch.push_back(note(QStringLiteral("key-%1").arg(i), i, QString(200, QLatin1Char('x'))));
    db->writeTxnSync([&](WriteTxn& txn) { notes.putAll(txn, batch); });
    EXPECT_GT(db->mapSize(), 64u * 1024);
    EXPECT_EQ(notes.count(), 3000u);
    EXPECT_EQ(batch.back().id, 3000);
    // Ids start at 1, so id 1234 is the note built with i = 1233.
    EXPECT_EQ(notes.get(1234)->key, QStringLiteral("key-1233"));
    // The file grows with the data and does not jump to the 64 MiB limit.
    EXPECT_LT(QFileInfo(db->path()).size(), 16 * 1024 * 1024);

    // A database that reaches its limit says so and keeps what it had.
    auto small = Database::open(dir.path(), QStringLiteral("small"), {noteSchema()}, {64 * 1024, 256 * 1024});
    auto smallNotes = small->collection<Note>();
    try {
        small->writeTxnSync([&](WriteTxn& txn) { smallNotes.putAll(txn, batch); });
        FAIL() << "the write fit into a map of 256 KiB";
    } catch (const Error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("size limit"))) << e.what();
    }
    // The refused write left nothing behind.
    EXPECT_EQ(smallNotes.count(), 0u);
}

TEST_F(DatabaseTest, OversizedValuesAreRefusedAndCorruptObjectsReported) {
    auto db = openDb();
    auto notes = db->collection<Note>();
    // A text of 16 MiB does not fit the format: nothing of the transaction is stored.
    std::vector<Note> batch = {note(QStringLiteral("small"), 1, QStringLiteral("ok")),
                               note(QStringLiteral("huge"), 2, QString(1 << 24, QLatin1Char('x')))};
    // The FormatError from the huge tag cancels the earlier puts of the same transaction as well.
    EXPECT_THROW(db->writeTxnSync([&](WriteTxn& txn) {
        Note before = note(QStringLiteral("before"), 0, QString());
        notes.put(txn, before);
        notes.putAll(txn, batch);
    }),
                 FormatError);
    EXPECT_EQ(notes.count(), 0u);
    // The first batch note keeps kAutoIncrement: no id from the rolled-back transaction stays on
    // it.
    EXPECT_EQ(batch[0].id, kAutoIncrement);

    // An object whose text runs past its end (as a damaged file would hold)
    // is reported when read, by get and by queries alike.
    db->writeTxnSync([&](WriteTxn& txn) {
        // Writes raw bytes under id 9 straight through the store, so the object never passes the
        // Note serializer.
        db->store(QStringLiteral("Note")).put(txn, 9, QByteArrayView(QByteArray::fromHex("10000000000000000000000000001000000005000061")));
    });
    EXPECT_THROW(notes.get(9), FormatError);
    // Sorting by tag reads the same damaged text, so the query fails as get does.
    EXPECT_THROW(notes.find(Query().sortBy(noteTag)), FormatError);
}

TEST_F(DatabaseTest, UnusableFilesGiveClearErrors) {
    // Returns the message of a failed open, or an empty string when the open succeeds.
    const auto openError = [&](const QString& directory, const QString& name) -> QString {
        try {
            Database::open(directory, name, {noteSchema()});
        } catch (const Error& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    };
    // A foreign file where the database should be.
    QFile foreign(dir.filePath(QStringLiteral("foreign.mdb")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(QByteArray(20000, 'Z'));
    foreign.close();
    // The database named foreign maps to foreign.mdb, so the open meets this 20000-byte junk file
    // and must fail with a message naming the database.
    EXPECT_TRUE(openError(dir.path(), QStringLiteral("foreign")).startsWith(QStringLiteral("Cannot open database \"foreign\"")));

    // A directory that is really a file.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A plain file used as the directory path must fail at the point where the directory would be
    // created.
    EXPECT_TRUE(openError(dir.filePath(QStringLiteral("plain")), QStringLiteral("default")).contains(QStringLiteral("cannot create directory")));

    // A name that would leave the directory, and a second open of one instance.
    EXPECT_TRUE(openError(dir.path(), QStringLiteral("../escape")).contains(QStringLiteral("Invalid database name")));
    auto db = openDb();
    // While db holds default open, a second open of the same name in the same directory is
    // refused.
    EXPECT_TRUE(openError(dir.path(), QStringLiteral("default")).contains(QStringLiteral("already open")));
}

// Write transactions run one at a time: a second one waits until the first, even while suspended,
// commits, and readers meanwhile see the last committed state.
TEST_F(DatabaseTest, WriteTransactionsRunOneAtATime) {
    auto db = openDb();
    auto notes = db->collection<Note>();
    std::vector<QString> events;
    // Each writer puts a note and then suspends on a timer inside its transaction before recording
    // its end.
    const auto writer = [&](QString name, int pause) -> QCoro::Task<void> {
        co_await db->writeTxn([&, name, pause](WriteTxn& txn) -> QCoro::Task<void> {
            events.push_back(name + QStringLiteral(" begins"));
            Note n = note(name, 0, QString());
            notes.put(txn, n);
            QTimer timer;
            timer.start(pause);
            co_await timer;
            events.push_back(name + QStringLiteral(" ends"));
        });
    };
    // QCoro tasks start eagerly, so calling writer runs the first one up to its timer; the second
    // is created while the first still holds the write turn.
    const auto both = [&]() -> QCoro::Task<void> {
        auto first = writer(QStringLiteral("first"), 50);
        auto second = writer(QStringLiteral("second"), 0);
        // While the first transaction is suspended, readers see the old state
        // and a synchronous writer is refused instead of deadlocking.
        EXPECT_EQ(notes.count(), 0u);
        EXPECT_THROW(db->writeTxnSync([](WriteTxn&) {}), Error);
        co_await std::move(first);
        co_await std::move(second);
    };
    testing_support::runTask(both());
    // The second writer begins only after the first ends, though its own pause is 0.
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("first begins"), QStringLiteral("first ends"),
                                            QStringLiteral("second begins"), QStringLiteral("second ends")}));
    // Both transactions committed.
    EXPECT_EQ(notes.count(), 2u);

    // An error in the work rolls back and reaches the caller unchanged.
    const auto failing = [&]() -> QCoro::Task<void> {
        co_await db->writeTxn([&](WriteTxn& txn) -> QCoro::Task<void> {
            Note n = note(QStringLiteral("lost"), 0, QString());
            notes.put(txn, n);
            // Thrown after the put, so the put must be undone.
            throw std::runtime_error("work failed");
            // With no co_await in the body, this co_return is what makes the lambda a coroutine
            // returning a Task.
            co_return;
        });
    };
    EXPECT_THROW(testing_support::runTask(failing()), std::runtime_error);
    // Still two: the lost note was rolled back.
    EXPECT_EQ(notes.count(), 2u);
    db->writeTxnSync([](WriteTxn&) {}); // the turn was handed back
}

// closedCleanly finds a mark only after a close, and the mark is gone once the file is reopened,
// edited or replaced.
TEST_F(DatabaseTest, ACleanCloseLeavesAMarkThatAnyChangeToTheFileVoids) {
    const QString file = dir.filePath(QStringLiteral("default.mdb"));
    auto db = openDb();
    auto notes = db->collection<Note>();
    db->writeTxnSync([&](WriteTxn& txn) {
        auto n = note(QStringLiteral("a"), 1, QStringLiteral("t"));
        notes.put(txn, n);
    });
    EXPECT_FALSE(closedCleanly(file)) << "an open database (or one a crash or kill left) has no mark";
    db->close();
    EXPECT_TRUE(closedCleanly(file));

    // Opened again, the mark goes at once: a kill now must not leave it.
    db = openDb();
    EXPECT_FALSE(closedCleanly(file));
    db.reset();
    EXPECT_TRUE(closedCleanly(file)) << "closing through the destructor is a clean close too";

    // A byte changed in place, even one that keeps size and time, voids it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Saved so the modification time can be put back after the edit.
    const QDateTime modified = f.fileTime(QFileDevice::FileModificationTime);
    const qint64 last = f.size() - 1;
    ASSERT_TRUE(f.seek(last));
    char byte = 0;
    ASSERT_TRUE(f.getChar(&byte));
    ASSERT_TRUE(f.seek(last));
    // XOR with a non-zero value always changes the last byte while the size stays the same.
    ASSERT_TRUE(f.putChar(char(byte ^ 0x5A)));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // With the old time restored, the changed content is the only difference left.
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_FALSE(closedCleanly(file));

    // Another file put in its place (a foreign file, a restored copy) has no mark.
    openDb().reset();
    // Open and close once more so the file carries a fresh mark before it is swapped.
    ASSERT_TRUE(closedCleanly(file));
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    ASSERT_TRUE(QFile::copy(file, copy));
    ASSERT_TRUE(QFile::remove(file));
    // The copy holds the same bytes but is a different file, and the mark does not follow it.
    ASSERT_TRUE(QFile::rename(copy, file));
    EXPECT_FALSE(closedCleanly(file));
}

// Injected storage errors during open must be classified: full-disk and read-only errors as
// StorageUnavailable with a reason, others as plain Error, none as DamagedFile, while the existing
// file stays byte for byte the same.
TEST_F(DatabaseTest, AFullDiskOrReadOnlyFolderIsNotDamageAndLeavesTheFileAlone) {
    const QString file = dir.filePath(QStringLiteral("default.mdb"));
    {
        auto db = openDb();
        db->writeTxnSync([&](WriteTxn& txn) {
            auto n = note(QStringLiteral("kept"), 1, QStringLiteral("t"));
            db->collection<Note>().put(txn, n);
        });
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Kept to prove the failed opens changed nothing.
    const QByteArray before = f.readAll();
    f.close();

    struct Case {
        int error;
        std::optional<StorageUnavailable::Reason> reason;  // none: an ordinary error
        const char* text;
    };
    // Two errno values per reason, and EIO as the case with no reason.
    const Case cases[] = {
        {ENOSPC, StorageUnavailable::Reason::DiskFull, "the disk is full"},
        {EDQUOT, StorageUnavailable::Reason::DiskFull, "the disk is full"},
        {EROFS, StorageUnavailable::Reason::ReadOnly, "the folder is read-only"},
        {EACCES, StorageUnavailable::Reason::ReadOnly, "the folder is read-only"},
        {EIO, std::nullopt, "Cannot open database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Makes the next storage access fail with this errno.
        detail::injectStorageErrorForTests(c.error);
        // Handlers are tried in order, so the more specific error types have to come before Error.
        try {
            openDb();
            ADD_FAILURE() << "opened";
        } catch (const StorageUnavailable& e) {
            // This handler is right only for cases that name a reason.
            ASSERT_TRUE(c.reason);
            EXPECT_EQ(e.reason(), *c.reason);
            EXPECT_TRUE(e.message().contains(QLatin1String(c.text))) << e.what();
        } catch (const DamagedFile& e) {
            ADD_FAILURE() << "taken for damage: " << e.what();
        } catch (const Error& e) {
            EXPECT_FALSE(c.reason) << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.text))) << e.what();
        }
    }
    // Zero turns the injection off so the opens below run normally.
    detail::injectStorageErrorForTests(0);

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    // The failed opens created no other file matching default*.mdb.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("default*.mdb")}, QDir::Files), QStringList{"default.mdb"});
    auto db = openDb();
    // The note written before is still there.
    EXPECT_EQ(db->collection<Note>().count(), 1u);
}

// Queries an ordered index serves give what a scan gives (ties in id order),
// before and after writes, on an index built when an existing file opens.
TEST_F(DatabaseTest, OrderedIndexesAnswerAsAScanWouldAndAreBuiltForExistingRecords) {
    // Adds two ordered indexes to the Note schema: one over rank, one over rank that also names
    // tag.
    const auto indexedSchema = [] {
        CollectionSchema schema = noteSchema();
        schema.orderedIndexes = {{QStringLiteral("rank"), QStringLiteral("rank"), {}},
                                 {QStringLiteral("tag_rank"), QStringLiteral("rank"), QStringLiteral("tag")}};
        return schema;
    };
    const auto open = [&](bool indexed) {
        return Database::open(dir.path(), QStringLiteral("default"), {indexed ? indexedSchema() : noteSchema()});
    };
    // Cycling four tags, one of them null, gives equal-tag groups and a group found by filtering
    // on an empty text.
    const QString tags[] = {QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c")};
    // Sorts in both directions, offsets and limits, tag filters matching many, some or no notes,
    // and key lookups, one of them with a second filter that excludes the match.
    const std::vector<Query> queries = {
        Query().sortBy(noteRank),
        Query().sortBy(noteRank, Order::Descending),
        Query().sortBy(noteRank, Order::Descending).offset(3).limit(5),
        Query().sortBy(noteRank).limit(1),
        Query().textEquals(noteTag, QStringLiteral("a")).sortBy(noteRank, Order::Descending).limit(4),
        Query().textEquals(noteTag, QStringLiteral("b")).sortBy(noteRank).offset(2),
        Query().textEquals(noteTag, QString()).sortBy(noteRank, Order::Descending),
        Query().textEquals(noteTag, QStringLiteral("none")).sortBy(noteRank),
        Query().textEquals(noteKey, QStringLiteral("k17")),
        Query().textEquals(noteKey, QStringLiteral("k17")).textEquals(noteTag, QStringLiteral("zz")),
        Query().textEquals(noteKey, QStringLiteral("missing")),
    };
    // Keeps only the ids in result order, so the order of ties is compared as well.
    const auto answers = [&](Database& db) {
        std::vector<std::vector<Id>> all;
        for (const Query& query : queries) {
            std::vector<Id> ids;
            for (const Note& n : db.collection<Note>().find(query)) ids.push_back(n.id);
            all.push_back(ids);
        }
        return all;
    };
    // Expected answers come from the schema without ordered indexes and the others from the schema
    // with them, each opened on the same file in turn.
    const auto compare = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<std::vector<Id>> expected;
        {
            auto db = open(false);
            expected = answers(*db);
        }
        auto db = open(true);
        const auto got = answers(*db);
        for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "query " << i;
        // Guards against comparing two empty results.
        EXPECT_FALSE(expected[0].empty());
    };

    {
        auto db = open(false);
        std::vector<Note> batch;
        for (int i = 0; i < 300; ++i)
            batch.push_back(note(QStringLiteral("k%1").arg(i), (i * 7919) % 11 - 5, tags[i % 4]));
        db->writeTxnSync([&](WriteTxn& txn) { db->collection<Note>().putAll(txn, batch); });
    }
    // The file was written without ordered indexes, so opening it with them must build them from
    // the stored records.
    compare("built on open");

    {
        auto db = open(true);
        auto notes = db->collection<Note>();
        db->writeTxnSync([&](WriteTxn& txn) {
            // Removes ids 1, 4, 7 and so on.
            for (Id id = 1; id <= 300; id += 3) notes.remove(txn, id);
            for (Id id = 2; id <= 300; id += 5) {
                Note changed = *notes.get(txn, id);
                changed.rank = -changed.rank * 2;
                changed.tag = tags[(id + 1) % 4];
                notes.put(txn, changed);
            }
            // Removes the ten lowest-ranked notes tagged c, with sort and limit choosing which.
            notes.removeWhere(txn, Query().textEquals(noteTag, QStringLiteral("c")).sortBy(noteRank).limit(10));
            // A keyless note and one ranked below all others.
            std::vector<Note> more = {note(std::nullopt, 99, QStringLiteral("a")), note(QStringLiteral("k999"), -99, QStringLiteral("b"))};
            notes.putAll(txn, more);
        });
    }
    compare("after puts, replacements and removals");

    {
        auto db = open(true);
        db->writeTxnSync([&](WriteTxn& txn) {
            auto notes = db->collection<Note>();
            // Leaves a single note, with key k17 and tag a, that the k17 queries must still find.
            notes.clear(txn);
            auto one = note(QStringLiteral("k17"), 1, QStringLiteral("a"));
            notes.put(txn, one);
        });
    }
    compare("after a clear");
}
