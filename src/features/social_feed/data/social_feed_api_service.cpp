/*
 * Implements the feed's posts, uploads, likes and comments against the backend client. Each
 * coroutine binds the client before its first await, builds a query from the shared select texts,
 * awaits it and parses the rows through the model types. Failures are printed and then either
 * rethrown or, for comments, turned into an empty list. Uploads pass through uploadExtension and
 * contentTypeFor, whose two fixed type tables decide both what may be sent and the content type it
 * is sent with. Like toggling and comment adding write one table and then call a server-side
 * counter function.
 */
#include "features/social_feed/data/social_feed_api_service.h"

#include "platform/base/app_exception.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/ordered_json.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <exception>

namespace json = base::json;

namespace {

void print(const QString& line) { base::consolePrint(line); }

// An allowed file extension, lower case, paired with the content type sent for it.
struct MediaType {
    const char* extension;
    const char* contentType;
};

// Allowed upload types; the content type follows the extension.
constexpr MediaType kPictureTypes[] = {
    {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"png", "image/png"}, {"gif", "image/gif"},
    {"webp", "image/webp"}, {"heic", "image/heic"}, {"heif", "image/heif"}, {"bmp", "image/bmp"},
};
// Same layout as the picture table; both tables are looked up in order by findType.
constexpr MediaType kVideoTypes[] = {
    {"mp4", "video/mp4"}, {"mov", "video/quicktime"}, {"m4v", "video/x-m4v"}, {"webm", "video/webm"},
    {"mkv", "video/x-matroska"}, {"avi", "video/x-msvideo"}, {"3gp", "video/3gpp"},
};

// Linear, case-insensitive match against the table. It returns a pointer into the constexpr array,
// which lives for the whole program, or null when nothing matches.
template <std::size_t N>
const MediaType* findType(const MediaType (&types)[N], const QString& extension) {
    for (const MediaType& type : types) {
        if (extension.compare(QLatin1String(type.extension), Qt::CaseInsensitive) == 0) return &type;
    }
    return nullptr;
}

// Upper-cases the extensions and joins them with commas and a final "or", for example "MP4, MOV,
// M4V, WEBM, MKV, AVI or 3GP". takeLast needs a non-empty table, which both tables are.
template <std::size_t N>
QString typeList(const MediaType (&types)[N]) {
    QStringList names;
    for (const MediaType& type : types) names << QString::fromLatin1(type.extension).toUpper();
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The post columns without any profile join. createPost adds its own join to these, while
// postSelect adds one that also reads the username.
QString postColumns() {
    return QStringLiteral("post_id, user_id, image_url, video_url, caption, created_at, likes_count, comments_count");
}

} // namespace

// Embeds the author through the foreign key posts_user_id_fkey, so each row carries a `profiles`
// map that PostModel parses.
QString SocialFeedApiService::postSelect() {
    return postColumns() + QStringLiteral(", profiles!posts_user_id_fkey(full_name, username, profile_avatar_url)");
}

// Embeds the commenter's profile through post_comments_user_id_fkey, in the shape that
// CommentModel reads.
QString SocialFeedApiService::commentSelect() {
    return QStringLiteral("id, post_id, user_id, comment, created_at, "
                          "profiles!post_comments_user_id_fkey(full_name, username, profile_avatar_url)");
}

// Embeds the sender's name and avatar only; the realtime read-back builds its own select that adds
// the username.
QString SocialFeedApiService::messageSelect() {
    return QStringLiteral("id, conversation_id, sender_id, message, message_type, media_url, is_read, created_at, "
                          "profiles!messages_sender_id_fkey(full_name, profile_avatar_url)");
}

// ---------------------------------------------------------------- posts

QCoro::Task<PaginatedResponse<PostModel>> SocialFeedApiService::fetchPosts(int page) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        const std::optional<QString> userId = currentUserId();
        print(QStringLiteral("Fetching posts: page=%1, limit=%2").arg(page).arg(kPageSize));
        // Pages start at 1 and range bounds are inclusive: page 3 gives from = 20 and rows 20 to
        // 29.
        const qint64 from = qint64(page - 1) * kPageSize;
        const supa::Query query = db
                                      .from(QStringLiteral("posts"))
                                      .select(postSelect())
                                      .order(QStringLiteral("created_at"), supa::Desc, supa::NullsLast)
                                      .range(from, from + kPageSize - 1);
        const supa::PostgrestResponse response = co_await query.execute();
        QSet<QString> likedIds;
        // Only a signed-in user has likes. The query reads all of that user's likes, not just
        // those on this page, and matches them by post id.
        if (userId) {
            const supa::Query likesQuery = db
                                               .from(QStringLiteral("post_likes"))
                                               .select(QStringLiteral("post_id"))
                                               .eq(QStringLiteral("user_id"), *userId);
            const supa::PostgrestResponse likes = co_await likesQuery.execute();
            for (const QJsonValue& like : likes.rows()) likedIds.insert(like.toObject().value(QStringLiteral("post_id")).toString());
        }
        PaginatedResponse<PostModel> result;
        const QJsonArray rows = response.rows();
        for (const QJsonValue& value : rows) {
            QJsonObject row = value.toObject();
            // The row is copied so that the mark can be added before parsing, which lets PostModel
            // read it like any other field.
            row.insert(QStringLiteral("is_liked_by_me"), likedIds.contains(row.value(QStringLiteral("post_id")).toString()));
            result.items.append(PostModel::fromSupabaseJson(row));
        }
        // A full page of 10 counts as "more". When the last page is exactly full, the next fetch
        // returns an empty page with hasMore false.
        result.hasMore = rows.size() == kPageSize;
        co_return result;
    } catch (const std::exception& e) {
        print(QStringLiteral("Error fetching posts: ") + base::errorText(e));
        throw;
    }
}

