/*
 * Pins the byte layout of each storage collection. golden::Object builds the expected bytes slot
 * by slot in property order, and CollectionLayout::expectGolden compares them with what the
 * engine's generated serializer writes, then reads them back directly and through a real database.
 * Other tests decode hand-built objects with custom offset lists to check defaults for absent or
 * unusual slots, single-property reads, and the schema and index ids. The last test checks how
 * date-times keep their microseconds and their instant across time zones.
 */
#include "golden.h"

#include "core/storage/collections.h"
#include "platform/objectdb/database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace storage;
using objectdb::DateTime;
using objectdb::OffsetList;

namespace {

// Neither constant is a whole number of milliseconds, so a round trip that dropped microseconds
// would change them.
constexpr qint64 kWhen = 1'700'000'000'123'456; // has a microsecond part
constexpr qint64 kLater = 1'733'000'000'000'001;
const DateTime when = DateTime::fromUsecsSinceEpoch(kWhen);
const DateTime later = DateTime::fromUsecsSinceEpoch(kLater);

template <class T>
const objectdb::GeneratedOps<T>& opsOf(const objectdb::CollectionSchema& schema) {
    // Dereferences without a check; every schema used here is expected to carry operations for its
    // own record type.
    return *schema.operationsFor<T>();
}

// Serialises the way the engine does: a buffer of the estimated size, of which only writer.size()
// bytes are kept.
template <class T>
QByteArray serialize(const T& record, const OffsetList& offsets, const objectdb::GeneratedOps<T>& ops) {
    const std::size_t estimate = ops.estimateSize(record, offsets);
    std::vector<std::uint8_t> buffer(estimate);
    objectdb::ObjectWriter writer(buffer.data(), estimate, offsets.back());
    ops.serialize(record, writer, offsets);
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(writer.size()));
}

// Every collection opened by the engine, to use the slot offsets it assigns.
class CollectionLayout : public ::testing::Test {
protected:
    // Opens every collection schema, so each test works with the offsets the engine assigns.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = objectdb::Database::open(dir.path(), QStringLiteral("default"), allCollectionSchemas());
    }

    template <class T>
    void expectGolden(T record, const golden::Object& expected, int staticSize) {
        auto collection = db->collection<T>();
        const auto& ops = opsOf<T>(collection.schema());
        const OffsetList& offsets = collection.offsets();
        // The extra last offset is the static size of an object, which the checks below compare
        // with staticSize.
        ASSERT_EQ(offsets.size(), collection.schema().properties.size() + 1);
        EXPECT_EQ(offsets.back(), staticSize);
        EXPECT_EQ(expected.slotBytes(), staticSize) << "the expected slots do not add up to the static size";
        const QByteArray bytes = serialize(record, offsets, ops);
        EXPECT_EQ(bytes.toHex(' '), expected.bytes().toHex(' '));

        // Read back equal, and through the database byte for byte.
        const objectdb::ObjectReader reader(bytes);
        // The id is set only now, because the id is not part of the bytes and deserialize takes it
        // as a separate argument.
        record.id = 5;
        EXPECT_EQ(ops.deserialize(5, reader, offsets), record);
        db->writeTxnSync([&](objectdb::WriteTxn& txn) { collection.put(txn, record); });
        auto txn = db->readTxn();
        // Reads the raw object through the store named after the schema, proving that the database
        // keeps the serialiser's bytes unchanged.
        EXPECT_EQ(db->store(collection.schema().name).get(txn, 5)->toByteArray(), expected.bytes());
        EXPECT_EQ(collection.get(txn, 5), record);
    }

    QTemporaryDir dir;
    std::unique_ptr<objectdb::Database> db;
};

} // namespace

