#pragma once
// One topic (lesson) of a course as the authoring screens edit it. A plain
// value: the screens keep a list of them and write it when the course is
// created or updated.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct TopicData {
    // Keys the topic's card on screen. A new record draws a fresh UUID; a
    // record loaded from the backend carries the row's id.
    QString id;
    QString title;
    QString notes;                          // the lesson as HTML
    std::optional<QString> videoUrl;        // an uploaded object name or a typed address
    QStringList pdfUrls;
    std::optional<qint64> durationMinutes;

    TopicData();
    TopicData(QString title, QString notes, std::optional<QString> videoUrl, QStringList pdfUrls,
              std::optional<qint64> durationMinutes);

    // The same topic (same id) holding exactly the given values: an absent
    // video or duration clears the topic's one.
    TopicData copyWith(QString title, QString notes, std::optional<QString> videoUrl, QStringList pdfUrls,
                       std::optional<qint64> durationMinutes) const;

    // A topics row as the backend stores it (notes, video and PDFs as stored).
    static TopicData fromRow(const QJsonObject& row);
    // title, notes, video_url, pdf_urls, duration_minutes (nulls included).
    QJsonObject toJson() const;

    bool operator==(const TopicData&) const = default;
};