QCoro::Task<PostModel> SocialFeedApiService::createPost(QString caption, std::optional<QString> imageUrl,
                                                        std::optional<QString> videoUrl) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        const QString userId = requireUserId();
        // Neither media address means refusal before anything is sent; having both is accepted.
        if (!imageUrl && !videoUrl) throw base::AppException(QStringLiteral("Post must have either image or video"));
        print(QStringLiteral("Creating post for user: ") + userId);
        // Keys keep this insertion order. created_at is the device's local time, and both counters
        // start at 0.
        const base::OrderedJsonObject row{
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("caption"), caption},
            {QStringLiteral("image_url"), imageUrl ? QJsonValue(*imageUrl) : QJsonValue()},
            {QStringLiteral("video_url"), videoUrl ? QJsonValue(*videoUrl) : QJsonValue()},
            {QStringLiteral("created_at"), json::localNowIso()},
            {QStringLiteral("likes_count"), 0},
            {QStringLiteral("comments_count"), 0},
        };
        // Reads the stored row back with the author's name and avatar, without the username, in
        // the same request.
        const supa::Query insert =
            db
                .from(QStringLiteral("posts"))
                .insertOrdered(row)
                .select(postColumns() + QStringLiteral(", profiles!posts_user_id_fkey(full_name, profile_avatar_url)"));
        // single() expects exactly one row back from the insert.
        const QJsonObject created = co_await insert.single();
        print(QStringLiteral("Post created successfully"));
        PostModel post = PostModel::fromSupabaseJson(created);
        co_return post;
    } catch (const std::exception& e) {
        print(QStringLiteral("Error creating post: ") + base::errorText(e));
        throw;
    }
}

