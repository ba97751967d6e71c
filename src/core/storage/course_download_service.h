#pragma once
// Downloads one course's media for offline use (image, introduction video,
// every topic's video and PDFs) through the local store's media methods, and
// keeps the progress of each course it is downloading. An observable object:
// `changed()` follows every change of the downloading set or the progress.
// Each course card owns its own instance.

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class IsarService;

class CourseDownloadService : public QObject {
    Q_OBJECT
public:
    explicit CourseDownloadService(QObject* parent = nullptr);

    bool isDownloading(const QString& courseId) const { return downloadingCourses.contains(courseId); }
    // The course's progress (0 to 1) while a run has one, else none.
    std::optional<double> progressOf(const QString& courseId) const;
    const QHash<QString, double>& progress() const { return progressByCourse; }
    const QSet<QString>& downloading() const { return downloadingCourses; }

    // Topic items: one JSON object per topic with "id", "title", "video_url"
    // and "pdf_urls" (the backend's topics columns). True when every item was
    // saved and the course is marked available offline; false when the
    // course was already downloading here, when an item failed (a partial
    // download: the course is not marked available) or when an error
    // stopped the run.
    QCoro::Task<bool> downloadCourse(QString courseId, QString courseTitle, QString courseImageUrl, QJsonArray topics,
                                     std::optional<QString> courseVideoUrl);

    // Deletes the course's saved files and records; errors reach the caller.
    QCoro::Task<void> deleteCourseDownload(QString courseId);

signals:
    void changed();

private:
    // The single local-store service (looked up at each use, so a test that
    // reopens the store never leaves a stale reference here).
    static IsarService& isarService();
    QHash<QString, double> progressByCourse;
    QSet<QString> downloadingCourses;
};
