/*
 * Builds a SearchResult from one row with the jsonread helpers. id, content_type, title, category
 * and navigation_url use requiredText, a missing description becomes empty text, and tags stay
 * unset when absent.
 */
#include "core/widgets/search_result.h"

#include "core/widgets/json_read.h"

SearchResult SearchResult::fromJson(const QJsonObject& row) {
    using namespace jsonread;
    SearchResult r;
    r.id = requiredText(row, QStringLiteral("id"));
    r.contentType = requiredText(row, QStringLiteral("content_type"));
    r.title = requiredText(row, QStringLiteral("title"));
    r.description = optionalText(row, QStringLiteral("description")).value_or(QString());
    r.category = requiredText(row, QStringLiteral("category"));
    r.tags = optionalTextList(row, QStringLiteral("tags"));
    r.navigationUrl = requiredText(row, QStringLiteral("navigation_url"));
    return r;
}
