#pragma once
// A cached curriculum framework with its course count.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct LocalFramework {
    LocalFramework() = default;
    // Every field but id; without lastSyncedAt the current time is used.
    LocalFramework(QString frameworkId, QString name, QString code, QString description,
                   std::optional<QString> websiteUrl, std::optional<QString> logoUrl, bool isActive,
                   qint64 courseCount, std::optional<objectdb::DateTime> lastSyncedAt = std::nullopt);

    objectdb::Id id = objectdb::kAutoIncrement;
    QString frameworkId;
    QString name;
    QString code;
    QString description;
    std::optional<QString> websiteUrl;
    std::optional<QString> logoUrl;
    bool isActive = true;
    qint64 courseCount = 0;
    objectdb::DateTime lastSyncedAt = objectdb::DateTime::now();

    bool operator==(const LocalFramework&) const = default;
};

// Property indexes of LocalFramework.
namespace LocalFrameworkProp {
enum Index : int {
    code = 0,
    courseCount = 1,
    description = 2,
    frameworkId = 3,
    isActive = 4,
    lastSyncedAt = 5,
    logoUrl = 6,
    name = 7,
    websiteUrl = 8,
};
}

std::size_t _localFrameworkEstimateSize(const LocalFramework& object, const objectdb::OffsetList& offsets);
void _localFrameworkSerialize(const LocalFramework& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
LocalFramework _localFrameworkDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _localFrameworkDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _localFrameworkGetId(const LocalFramework& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _localFrameworkGetLinks(const LocalFramework& object) { return objectdb::noLinks(object); }
inline void _localFrameworkAttach(objectdb::Id id, LocalFramework& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& localFrameworkSchema();

} // namespace storage