// The cases are in the order allCollectionSchemas returns them; a schemaId of 0 skips the id
// check, and a null index means the collection has no index.
TEST(CollectionSchemas, IdsAreTheHashesOfTheNames) {
    struct Case {
        const char* collection;
        quint64 schemaId;
        const char* index;
        quint64 indexId;
    };
    const Case cases[] = {
        {"LocalProfile", 0xCFAEACC0C543FE00, "userId", 0xE429DF5AECE4D561},
        {"LocalCourse", 0x7FEB89BB81304B33, "courseId", 0xBB7C0CB6F250EA47},
        {"LocalTopic", 0xC27EE9ADD4D32304, "topicId", 0x3399B9417551B781},
        {"LocalPost", 0xF00BE9D60A6859EA, "postId", 0xF870715ACF8FF4F7},
        {"PendingOperation", 0x1B8256DBEC937ADF, nullptr, 0},
        {"DownloadedCourse", 0x41019001F13B2986, "courseId", 0xBB7C0CB6F250EA47},
        {"DownloadedVideo", 0x77DE28F9DD6583A9, "videoUrl", 0x1E62144559E679D1},
        {"DownloadedPdf", 0x9266F813DEEE5F31, "pdfUrl", 0x51026551F85D0D6B},
        {"LocalFramework", 0x05A8D2B4CDC9CE9A, "frameworkId", 0x303CB21541E916C9},
        {"LocalComment", 0, nullptr, 0},
    };
    const auto schemas = allCollectionSchemas();
    ASSERT_EQ(schemas.size(), std::size(cases));
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        const Case& c = cases[i];
        const auto& schema = schemas[i];
        SCOPED_TRACE(c.collection);
        EXPECT_EQ(schema.name, QLatin1String(c.collection)); // opening order
        EXPECT_EQ(schema.idName, QStringLiteral("id"));
        if (c.schemaId) {
            EXPECT_EQ(schema.id(), qint64(c.schemaId));
        }
        if (!c.index) {
            EXPECT_TRUE(schema.indexes.empty());
            continue;
        }
        ASSERT_EQ(schema.indexes.size(), 1u);
        const auto& index = schema.indexes.front();
        EXPECT_EQ(index.name, QLatin1String(c.index));
        EXPECT_EQ(index.property, QLatin1String(c.index));
        // Every index is unique and case-sensitive and does not replace an existing record, which
        // is why a duplicate put throws in the database test.
        EXPECT_TRUE(index.unique && index.caseSensitive && !index.replace);
        EXPECT_EQ(index.id(), qint64(c.indexId));
    }
    // The unsigned constant for LocalPost is negative when read as a qint64, and id() returns that
    // signed value.
    EXPECT_EQ(schemas[3].id(), -1149568174356145686); // signed form
    // Properties are numbered in code order of their names.
    for (const auto& schema : schemas)
        for (std::size_t i = 1; i < schema.properties.size(); ++i)
            EXPECT_LT(QString::compare(schema.properties[i - 1].name, schema.properties[i].name, Qt::CaseSensitive), 0)
                << schema.name.toStdString();
}

// The none() slots stand for properties left unset, and each slot sits at the position of its
// property in name order; marker() is the no-value marker of the unset lastSyncedAt.
TEST_F(CollectionLayout, LocalProfile) {
    LocalProfile p;
    p.city = QStringLiteral("Nairobi");
    p.dateOfBirth = when;
    p.email = QStringLiteral("a@b.c");
    // A null QString is written as an empty text slot, as the golden text("") at its position
    // shows.
    p.emergencyContactPhone = QString();
    p.fullName = QStringLiteral("Amina");
    p.lastSyncedAt.reset();
    p.needsSync = true;
    p.role = QStringLiteral("student");
    p.userId = QStringLiteral("u-1");
    // The static size of 55 is the header plus nine text slots of 3 bytes, three 8-byte slots and
    // one flag byte.
    golden::Object g(55);
    g.text("Nairobi").none().i64(kWhen).text("a@b.c").none().text("").text("Amina").marker().flag(true);
    g.none().none().text("student").none().none().text("u-1");
    expectGolden(p, g, 55);
}

TEST_F(CollectionLayout, LocalCourse) {
    LocalCourse c;
    c.courseId = QStringLiteral("c-1");
    c.createdAt = when;
    c.description = QStringLiteral("Intro");
    c.frameworkCode = QStringLiteral("CBC");
    c.frameworkName = QStringLiteral("Kenya");
    c.imageUrl = QString();
    c.lastSyncedAt = later;
    c.title = QStringLiteral("Maths");
    c.topicsCount = 12;
    golden::Object g(54);
    g.text("c-1").i64(kWhen).none().text("Intro").text("CBC").none().text("Kenya").text("").i64(kLater).flag(false);
    g.text("Maths").i64(12).none();
    expectGolden(c, g, 54);
}

