#pragma once
// The backend writes of the course authoring screens, and the backend-only
// reads the edit screen writes from. Each raises on failure with the
// backend's or its own error; the screens put their prefixes in front.

#include "features/edtech_hub/authoring/topic_data.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace supa {
class SupabaseClient;
}

namespace authoring {

// The stored course row and its topics rows in order_index order, read from
// the backend only (never from the device's cache).
struct StoredCourse {
    QJsonObject course;
    QList<QJsonObject> topics;
};

class CourseWrites {
public:
    // Bound to the process-wide backend client.
    CourseWrites();
    explicit CourseWrites(supa::SupabaseClient* client) : m_client(client) {}

    // The signed-in user's id; raises "User not logged in." without one.
    QString signedInUserId() const;

    // Creates the course row (`course` holds its id) and its topics in one
    // transaction; the created row. Repeated with the same id by the same
    // creator, returns the course already made.
    QCoro::Task<QJsonObject> createCourseWithTopics(QJsonObject course, QList<TopicData> topics);

    // Offline or on any failure raises; nothing is read from the cache.
    QCoro::Task<StoredCourse> readStoredCourse(QString courseId);

    // Updates title, description, image_url and video_url of the signed-in
    // user's course; raises when no row was updated.
    QCoro::Task<void> updateCourse(QString courseId, QJsonObject values);
    // Makes the course's topics match `topics` (objects with title, notes,
    // video_url, pdf_urls, duration_minutes and, for kept topics, id).
    QCoro::Task<void> syncCourseTopics(QString courseId, QList<QJsonObject> topics);
    // Deletes the signed-in user's course; its topics, quizzes and progress
    // go with it. Raises when no row was deleted.
    QCoro::Task<void> deleteCourse(QString courseId);

    // Stores a PDF in course_pdfs under a new "<uuid>.pdf" (at most
    // kMaxPdfBytes); its public URL.
    static constexpr qint64 kMaxPdfBytes = 10 * 1024 * 1024;
    QCoro::Task<QString> uploadPdf(QString path);

private:
    supa::SupabaseClient* m_client;
};

} // namespace authoring
