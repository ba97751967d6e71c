/*
 * Sends the authoring writes to the Supabase backend through the shared client, and checks for a
 * signed-in user before each one except the read and the PDF upload. Creating a course with its
 * topics and replacing a course's topics each go through a single RPC call. Updates and deletes
 * filter on both the id and created_by and select the id back, so an empty result means no row was
 * touched and raises an AppException. Reads fetch the course and then its topics in order, and PDF
 * uploads return a public URL.
 */
#include "features/edtech_hub/authoring/course_writes.h"

#include "core/storage/connectivity_service.h"
#include "features/edtech_hub/models/course_links.h"
#include "platform/base/app_exception.h"
#include "platform/supabase/supabase_client.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

namespace authoring {

CourseWrites::CourseWrites() : m_client(&supa::SupabaseClient::instance()) {}

QString CourseWrites::signedInUserId() const {
    // Throws AppException when no user is signed in; createCourseWithTopics and syncCourseTopics
    // call this only for that check and discard the id.
    const auto user = m_client->auth().currentUser();
    if (!user) throw base::AppException(QStringLiteral("User not logged in."));
    return user->id;
}

QCoro::Task<QJsonObject> CourseWrites::createCourseWithTopics(QJsonObject course, QList<TopicData> topics) {
    // The client pointer is copied into the coroutine frame, so code after a co_await does not
    // reach it through `this`.
    supa::SupabaseClient* client = m_client;
    signedInUserId();
    QJsonArray rows;
    // Topics are serialised in list order, so the array mirrors the order the caller gives.
    for (const TopicData& topic : topics) rows.append(topic.toJson());
    QJsonObject args;
    args.insert(QStringLiteral("course"), course);
    args.insert(QStringLiteral("topics"), rows);
    co_return co_await client->rpc(QStringLiteral("create_course_with_topics"), args).single();
}

QCoro::Task<StoredCourse> CourseWrites::readStoredCourse(QString courseId) {
    supa::SupabaseClient* client = m_client;
    // This read is the only call here that checks connectivity first and throws "No internet
    // connection" when offline.
    if (!ConnectivityService::instance().isOnline())
        throw base::AppException(QStringLiteral("No internet connection"));
    StoredCourse stored;
    // The course row comes first, via single(), and the topics follow in a second query sorted by
    // order_index ascending.
    stored.course = co_await client->from(QStringLiteral("courses"))
                        .select(QStringLiteral("id, title, description, image_url, video_url, created_by"))
                        .eq(QStringLiteral("id"), courseId)
                        .single();
    const auto response = co_await client->from(QStringLiteral("topics"))
                              .select()
                              .eq(QStringLiteral("course_id"), courseId)
                              .order(QStringLiteral("order_index"), supa::Asc)
                              .execute();
    for (const QJsonValue& row : response.rows()) stored.topics.append(row.toObject());
    co_return stored;
}

QCoro::Task<void> CourseWrites::updateCourse(QString courseId, QJsonObject values) {
    supa::SupabaseClient* client = m_client;
    const QString user = signedInUserId();
    // select("id") makes the update return the rows it changed, which the empty check below relies
    // on.
    const auto response = co_await client->from(QStringLiteral("courses"))
                              .update(values)
                              .eq(QStringLiteral("id"), courseId)
                              .eq(QStringLiteral("created_by"), user)
                              .select(QStringLiteral("id"))
                              .execute();
    // A course deleted meanwhile, or not the user's, updates nothing.
    if (response.rows().isEmpty()) throw base::AppException(QStringLiteral("The course was not found."));
}

QCoro::Task<void> CourseWrites::syncCourseTopics(QString courseId, QList<QJsonObject> topics) {
    supa::SupabaseClient* client = m_client;
    signedInUserId();
    QJsonArray rows;
    for (const QJsonObject& topic : topics) rows.append(topic);
    QJsonObject args;
    args.insert(QStringLiteral("course_id"), courseId);
    args.insert(QStringLiteral("topics"), rows);
    co_await client->rpc(QStringLiteral("sync_course_topics"), args).execute();
}

QCoro::Task<void> CourseWrites::deleteCourse(QString courseId) {
    supa::SupabaseClient* client = m_client;
    const QString user = signedInUserId();
    const auto response = co_await client->from(QStringLiteral("courses"))
                              .del()
                              .eq(QStringLiteral("id"), courseId)
                              .eq(QStringLiteral("created_by"), user)
                              .select(QStringLiteral("id"))
                              .execute();
    // A course already gone, or refused by the row rules, deletes nothing.
    if (response.rows().isEmpty()) throw base::AppException(QStringLiteral("The course was not found."));
}

QCoro::Task<QString> CourseWrites::uploadPdf(QString path) {
    supa::SupabaseClient* client = m_client;
    // A fresh random UUID names each object, so two local files with the same name get different
    // object names.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf");
    const QFileInfo file(path);
    if (!file.exists()) throw base::AppException(QStringLiteral("File not found: ") + path);
    // A file larger than kMaxPdfBytes is refused before any upload; a file of exactly that size
    // passes.
    if (file.size() > kMaxPdfBytes) throw base::AppException(QStringLiteral("PDF size must be less than 10MB"));
    supa::FileOptions options;
    options.contentType = QStringLiteral("application/pdf");
    const auto bucket = client->storage().from(course_links::kPdfsBucket);
    co_await bucket.upload(name, path, options);
    // The returned public URL is built from the same generated object name that was uploaded.
    co_return bucket.getPublicUrl(name);
}

} // namespace authoring