TEST_F(CollectionLayout, LocalTopic) {
    LocalTopic t;
    t.courseId = QStringLiteral("c-1");
    t.durationMinutes.reset();
    t.isCompleted = true;
    t.lastSyncedAt = when;
    t.notes = QStringLiteral("<p>hi</p>");
    t.orderIndex = 2;
    // The null element and the empty element must stay distinct in the list, as std::nullopt and
    // "" in the golden list.
    t.pdfUrls = {QStringLiteral("a.pdf"), QString(), QStringLiteral("")}; // a null element, an empty one
    t.title = QStringLiteral("Algebra");
    t.topicId = QStringLiteral("t-1");
    t.videoUrl = QStringLiteral("v.mp4");
    golden::Object g(46);
    g.text("c-1").marker().flag(true).i64(kWhen).flag(false).text("<p>hi</p>").i64(2);
    g.list({"a.pdf", std::nullopt, ""}).text("Algebra").text("t-1").text("v.mp4");
    expectGolden(t, g, 46);

    // The same topic with an empty list and a duration: the marker slot becomes i64(45), and the
    // list slot holds an empty list.
    LocalTopic empty = t;
    empty.pdfUrls.clear();
    empty.durationMinutes = 45;
    golden::Object e(46);
    e.text("c-1").i64(45).flag(true).i64(kWhen).flag(false).text("<p>hi</p>").i64(2);
    e.list({}).text("Algebra").text("t-1").text("v.mp4");
    expectGolden(empty, e, 46);
}

TEST_F(CollectionLayout, LocalPost) {
    LocalPost p;
    p.caption = QStringLiteral("Hello 🌍");
    p.commentsCount = 3;
    p.isLikedByMe = true;
    // likesCount of -1 is stored as a plain signed integer.
    p.lastSyncedAt = when;
    p.likesCount = -1;
    p.postId = QStringLiteral("p-1");
    p.timestamp = later;
    p.userFullName = QStringLiteral("Amina");
    p.userId = QStringLiteral("u-1");
    golden::Object g(54);
    g.text("Hello \xF0\x9F\x8C\x8D").i64(3).none().flag(true).i64(kWhen).i64(-1).flag(false).text("p-1").i64(kLater);
    g.none().text("Amina").text("u-1");
    expectGolden(p, g, 54);
}

TEST_F(CollectionLayout, PendingOperation) {
    PendingOperation op;
    op.createdAt = when;
    op.entityId = QStringLiteral("u-1");
    op.entityType = QStringLiteral("profile");
    op.jsonData = QStringLiteral("{}");
    op.type = OperationType::update;
    golden::Object g(28);
    // i64(0) is the unset retryCount, and byte(1) is OperationType::update.
    g.i64(kWhen).text("u-1").text("profile").text("{}").i64(0).byte(1);
    expectGolden(op, g, 28);

    // The size estimate: S + (3 + 3*3) + (3 + 3*7) + (3 + 3*2); the object S + 6 + 10 + 5.
    auto collection = db->collection<PendingOperation>();
    EXPECT_EQ(_pendingOperationEstimateSize(op, collection.offsets()), 28u + 12 + 24 + 9);
    // Each dynamic text costs its length plus 3 in the object, e.g. "profile" takes 7 + 3 = 10.
    EXPECT_EQ(g.bytes().size(), 28 + 6 + 10 + 5);
}

