#pragma once
// The records through which the course screens see the catalogue: courses,
// their topics (lessons), curriculum frameworks with their card figures, and
// the signed-in user's progress through a course. Each is built from one
// backend row by fromJson, which fills defaults, resolves stored object names
// to public URLs (course_links.h) and checks every key it reads: a value of
// another JSON type raises base::AppException naming the key.

#include "platform/ui/colors.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct CourseModel {
    QString id;
    QString title;
    QString description;
    QString imageUrl;                  // never empty: a public URL, a web address or the placeholder
    std::optional<QString> videoUrl;
    qint64 topicsCount = 0;
    QDateTime createdAt;
    std::optional<QString> createdBy;
    std::optional<QString> frameworkId;
    std::optional<QString> frameworkName;
    std::optional<QString> frameworkCode;
    std::optional<QString> customAgeCategory;
    std::optional<QString> customComplexityLevel;
    std::optional<QString> wroAgeCategory;
    std::optional<QString> fllDivision;

    static CourseModel fromJson(const QJsonObject& row);

    // The category label: both custom-curriculum names joined by " - ", else
    // the WRO age category, the FLL division, the framework name, else
    // "Uncategorized" (an empty name counts as present).
    QString categoryDisplay() const;

    bool operator==(const CourseModel&) const = default;
};

struct TopicModel {
    QString id;
    QString title;
    std::optional<QString> videoUrl;   // as stored: a bare object name stays bare
    QString notes;                     // lesson HTML
    QStringList pdfUrls;
    bool isCompleted = false;
    qint64 orderIndex = 0;
    QString courseId;
    std::optional<std::chrono::minutes> duration;
    std::optional<QString> createdBy;

    static TopicModel fromJson(const QJsonObject& row);

    // The address to play or download the video by (resolveTopicVideoUrl);
    // none without a video.
    std::optional<QString> playableVideoUrl() const;

    bool operator==(const TopicModel&) const = default;
};

struct FrameworkModel {
    QString id;
    QString name;
    QString code;                      // "CUSTOM", "WRO", "FLL" in use
    QString description;
    std::optional<QString> websiteUrl;
    std::optional<QString> logoUrl;
    bool isActive = true;

    static FrameworkModel fromJson(const QJsonObject& row);

    bool operator==(const FrameworkModel&) const = default;
};

// What one framework card shows; no JSON form.
struct FrameworkStats {
    QString id;
    QString name;
    QString code;
    qint64 courseCount = 0;
    QString description;
    ui::Swatch color;                  // by code: CUSTOM blue, WRO orange, FLL green, else grey
    QString icon;                      // Material icon name by code

    FrameworkStats() = default;
    FrameworkStats(QString id, QString name, QString code, qint64 courseCount, QString description);

    static ui::Swatch colorFor(const QString& code);
    static QString iconFor(const QString& code);
};

struct CourseProgress {
    qint64 completedTopics = 0;
    // completed / total * 100, neither rounded nor clamped; 0 when total < 1.
    double progressPercentage = 0.0;

    static CourseProgress fromJson(const QJsonObject& row);
};
