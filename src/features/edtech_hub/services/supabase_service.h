#pragma once
// The ed-tech data access: the one place where the course screens read and
// write the backend's course data. The catalogue readers (framework
// statistics, courses, topics) work offline-first: offline they read the
// local store, online they read the backend and refresh the store, and after
// a backend or conversion failure they fall back to the store. Everything
// else goes to the backend only.
//
// Not a single instance: each screen makes its own over the process-wide
// backend client; an object holds nothing but that client. Errors follow the
// application's rule: readers print "Error ..." and return their empty value,
// writers print and raise base::failure ("Failed to <action>: <error>").
// (Unrelated to the jobs module's data access of the same name.)

#include "features/edtech_hub/models/course_model.h"
#include "features/edtech_hub/models/curriculum_categories.h"
#include "features/edtech_hub/models/quiz_model.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QWidget;

namespace supa {
class SupabaseClient;
}

namespace edtech {

class SupabaseService {
public:
    // Bound to the process-wide backend client.
    SupabaseService();
    explicit SupabaseService(supa::SupabaseClient* client) : client(client) {}

    supa::SupabaseClient* client;

    // Size limits of the uploads (inclusive).
    static constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;
    static constexpr qint64 kMaxVideoBytes = 100 * 1024 * 1024;

    // ---- offline-first catalogue readers: never fail ----
    // In framework-code order; a framework's count is its courses in the
    // cache, or the backend's row count when the cache holds none of them.
    QCoro::Task<QList<FrameworkStats>> getFrameworkStats();
    // Newest first; with a framework, only its courses.
    QCoro::Task<QList<CourseModel>> getCourses(std::optional<QString> frameworkId = std::nullopt);
    // In order_index order.
    QCoro::Task<QList<TopicModel>> getTopicsForCourse(QString courseId);

    // ---- backend only ----
    // Active frameworks by code; raises "Failed to fetch frameworks: ...".
    QCoro::Task<QList<FrameworkModel>> getFrameworks();
    // The signed-in user's progress; none when nobody is signed in, there is
    // no row, or on any error.
    QCoro::Task<std::optional<CourseProgress>> getCourseProgress(QString courseId);
    // The signed-in user's completed topics of a course (from their own
    // progress rows); empty when nobody is signed in or on any error.
    QCoro::Task<QSet<QString>> getCompletedTopicIds(QString courseId);
    // Upserts the user's row of user_topic_progress (merged on its key);
    // raises "Failed to mark topic as complete: ...".
    QCoro::Task<void> markTopicComplete(QString topicId, QString courseId);
    // The role in the user's metadata, lower-cased; none on any failure.
    // Shown, never trusted: any user can change their metadata.
    QCoro::Task<std::optional<QString>> getUserRole();
    // Whether the backend lets the signed-in account create courses: the
    // role recorded in public.users is "management" or "employer" (the rule
    // of the courses' insert policy). False when signed out or on failure.
    QCoro::Task<bool> canCreateCourses();
    // Picks an image (scaled to at most 800x600, JPEG quality 85) and stores
    // it in course_images as "<uuid>.jpg"; its public URL, or none when
    // nothing was picked. Raises "Failed to upload image: ...".
    QCoro::Task<std::optional<QString>> uploadCourseImage(QWidget* parent = nullptr);
    // The upload step of uploadCourseImage for a picture already picked and
    // scaled (the same checks, name and messages).
    QCoro::Task<QString> uploadImageFile(QString picked);
    // Picks a video and stores it in course_videos as "<uuid>.mp4"; the bare
    // object name, or none. Raises "Failed to upload video: ...".
    QCoro::Task<std::optional<QString>> uploadCourseVideo(QWidget* parent = nullptr);
    // One insert of rows built from maps with title, notes, video_url,
    // pdf_urls and duration_minutes, in list order; raises "Failed to add topics: ...".
    QCoro::Task<void> addTopicsToCourse(QString courseId, QList<QJsonObject> topics);

    // Curriculum categories by display_order; each raises
    // "Failed to fetch <subject>: ...".
    QCoro::Task<QList<FllDivision>> getFllDivisions();
    QCoro::Task<QList<WroCompetitionCategory>> getWroCompetitionCategories();
    QCoro::Task<QList<WroAgeCategory>> getWroAgeCategories();
    QCoro::Task<QList<CustomComplexityLevel>> getCustomComplexityLevels();
    QCoro::Task<QList<CustomAgeCategory>> getCustomAgeCategories();

    // The quizzes of a topic in the backend's order; empty when there is none
    // or on any error (one unreadable quiz hides them all).
    QCoro::Task<QList<QuizModel>> getQuizForTopic(QString topicId);
    // The topic's quiz as the editor starts from it (ids and explanations
    // kept); empty when the topic has none. Raises "Failed to load quiz: ..."
    // rather than hand the editor an empty list for a quiz it could not read,
    // which a save would then overwrite.
    QCoro::Task<QList<QuizQuestion>> getQuizQuestionsForTopic(QString topicId);
    // Writes the topic's one quiz row (merged on topic_id), its questions in
    // the given order and created_at the local time now. Only the creator of
    // the topic's course may; raises "Failed to save quiz: ...".
    QCoro::Task<void> saveQuiz(QString topicId, QList<QuizQuestion> questions);
};

} // namespace edtech