TEST_F(CollectionLayout, DownloadedCourse) {
    DownloadedCourse c;
    c.courseId = QStringLiteral("c-1");
    c.courseVideoDownloaded = true;
    c.downloadedAt = when;
    c.downloadedSize = 1;
    // totalSize 4 and downloadedSize 1 give the f64 slot 1 / 4 = 0.25.
    c.totalSize = 4; // progress 0.25 is written from the getter
    c.imageUrl = QStringLiteral("i.png");
    c.localVideoPath = QStringLiteral("/v.mp4");
    c.title = QStringLiteral("Maths");
    golden::Object g(54);
    g.text("c-1").flag(true).f64(0.25).i64(kWhen).i64(1).list({}).text("i.png").flag(false).none().text("/v.mp4");
    g.text("Maths").i64(4);
    expectGolden(c, g, 54);
}

TEST_F(CollectionLayout, DownloadedVideoAndPdf) {
    DownloadedVideo v;
    v.courseId = QStringLiteral("c-1");
    v.downloadedAt = when;
    v.fileSize = 2048;
    v.isAvailable = true;
    v.localPath = QStringLiteral("/f.mp4");
    v.topicId = QStringLiteral("course_intro");
    v.videoUrl = QStringLiteral("https://x/v.mp4");
    golden::Object gv(31);
    gv.text("c-1").i64(kWhen).i64(2048).flag(true).text("/f.mp4").text("course_intro").text("https://x/v.mp4");
    expectGolden(v, gv, 31);

    DownloadedPdf p;
    p.courseId = QStringLiteral("c-1");
    p.downloadedAt = when;
    p.fileSize = 0;
    p.isAvailable = true;
    p.localPath = QStringLiteral("/f.pdf");
    p.pdfUrl = QStringLiteral("https://x/f.pdf");
    p.topicId = QStringLiteral("t-1");
    golden::Object gp(31);
    gp.text("c-1").i64(kWhen).i64(0).flag(true).text("/f.pdf").text("https://x/f.pdf").text("t-1");
    expectGolden(p, gp, 31);
}

TEST_F(CollectionLayout, LocalFrameworkAndLocalComment) {
    // Constructor arguments map to properties in the order of the golden slots below, with
    // std::nullopt giving the none() slot.
    LocalFramework f(QStringLiteral("f-1"), QStringLiteral("Competency"), QStringLiteral("CBC"), QString(), QStringLiteral("https://w"),
                     std::nullopt, false, 7, when);
    golden::Object g(37);
    g.text("CBC").i64(7).text("").text("f-1").flag(false).i64(kWhen).none().text("Competency").text("https://w");
    expectGolden(f, g, 37);

    LocalComment c;
    c.commentId = QStringLiteral("cm-1");
    // The smallest layout: the 2-byte header plus one 3-byte text slot gives 5.
    golden::Object gc(5);
    gc.text("cm-1");
    expectGolden(c, gc, 5);
}

// Each deserializer is given the same header-only object with its own collection's offsets, so
// every slot lies outside the object.
TEST_F(CollectionLayout, MissingPropertiesReadAsTheirDefaults) {
    // An object with only a header was written before any property existed:
    // every property reads as its "missing" value.
    const QByteArray headerOnly = QByteArray::fromHex("0200");
    const objectdb::ObjectReader reader(headerOnly);

    const auto course = _localCourseDeserialize(1, reader, db->collection<LocalCourse>().offsets());
    // Required date-times default to the epoch, and optional ones to std::nullopt.
    EXPECT_EQ(course.createdAt, DateTime()); // the epoch, not the current time
    EXPECT_EQ(course.description, QString());
    EXPECT_EQ(course.courseId, std::nullopt);
    EXPECT_EQ(course.lastSyncedAt, std::nullopt);
    EXPECT_EQ(course.topicsCount, 0);

    const auto topic = _localTopicDeserialize(1, reader, db->collection<LocalTopic>().offsets());
    EXPECT_TRUE(topic.pdfUrls.isEmpty());
    EXPECT_EQ(topic.durationMinutes, std::nullopt);
    EXPECT_EQ(topic.orderIndex, 0);

    const auto op = _pendingOperationDeserialize(1, reader, db->collection<PendingOperation>().offsets());
    EXPECT_EQ(op.type, OperationType::create);
    EXPECT_EQ(op.retryCount, 0);

    // before is taken just ahead of the read, so a lastSyncedAt filled with the current time is at
    // least before.
    const DateTime before = DateTime::now();
    const auto framework = _localFrameworkDeserialize(1, reader, db->collection<LocalFramework>().offsets());
    EXPECT_TRUE(framework.isActive);
    EXPECT_GE(framework.lastSyncedAt, before); // the current time
    EXPECT_EQ(framework.courseCount, 0);

    // The required integers of the download records keep the no-value marker.
    const auto video = _downloadedVideoDeserialize(1, reader, db->collection<DownloadedVideo>().offsets());
    EXPECT_EQ(video.fileSize, objectdb::kNoValue);
    EXPECT_FALSE(video.isAvailable);
    const auto download = _downloadedCourseDeserialize(1, reader, db->collection<DownloadedCourse>().offsets());
    EXPECT_EQ(download.totalSize, objectdb::kNoValue);
    EXPECT_EQ(download.downloadedSize, objectdb::kNoValue);
    // With both sizes holding the no-value marker, downloadProgress still gives 0.0.
    EXPECT_EQ(download.downloadProgress(), 0.0);
    EXPECT_TRUE(download.downloadedTopicIds.isEmpty());

    const auto comment = _localCommentDeserialize(1, reader, db->collection<LocalComment>().offsets());
    EXPECT_EQ(comment.commentId, QString());
}