QString SocialFeedApiService::uploadExtension(const QString& filePath, MediaKind kind) {
    // Either separator counts, so both Windows and POSIX paths work. With no separator the result
    // is -1 and the whole path is the name.
    const int slash = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    const QString name = filePath.mid(slash + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the file's name is searched: "a.b/photo" has no extension and is refused, while
    // "C:\\x\\clip.MOV" gives "MOV".
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    const bool image = kind == MediaKind::image;
    // Each kind checks only its own table, so "mp4" is refused as an image.
    const bool allowed = image ? findType(kPictureTypes, extension) != nullptr : findType(kVideoTypes, extension) != nullptr;
    if (!allowed) {
        throw base::AppException(image ? QStringLiteral("Only pictures of type ") + typeList(kPictureTypes) +
                                             QStringLiteral(" can be uploaded")
                                       : QStringLiteral("Only videos of type ") + typeList(kVideoTypes) +
                                             QStringLiteral(" can be uploaded"));
    }
    return extension;
}

QString SocialFeedApiService::contentTypeFor(const QString& extension) {
    // Pictures are looked up first, then videos. Any other extension gets the generic binary type,
    // though upload only reaches here with an allowed one.
    if (const MediaType* type = findType(kPictureTypes, extension)) return QString::fromLatin1(type->contentType);
    if (const MediaType* type = findType(kVideoTypes, extension)) return QString::fromLatin1(type->contentType);
    return QStringLiteral("application/octet-stream");
}

// Both public upload calls share upload(); only the kind differs.
QCoro::Task<QString> SocialFeedApiService::uploadImage(QString filePath) const {
    return upload(std::move(filePath), MediaKind::image);
}

QCoro::Task<QString> SocialFeedApiService::uploadVideo(QString filePath) const {
    return upload(std::move(filePath), MediaKind::video);
}

QCoro::Task<QString> SocialFeedApiService::upload(QString filePath, MediaKind kind) const {
    const bool image = kind == MediaKind::image;
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        // The order matters: user, extension, file state and size are all checked before any
        // network call, so a refusal sends nothing.
        const QString userId = requireUserId();
        const QString extension = uploadExtension(filePath, kind);
        const QFileInfo file(filePath);
        if (!file.isFile() || !file.isReadable())
            throw base::AppException(QStringLiteral("The file cannot be read: ") + file.fileName());
        if (file.size() > kMaxUploadBytes)
            throw base::AppException(QStringLiteral("The file is too large to upload (at most %1 MB)")
                                         .arg(kMaxUploadBytes / (1024 * 1024)));
        // The name is built from the user folder, the kind folder, the current epoch milliseconds
        // and the extension as given, for example "u1/posts/123456.png".
        const QString objectName = userId + (image ? QStringLiteral("/posts/") : QStringLiteral("/videos/")) +
                                   QString::number(base::Clock::now().toMSecsSinceEpoch()) + QLatin1Char('.') + extension;
        supa::FileOptions options;
        options.contentType = contentTypeFor(extension);
        // Images and videos go to separate buckets, matching the folder chosen above.
        const supa::StorageFileApi bucket = db.storage().from(image ? QStringLiteral("images") : QStringLiteral("videos"));
        co_await bucket.upload(objectName, filePath, options);
        // The address is built from the bucket and the object name.
        const QString url = bucket.getPublicUrl(objectName);
        co_return url;
    } catch (const std::exception& e) {
        // The printed prefix follows the kind; the error itself is rethrown unchanged.
        print((image ? QStringLiteral("Error uploading image: ") : QStringLiteral("Error uploading video: ")) +
              base::errorText(e));
        throw;
    }
}

QCoro::Task<LikeResult> SocialFeedApiService::toggleLike(QString postId) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        const QString userId = requireUserId();
        const supa::Query existingQuery = db
                                              .from(QStringLiteral("post_likes"))
                                              .select(QStringLiteral("id"))
                                              .eq(QStringLiteral("post_id"), postId)
                                              .eq(QStringLiteral("user_id"), userId);
        // maybeSingle gives none when the user has no like row on this post, which selects the
        // "like" branch.
        const std::optional<QJsonObject> existing = co_await existingQuery.maybeSingle();
        const QJsonObject args{{QStringLiteral("post_id"), postId}};
        bool liked = false;
        // Adding a like inserts the row first and then asks the server function to raise the
        // post's counter. If the insert fails, the counter is never touched.
        if (!existing) {
            const base::OrderedJsonObject like{{QStringLiteral("post_id"), postId},
                                               {QStringLiteral("user_id"), userId},
                                               {QStringLiteral("created_at"), json::localNowIso()}};
            co_await db.from(QStringLiteral("post_likes")).insertOrdered(like).execute();
            co_await db.rpc(QStringLiteral("increment_likes_count"), args).execute();
            liked = true;
        } else {
            // Removing a like deletes by both post and user, then lowers the counter through the
            // server function.
            const supa::Query remove = db
                                           .from(QStringLiteral("post_likes"))
                                           .del()
                                           .eq(QStringLiteral("post_id"), postId)
                                           .eq(QStringLiteral("user_id"), userId);
            co_await remove.execute();
            co_await db.rpc(QStringLiteral("decrement_likes_count"), args).execute();
        }
        // The counter is read again rather than adjusted locally, so the result reflects other
        // users' likes too. single() raises if the post row is gone.
        const supa::Query countQuery = db
                                           .from(QStringLiteral("posts"))
                                           .select(QStringLiteral("likes_count"))
                                           .eq(QStringLiteral("post_id"), postId);
        const QJsonObject post = co_await countQuery.single();
        LikeResult result;
        result.isLiked = liked;
        // A missing counter reads as 0.
        result.likesCount = json::integerOr(post, QStringLiteral("likes_count"), 0);
        co_return result;
    } catch (const std::exception& e) {
        print(QStringLiteral("Error toggling like: ") + base::errorText(e));
        throw;
    }
}

