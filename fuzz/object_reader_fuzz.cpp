// libFuzzer target: random bytes as a stored object. Every collection reads
// them with its generated operations and the reader is asked for every kind
// of slot at every offset. Reading may fail with objectdb::Error; anything
// else (a crash, an out-of-bounds read under AddressSanitizer) is a bug.

#include "core/storage/collections.h"
#include "platform/objectdb/error.h"
#include "platform/objectdb/object_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Layout {
    objectdb::CollectionSchema schema;
    objectdb::OffsetList offsets;
};

std::vector<Layout> layouts() {
    std::vector<Layout> result;
    for (auto& schema : storage::allCollectionSchemas()) {
        objectdb::OffsetList offsets;
        int next = 2;
        for (const auto& property : schema.properties) {
            offsets.push_back(next);
            next += objectdb::slotWidth(property.type);
        }
        offsets.push_back(next);
        result.push_back({schema, offsets});
    }
    return result;
}

template <class T>
void readRecord(const Layout& layout, const objectdb::ObjectReader& reader) {
    if (auto ops = layout.schema.operationsFor<T>()) (void)ops->deserialize(1, reader, layout.offsets);
}

void readAll(const Layout& layout, const objectdb::ObjectReader& reader) {
    using namespace storage;
    readRecord<LocalProfile>(layout, reader);
    readRecord<LocalCourse>(layout, reader);
    readRecord<LocalTopic>(layout, reader);
    readRecord<LocalPost>(layout, reader);
    readRecord<PendingOperation>(layout, reader);
    readRecord<DownloadedCourse>(layout, reader);
    readRecord<DownloadedVideo>(layout, reader);
    readRecord<DownloadedPdf>(layout, reader);
    readRecord<LocalFramework>(layout, reader);
    readRecord<LocalComment>(layout, reader);
}

template <class F>
void tolerant(F&& read) {
    try {
        read();
    } catch (const objectdb::Error&) {
        // a malformed object is reported, which is what we want
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<Layout> all = layouts();
    // Copy into a buffer of exactly `size` bytes so that ASan sees any overread.
    std::vector<std::uint8_t> bytes(data, data + size);
    const std::uint8_t* object = bytes.empty() ? nullptr : bytes.data();
    tolerant([&] {
        const objectdb::ObjectReader reader(object, size);
        for (const Layout& layout : all) {
            tolerant([&] { readAll(layout, reader); });
            for (std::size_t p = 0; p < layout.schema.properties.size(); ++p)
                tolerant([&] { (void)layout.schema.deserializeProp(reader, int(p), layout.offsets[p]); });
        }
        const int end = std::min(reader.staticSize() + 9, 600);
        for (int offset = 0; offset < end; ++offset) {
            tolerant([&] { (void)reader.readBool(offset); });
            tolerant([&] { (void)reader.readByte(offset); });
            tolerant([&] { (void)reader.readLong(offset); });
            tolerant([&] { (void)reader.readDouble(offset); });
            tolerant([&] { (void)reader.readString(offset); });
            tolerant([&] { (void)reader.readStringList(offset); });
            tolerant([&] { (void)reader.textEquals(offset, "abc"); });
        }
    });
    return 0;
}
