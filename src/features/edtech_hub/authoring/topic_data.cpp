/*
 * Implements the topic value used by the authoring screens. A new topic draws a fresh UUID, while
 * copyWith and fromRow carry an existing id forward. fromRow reads a backend topics row, and
 * toJson produces the row fields written back, with nulls included.
 */
#include "features/edtech_hub/authoring/topic_data.h"

#include <QJsonArray>
#include <QUuid>

namespace {
// The UUID is written without braces.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
} // namespace

TopicData::TopicData() : id(newId()) {}

TopicData::TopicData(QString title, QString notes, std::optional<QString> videoUrl, QStringList pdfUrls,
                     std::optional<qint64> durationMinutes)
    : id(newId()), title(std::move(title)), notes(std::move(notes)), videoUrl(std::move(videoUrl)),
      pdfUrls(std::move(pdfUrls)), durationMinutes(durationMinutes) {}

TopicData TopicData::copyWith(QString title, QString notes, std::optional<QString> videoUrl, QStringList pdfUrls,
                              std::optional<qint64> durationMinutes) const {
    // The constructor draws a new UUID, which is then replaced by this topic's id, so the copy
    // keys the same card.
    TopicData copy(std::move(title), std::move(notes), std::move(videoUrl), std::move(pdfUrls), durationMinutes);
    copy.id = id;
    return copy;
}

TopicData TopicData::fromRow(const QJsonObject& row) {
    TopicData topic;
    // The UUID from the default constructor is replaced. A row without an id gives an empty
    // string.
    topic.id = row.value(QStringLiteral("id")).toString();
    topic.title = row.value(QStringLiteral("title")).toString();
    topic.notes = row.value(QStringLiteral("notes")).toString();
    const QJsonValue video = row.value(QStringLiteral("video_url"));
    // A null or absent video leaves videoUrl empty.
    if (video.isString()) topic.videoUrl = video.toString();
    for (const QJsonValue& url : row.value(QStringLiteral("pdf_urls")).toArray()) topic.pdfUrls.append(url.toString());
    const QJsonValue duration = row.value(QStringLiteral("duration_minutes"));
    // Only a numeric duration is kept, truncated toward zero: 12.9 becomes 12.
    if (duration.isDouble()) topic.durationMinutes = qint64(duration.toDouble());
    return topic;
}

QJsonObject TopicData::toJson() const {
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("video_url"), videoUrl ? QJsonValue(*videoUrl) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("pdf_urls"), QJsonArray::fromStringList(pdfUrls)},
        {QStringLiteral("duration_minutes"),
         durationMinutes ? QJsonValue(*durationMinutes) : QJsonValue(QJsonValue::Null)},
    };
}