// ---------------------------------------------------------------- comments

QCoro::Task<QList<CommentModel>> SocialFeedApiService::fetchComments(QString postId) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        print(QStringLiteral("🔍 Fetching comments for post: ") + postId);
        const supa::Query query = db
                                      .from(QStringLiteral("post_comments"))
                                      .select(commentSelect())
                                      .eq(QStringLiteral("post_id"), postId)
                                      .order(QStringLiteral("created_at"), supa::Desc);
        const supa::PostgrestResponse response = co_await query.execute();
        const QJsonArray rows = response.rows();
        print(QStringLiteral("📊 Raw response: ") + json::compactText(rows));
        print(QStringLiteral("📊 Response type: ") + (response.data.isArray() ? QStringLiteral("list") : QStringLiteral("other")));
        print(QStringLiteral("📊 Response length: ") + QString::number(rows.size()));
        // An empty result is not an error; it returns early with an empty list.
        if (rows.isEmpty()) {
            print(QStringLiteral("⚠️ No comments found for post ") + postId);
            co_return QList<CommentModel>{};
        }
        QList<CommentModel> comments;
        for (const QJsonValue& row : rows) {
            print(QStringLiteral("🔄 Processing comment: ") + json::compactText(row.toObject()));
            // CommentModel's parser does not raise, so an unreadable row becomes a placeholder
            // comment instead of failing the whole list.
            comments.append(CommentModel::fromSupabaseJson(row.toObject()));
        }
        print(QStringLiteral("✅ Successfully parsed %1 comments").arg(comments.size()));
        co_return comments;
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ ERROR fetching comments for post ") + postId + QStringLiteral(": ") + base::errorText(e));
        print(QStringLiteral("📋 Stack trace: ") + base::errorTypeName(e));
    }
    co_return QList<CommentModel>{};
}

QCoro::Task<CommentModel> SocialFeedApiService::addComment(QString postId, QString comment) const {
    // Kept outside the first try so the second phase can reuse the same client after the service
    // itself may be gone.
    supa::SupabaseClient* backend = nullptr;   // bound first: this service may be gone after an await
    QJsonObject inserted;
    try {
        backend = &client();
        supa::SupabaseClient& db = *backend;
        print(QStringLiteral("💬 Adding comment to post: ") + postId);
        print(QStringLiteral("💬 Comment text: ") + comment);
        // Signed-out callers fail here, after the two log lines but before anything is sent.
        const QString userId = requireUserId();
        print(QStringLiteral("👤 Current user ID: ") + userId);
        const base::OrderedJsonObject row{{QStringLiteral("post_id"), postId},
                                          {QStringLiteral("user_id"), userId},
                                          {QStringLiteral("comment"), comment},
                                          {QStringLiteral("created_at"), json::localNowIso()}};
        print(QStringLiteral("📤 Inserting comment data: ") + row.toJsonText());
        const supa::Query insert = db.from(QStringLiteral("post_comments")).insertOrdered(row).select(commentSelect());
        // The inserted row comes back with the commenter's profile, which is what the returned
        // model is parsed from.
        inserted = co_await insert.single();
        print(QStringLiteral("✅ Comment inserted successfully: ") + json::compactText(inserted));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ ERROR adding comment: ") + base::errorText(e));
        print(QStringLiteral("📋 Stack trace: ") + base::errorTypeName(e));
        // Only a failure to store the comment reaches the caller; nothing has been counted yet.
        throw;
    }
    // Second phase: the comment is already stored, so a counter failure is only printed and the
    // comment is still returned.
    try {
        supa::SupabaseClient& db = *backend;
        const QJsonObject args{{QStringLiteral("post_id"), postId}};
        co_await db.rpc(QStringLiteral("increment_comments_count"), args).execute();
        print(QStringLiteral("✅ Comment count incremented"));
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ Failed to increment comment count (non-critical): ") + base::errorText(e));
    }
    // Parsed from the inserted row; the counter call does not change it.
    CommentModel model = CommentModel::fromSupabaseJson(inserted);
    co_return model;
}