// The custom offset lists put the new property's slot at the old static size, so the reader finds
// it outside the older object and uses its default.
TEST_F(CollectionLayout, AnOlderObjectWithoutAPropertyReadsItsDefaultAndTheRestNormally) {
    // A LocalFramework object written before isActive existed: its static
    // part ends at 36 and the engine gave isActive the slot at 36.
    golden::Object old(36);
    old.text("CBC").i64(7).text("d").text("f-1").i64(kWhen).none().text("Name").none();
    // Reading by slot size: text("CBC") at 2, i64(7) at 5, text("d") at 13, text("f-1") at 16,
    // i64(kWhen) at 19, none at 27, text("Name") at 30 and none at 33 end the object at 36.
    // isActive's slot is 36, and the final 37 is the current static size.
    const OffsetList offsets{2, 5, 13, 16, 36, 19, 27, 30, 33, 37};
    const objectdb::ObjectReader reader(old.bytes());
    const auto framework = _localFrameworkDeserialize(3, reader, offsets);
    EXPECT_TRUE(framework.isActive);
    EXPECT_EQ(framework.frameworkId, QStringLiteral("f-1"));
    EXPECT_EQ(framework.name, QStringLiteral("Name"));
    EXPECT_EQ(framework.lastSyncedAt, when);
    EXPECT_EQ(framework.courseCount, 7);
    // Reading one property at offset 36 also gives isActive's default, true.
    EXPECT_EQ(std::get<bool>(_localFrameworkDeserializeProp(reader, LocalFrameworkProp::isActive, 36)), true);

    // A LocalPost object written before isLikedByMe existed.
    golden::Object post(53);
    post.text("cap").i64(1).none().i64(kWhen).i64(2).flag(false).text("p-1").i64(kLater).none().none().text("u-1");
    // Post slots take 2+3+8+3+8+8+1+3+8+3+3+3 = 53 bytes, so isLikedByMe at 53 lies just outside
    // the old object.
    const OffsetList postOffsets{2, 5, 13, 53, 16, 24, 32, 33, 36, 44, 47, 50, 54};
    const auto p = _localPostDeserialize(1, objectdb::ObjectReader(post.bytes()), postOffsets);
    EXPECT_FALSE(p.isLikedByMe);
    EXPECT_EQ(p.caption, QStringLiteral("cap"));
    EXPECT_EQ(p.postId, QStringLiteral("p-1"));
    EXPECT_EQ(p.timestamp, later);
    EXPECT_EQ(p.userId, QStringLiteral("u-1"));
}

