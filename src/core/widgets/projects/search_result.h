#pragma once
// One hit of the global search: a row of `searchable_content`.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct SearchResult {
    QString id;
    QString contentType;   // "project", "donor", "report" or any other text
    QString title;
    QString description;   // empty when the row has none
    QString category;
    std::optional<QStringList> tags;
    QString navigationUrl;

    // Throws base::AppException when a required column is missing, null or
    // not a text, or `tags` is not a list of texts.
    static SearchResult fromJson(const QJsonObject& row);
};
