/*
 * Reads one searchable_content row into a SearchResult with the base::json helpers. id,
 * content_type, title, category and navigation_url are required, a missing description becomes
 * empty text, and tags stay nullopt when absent.
 */
#include "core/widgets/projects/search_result.h"

#include "platform/base/json_fields.h"

SearchResult SearchResult::fromJson(const QJsonObject& row) {
    using namespace base::json;
    SearchResult r;
    r.id = requireText(row, QStringLiteral("id"));
    r.contentType = requireText(row, QStringLiteral("content_type"));
    r.title = requireText(row, QStringLiteral("title"));
    r.description = optionalText(row, QStringLiteral("description")).value_or(QString());
    r.category = requireText(row, QStringLiteral("category"));
    r.tags = optionalTextList(row, QStringLiteral("tags"));
    r.navigationUrl = requireText(row, QStringLiteral("navigation_url"));
    return r;
}