TEST_F(CollectionLayout, UnusualStoredBytesReadAsDefaults) {
    // Flags: only 2 reads true; other bytes read as the default.
    const OffsetList videoOffsets = db->collection<DownloadedVideo>().offsets();
    const OffsetList frameworkOffsets = db->collection<LocalFramework>().offsets();
    const OffsetList opOffsets = db->collection<PendingOperation>().offsets();
    // isActive defaults to true, so bytes 0 and 3 read true and 1 reads false; isAvailable
    // defaults to false, so none of the three reads true.
    for (const quint8 flagByte : {0, 1, 3}) {
        SCOPED_TRACE(int(flagByte));
        golden::Object v(31);
        v.none().i64(0).marker().byte(flagByte).none().none().none();
        EXPECT_FALSE(_downloadedVideoDeserialize(1, objectdb::ObjectReader(v.bytes()), videoOffsets).isAvailable);
        golden::Object f(37);
        f.none().i64(0).none().none().byte(flagByte).i64(0).none().none().none();
        EXPECT_EQ(_localFrameworkDeserialize(1, objectdb::ObjectReader(f.bytes()), frameworkOffsets).isActive, flagByte == 0 || flagByte == 3);
    }
    // An enumeration byte that names no value reads as create.
    for (const quint8 typeByte : {4, 5, 7, 255}) {
        golden::Object o(28);
        o.i64(0).none().none().none().i64(0).byte(typeByte);
        EXPECT_EQ(_pendingOperationDeserialize(1, objectdb::ObjectReader(o.bytes()), opOffsets).type,
                  typeByte == 4 ? OperationType::unlike : OperationType::create);
    }
    // A required integer holding the no-value marker reads as 0; a download's
    // fileSize keeps the marker.
    golden::Object o(28);
    o.i64(0).none().none().none().marker().byte(0);
    EXPECT_EQ(_pendingOperationDeserialize(1, objectdb::ObjectReader(o.bytes()), opOffsets).retryCount, 0);
    golden::Object v(31);
    v.none().i64(0).marker().flag(true).none().none().none();
    EXPECT_EQ(_downloadedVideoDeserialize(1, objectdb::ObjectReader(v.bytes()), videoOffsets).fileSize, objectdb::kNoValue);
    // A list slot of 0 reads as the empty list.
    golden::Object t(46);
    t.none().marker().flag(false).marker().flag(false).none().i64(0).none().none().none().none();
    EXPECT_TRUE(_localTopicDeserialize(1, objectdb::ObjectReader(t.bytes()), db->collection<LocalTopic>().offsets()).pdfUrls.isEmpty());
}

// Properties are addressed by their numbers in name order: 0 code, 1 courseCount, 2 description, 5
// lastSyncedAt and 6 the property between it and name.
TEST_F(CollectionLayout, ReadOneProperty) {
    const OffsetList offsets = db->collection<LocalFramework>().offsets();
    golden::Object f(37);
    f.text("CBC").i64(7).none().none().flag(true).marker().none().none().none();
    const objectdb::ObjectReader reader(f.bytes());
    // lastSyncedAt without a value: no value here, the current time in a record.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(_localFrameworkDeserializeProp(reader, 5, offsets[5])));
    EXPECT_EQ(std::get<QString>(_localFrameworkDeserializeProp(reader, 0, offsets[0])), QStringLiteral("CBC"));
    EXPECT_EQ(std::get<qint64>(_localFrameworkDeserializeProp(reader, 1, offsets[1])), 7);
    EXPECT_EQ(std::get<QString>(_localFrameworkDeserializeProp(reader, 2, offsets[2])), QString()); // required: default
    // Property 6 is optional: its none() slot gives monostate, whereas the required description
    // gives an empty string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(_localFrameworkDeserializeProp(reader, 6, offsets[6])));
    try {
        // Id 9 is one past LocalFramework's last property, so the read throws objectdb::Error with
        // this message.
        _localFrameworkDeserializeProp(reader, 9, 0);
        FAIL();
    } catch (const objectdb::Error& e) {
        EXPECT_STREQ(e.what(), "Unknown property with id 9");
    }
    // DownloadedCourse has 12 slots, ids 0..11, so 12 is one past the end; -1 is refused by
    // LocalComment too.
    EXPECT_THROW(_downloadedCourseDeserializeProp(reader, 12, 0), objectdb::Error);
    EXPECT_THROW(_localCommentDeserializeProp(reader, -1, 0), objectdb::Error);

    // downloadProgress: the stored float is read only by read-one-property;
    // a record recomputes it. NaN when the object has no such slot.
    const OffsetList dc = db->collection<DownloadedCourse>().offsets();
    const QByteArray headerOnly = QByteArray::fromHex("0200");
    golden::Object c(54);
    c.text("c").flag(false).f64(0.75).i64(0).i64(0).list({}).text("").flag(false).none().none().text("").i64(0);
    const objectdb::ObjectReader cr(c.bytes());
    // The stored 0.75 comes back only from the single-property read; a full record recomputes the
    // progress from its zero sizes and gets 0.0.
    EXPECT_EQ(std::get<double>(_downloadedCourseDeserializeProp(cr, 2, dc[2])), 0.75);
    EXPECT_EQ(_downloadedCourseDeserialize(1, cr, dc).downloadProgress(), 0.0);
    EXPECT_TRUE(std::isnan(std::get<double>(_downloadedCourseDeserializeProp(objectdb::ObjectReader(headerOnly), 2, dc[2]))));
    // Property 5 of PendingOperation (type, at offset 27) outside a header-only object reads as
    // integer 0, which is create.
    EXPECT_EQ(std::get<qint64>(_pendingOperationDeserializeProp(objectdb::ObjectReader(headerOnly), 5, 27)), 0);
}

TEST(CollectionDateTimes, KeepMicrosecondsAndTheInstant) {
    // 12:00 at UTC+3 is stored as the microseconds of 09:00 UTC.
    const QDateTime noonPlus3(QDate(2024, 5, 1), QTime(12, 0), Qt::OffsetFromUTC, 3 * 3600);
    PendingOperation op;
    op.createdAt = DateTime::fromQDateTime(noonPlus3);
    // Offsets by hand: createdAt takes 8 bytes at 2, the three texts 3 bytes each at 10, 13 and
    // 16, retryCount 8 bytes at 19 and the type byte at 27, ending at 28.
    const OffsetList offsets{2, 10, 13, 16, 19, 27, 28};
    const QByteArray bytes = serialize(op, offsets, opsOf<PendingOperation>(pendingOperationSchema()));
    const qint64 nineUtc = QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    // readLong(2) reads the createdAt slot raw; 12:00 at +3 is 09:00 UTC, and the milliseconds ×
    // 1000 give the stored microseconds.
    EXPECT_EQ(objectdb::ObjectReader(bytes).readLong(2), nineUtc);

    // Read back, it is the same instant, shown in the device's local zone.
    const QByteArray savedTz = qgetenv("TZ");
    for (const auto& [zone, hour] : {std::pair{"UTC-3", 12}, std::pair{"UTC-1", 10}}) { // POSIX signs: UTC+3, UTC+1
        qputenv("TZ", zone);
        // tzset makes the C library pick up the new TZ before the read converts to local time.
        tzset();
        const QDateTime local = _pendingOperationDeserialize(1, objectdb::ObjectReader(bytes), offsets).createdAt.toLocalTime();
        EXPECT_EQ(local.time().hour(), hour) << zone;
        // Equal QDateTimes compare the instant, so the value read matches noonPlus3 whatever zone
        // it is shown in.
        EXPECT_EQ(local, noonPlus3);
    }
    // Restores the caller's TZ, unsetting it when it was not set, so later tests see the original
    // zone.
    if (savedTz.isNull()) qunsetenv("TZ");
    else qputenv("TZ", savedTz);
    tzset();

    // A value read and written back gives the very same bytes (microseconds kept).
    golden::Object g(28);
    // A time before the epoch that is not a whole number of milliseconds (-1.234567 s); writing it
    // back must give the same 28 bytes.
    g.i64(-1'234'567).none().text("").text("").i64(0).byte(0);
    const auto read = _pendingOperationDeserialize(1, objectdb::ObjectReader(g.bytes()), offsets);
    EXPECT_EQ(read.createdAt.usecsSinceEpoch(), -1'234'567);
    EXPECT_EQ(serialize(read, offsets, opsOf<PendingOperation>(pendingOperationSchema())), g.bytes());
}
