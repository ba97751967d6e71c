// Conversions of the social records from backend rows, as tables of cases.
#include "features/social_feed/data/api_service.h"
#include "features/social_feed/data/chat_message_model.h"
#include "features/social_feed/data/comment_model.h"
#include "features/social_feed/data/conversation_model.h"
#include "features/social_feed/data/post_model.h"
#include "features/social_feed/data/social_feed_api_service.h"
#include "features/social_feed/data/story_model.h"
#include "platform/base/app_exception.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// On bad JSON this records a non-fatal failure and keeps going. A failed parse yields an empty
// object.
QJsonObject parse(const char* text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError) ADD_FAILURE() << "bad JSON in test: " << text;
    return doc.object();
}

// The fixed local "now" that ScopedTestClock installs. Fallback times are compared against it.
const QDateTime kNow(QDate(2025, 6, 1), QTime(12, 0), Qt::LocalTime);

} // namespace

TEST(UserProfileInfo, DisplayNameAndInitials) {
    struct Case {
        std::optional<QString> fullName, username;
        const char* display;
        const char* initials;
    };
    // The display name is "@" plus the username when the username is non-empty, otherwise the full
    // name, otherwise "Unknown User". Initials use the first letters of at most two words, so "ada
    // byron lovelace" gives "AB". With a double space, "blue  river" gives only "B". A blank full
    // name falls back to the username, so "zed" gives "Z".
    const Case cases[] = {
        {QStringLiteral("Blue River"), QStringLiteral("blue"), "@blue", "BR"},
        {QStringLiteral("Blue River"), QString(), "Blue River", "BR"},
        {std::nullopt, std::nullopt, "Unknown User", "U"},
        {QString(), QString(), "Unknown User", "U"},
        {QStringLiteral("blue  river"), std::nullopt, "blue  river", "B"},
        {QStringLiteral("Blue"), std::nullopt, "Blue", "B"},
        {QStringLiteral("ada byron lovelace"), std::nullopt, "ada byron lovelace", "AB"},
        {std::nullopt, QStringLiteral("zed"), "@zed", "Z"},
        {QStringLiteral("  "), QStringLiteral("zed"), "@zed", "Z"},
    };
    for (const Case& c : cases) {
        UserProfileInfo info;
        info.fullName = c.fullName;
        info.username = c.username;
        EXPECT_EQ(info.displayName(), QString::fromUtf8(c.display)) << c.display;
        EXPECT_EQ(info.initials(), QString::fromUtf8(c.initials)) << c.display;
    }
}

TEST(UserProfileInfo, ReadsValuesAsTextAndPrintsTheMap) {
    base::ConsoleCapture console;
    // A numeric full name is read as the text "42". A null username and a missing avatar both stay
    // empty optionals.
    const UserProfileInfo info = UserProfileInfo::fromSupabaseJson(parse(R"({"full_name": 42, "username": null})"));
    EXPECT_EQ(info.fullName, QStringLiteral("42"));
    EXPECT_FALSE(info.username.has_value());
    EXPECT_FALSE(info.profileAvatarUrl.has_value());
    // Parsing logs the raw map in compact JSON form.
    EXPECT_TRUE(console.contains(QStringLiteral("🔍 Parsing UserProfileInfo: {\"full_name\":42")));
}

TEST(PostModel, ConversionDefaultsAndFailures) {
    const PostModel post = PostModel::fromSupabaseJson(parse(R"({
        "post_id": "p1", "user_id": "u1", "caption": null, "likes_count": null,
        "created_at": "2025-05-31T10:00:00.123", "image_url": "https://x/y.png",
        "profiles": {"full_name": "Blue River", "username": ""}})"));
    EXPECT_EQ(post.caption, QString());
    EXPECT_EQ(post.likesCount, 0);
    EXPECT_EQ(post.commentsCount, 0);
    EXPECT_FALSE(post.isLikedByMe);
    EXPECT_FALSE(post.comments.has_value());
    EXPECT_TRUE(post.hasImage());
    EXPECT_FALSE(post.hasVideo());
    EXPECT_EQ(post.displayName(), "Blue River");
    // A time without a zone is read as local time, keeping its milliseconds.
    EXPECT_EQ(post.createdAt, QDateTime(QDate(2025, 5, 31), QTime(10, 0, 0, 123), Qt::LocalTime));
    {
        base::ScopedTestClock clock(kNow);
        // kNow is 26 hours after this post. That is at least one whole day, so it reads "1d ago".
        EXPECT_EQ(post.timeAgo(), "1d ago");
    }

    const PostModel bare = PostModel::fromSupabaseJson(
        parse(R"({"post_id": "p2", "user_id": "u1", "created_at": "2025-05-31T10:00:00", "video_url": "", "is_liked_by_me": true})"));
    EXPECT_EQ(bare.displayName(), "Unknown User");
    EXPECT_FALSE(bare.hasVideo());
    EXPECT_TRUE(bare.isLikedByMe);

    // Each row must throw: no post id, no time, an unreadable time, a count given as text, and a
    // profile that is not an object.
    const char* broken[] = {
        R"({"user_id": "u1", "created_at": "2025-05-31T10:00:00"})",
        R"({"post_id": "p", "user_id": "u1"})",
        R"({"post_id": "p", "user_id": "u1", "created_at": "yesterday"})",
        R"({"post_id": "p", "user_id": "u1", "created_at": "2025-05-31T10:00:00", "likes_count": "5"})",
        R"({"post_id": "p", "user_id": "u1", "created_at": "2025-05-31T10:00:00", "profiles": "nobody"})",
    };
    for (const char* row : broken) EXPECT_THROW(PostModel::fromSupabaseJson(parse(row)), base::AppException) << row;
}

TEST(PostModel, CopiesReplaceOnlyTheirFields) {
    PostModel post = PostModel::fromSupabaseJson(
        parse(R"({"post_id": "p1", "user_id": "u1", "created_at": "2025-05-31T10:00:00", "likes_count": 2, "comments_count": 2})"));
    CommentModel first;
    first.id = QStringLiteral("c1");
    // The comments copy sets the new count and list but keeps the like count of 2.
    const PostModel commented = post.copyWithCommentsUpdate(3, {first});
    EXPECT_EQ(commented.commentsCount, 3);
    ASSERT_TRUE(commented.comments.has_value());
    EXPECT_EQ(commented.comments->first().id, "c1");
    EXPECT_EQ(commented.likesCount, 2);
    const PostModel liked = commented.copyWithLikeUpdate(true, 7);
    EXPECT_TRUE(liked.isLikedByMe);
    EXPECT_EQ(liked.likesCount, 7);
    // The like copy sets the flag and the count, and carries over the comments, their count and
    // the post id.
    ASSERT_TRUE(liked.comments.has_value());   // kept by the like copy
    EXPECT_EQ(liked.comments->size(), 1);
    EXPECT_EQ(liked.commentsCount, 3);
    EXPECT_EQ(liked.postId, "p1");
}

TEST(CommentModel, EveryRowBecomesARecord) {
    base::ScopedTestClock clock(kNow);
    struct Case {
        const char* name;
        const char* row;
        const char* id;
        const char* userId;
        const char* text;
        bool createdNow;
        bool hasAuthor;
    };
    // Comment rows never throw. When the time cannot be read it becomes kNow, and the author is
    // dropped even if a profile is present. A numeric id 7 becomes "7". On that failed-time path,
    // missing texts become "unknown" and "[Failed to load comment]". With a readable time and
    // missing texts, the fields are simply empty.
    const Case cases[] = {
        {"complete", R"({"id": "c1", "post_id": "p", "user_id": "u", "comment": "Nice", "created_at": "2025-05-31T09:00:00",
                        "profiles": {"full_name": "Ada"}})", "c1", "u", "Nice", false, true},
        {"bad time keeps its texts", R"({"id": 7, "user_id": "u", "comment": "Hi", "created_at": "not a date",
                                         "profiles": {"full_name": "Ada"}})", "7", "u", "Hi", true, false},
        {"nothing readable", R"({"created_at": "31.05.2025"})", "unknown", "unknown", "[Failed to load comment]", true, false},
        {"no author, no time", R"({"id": "c2", "user_id": "u", "comment": "x", "profiles": null})", "c2", "u", "x", true, false},
        {"missing texts", R"({"created_at": "2025-05-31T09:00:00"})", "", "", "", false, false},
    };
    for (const Case& c : cases) {
        const CommentModel m = CommentModel::fromSupabaseJson(parse(c.row));
        EXPECT_EQ(m.id, QString::fromUtf8(c.id)) << c.name;
        EXPECT_EQ(m.userId, QString::fromUtf8(c.userId)) << c.name;
        EXPECT_EQ(m.comment, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(m.createdAt == kNow, c.createdNow) << c.name;
        EXPECT_EQ(m.authorProfile.has_value(), c.hasAuthor) << c.name;
    }
}

TEST(StoryModel, WithAndWithoutItsAuthor) {
    base::ScopedTestClock clock(kNow);
    // Profiles are looked up by the row's user_id. u9 has no entry, which covers the
    // missing-author case.
    const QHash<QString, QJsonObject> profiles{
        {QStringLiteral("u1"), parse(R"({"full_name": "Ada", "username": "ada", "profile_avatar_url": "https://a/1.png"})")},
        {QStringLiteral("u2"), parse(R"({"full_name": null, "username": "bob"})")},
        {QStringLiteral("u3"), parse(R"({"full_name": null, "username": null})")},
    };
    struct Case {
        const char* row;
        const char* name;
        bool avatar;
        const char* media;
        bool createdNow;
        const char* log;
    };
    // The name is the full name, else the username without "@", else "Unknown User". A numeric
    // media URL becomes "12", a missing one becomes empty, and a missing time becomes kNow. The
    // log reports whether a profile was found.
    const Case cases[] = {
        {R"({"id": "s", "user_id": "u1", "media_url": "https://m/1.jpg", "media_type": "image", "caption": "hi",
             "created_at": "2025-06-01T08:00:00"})", "Ada", true, "https://m/1.jpg", false, "userId=u1, hasProfile=true"},
        {R"({"user_id": "u2", "media_url": 12})", "bob", false, "12", true, "userId=u2, hasProfile=true"},
        {R"({"user_id": "u3"})", "Unknown User", false, "", true, "userId=u3, hasProfile=true"},
        {R"({"user_id": "u9", "media_url": "https://m/9.jpg"})", "Unknown User", false, "https://m/9.jpg", true,
         "userId=u9, hasProfile=false"},
    };
    for (const Case& c : cases) {
        base::ConsoleCapture console;
        const StoryModel s = StoryModel::fromStoryRow(parse(c.row), profiles);
        EXPECT_EQ(s.userName, QString::fromUtf8(c.name)) << c.row;
        EXPECT_EQ(s.userAvatarUrl.has_value(), c.avatar) << c.row;
        EXPECT_EQ(s.mediaUrl, QString::fromUtf8(c.media)) << c.row;
        EXPECT_EQ(s.createdAt == kNow, c.createdNow) << c.row;
        EXPECT_TRUE(console.contains(QStringLiteral("🔄 Creating story: ") + QString::fromUtf8(c.log))) << console.text().toStdString();
    }
    // A numeric user_id cannot be read as text, so the story conversion throws.
    EXPECT_THROW(StoryModel::fromStoryRow(parse(R"({"user_id": 5})"), profiles), base::AppException);
}

TEST(ConversationModel, TheOtherParticipantAndDefaults) {
    const QJsonObject row = parse(R"({"id": "c", "user1_id": "me", "user2_id": "you",
        "last_message": "hi", "last_message_at": "2025-05-31T10:00:00",
        "user1_profile": {"full_name": "Me", "profile_avatar_url": "https://a/me.png"},
        "user2_profile": {"full_name": "You", "profile_avatar_url": null}})");
    // The other participant is picked by comparing the current user's id with user1_id. "me" gets
    // user2's data, with a null avatar read as none. "you" gets user1's data.
    const ConversationModel mine = ConversationModel::fromSupabaseJson(row, QStringLiteral("me"));
    EXPECT_EQ(mine.otherUserName, QStringLiteral("You"));
    EXPECT_FALSE(mine.otherUserAvatarUrl.has_value());
    EXPECT_EQ(mine.unreadCount, 0);
    EXPECT_EQ(mine.lastMessage, QStringLiteral("hi"));
    ASSERT_TRUE(mine.lastMessageAt.has_value());
    const ConversationModel theirs = ConversationModel::fromSupabaseJson(row, QStringLiteral("you"));
    EXPECT_EQ(theirs.otherUserName, QStringLiteral("Me"));
    EXPECT_EQ(theirs.otherUserAvatarUrl, QStringLiteral("https://a/me.png"));

    // With no profile for the other user the name stays empty. A missing last-message time stays
    // empty, and unread_count is read when present.
    const ConversationModel noProfile = ConversationModel::fromSupabaseJson(
        parse(R"({"id": "c", "user1_id": "me", "user2_id": "you", "user2_profile": null, "unread_count": 3})"),
        QStringLiteral("me"));
    EXPECT_FALSE(noProfile.otherUserName.has_value());
    EXPECT_FALSE(noProfile.lastMessageAt.has_value());
    EXPECT_EQ(noProfile.unreadCount, 3);

    // A missing user1_id throws, and so does an unreadable last-message time.
    EXPECT_THROW(ConversationModel::fromSupabaseJson(parse(R"({"id": "c", "user2_id": "you"})"), QStringLiteral("me")),
                 base::AppException);
    EXPECT_THROW(ConversationModel::fromSupabaseJson(
                     parse(R"({"id": "c", "user1_id": "me", "user2_id": "you", "last_message_at": "soon"})"),
                     QStringLiteral("me")),
                 base::AppException);
}

TEST(ChatMessageModel, DefaultsRequiredFieldsAndJson) {
    const ChatMessageModel m = ChatMessageModel::fromSupabaseJson(parse(R"({"id": "m", "conversation_id": "c",
        "sender_id": "s", "message": "Hello", "created_at": "2025-05-31T10:00:00",
        "profiles": {"full_name": "Ada", "profile_avatar_url": "https://a/1.png"}})"));
    // is_read defaults to false and message_type defaults to "text" when absent.
    EXPECT_FALSE(m.isRead);
    EXPECT_EQ(m.messageType, "text");
    EXPECT_EQ(m.senderName, QStringLiteral("Ada"));
    // toJson leaves out the id and writes the time with milliseconds. An absent media URL is
    // written as null, and the object has seven keys.
    const QJsonObject json = m.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("id")));
    EXPECT_EQ(json.value(QStringLiteral("created_at")).toString(), "2025-05-31T10:00:00.000");
    EXPECT_TRUE(json.value(QStringLiteral("media_url")).isNull());
    EXPECT_EQ(json.keys().size(), 7);

    // Each row must throw: no message, an unreadable time, and a numeric id.
    const char* broken[] = {
        R"({"id": "m", "conversation_id": "c", "sender_id": "s", "created_at": "2025-05-31T10:00:00"})",
        R"({"id": "m", "conversation_id": "c", "sender_id": "s", "message": "x", "created_at": "then"})",
        R"({"id": 5, "conversation_id": "c", "sender_id": "s", "message": "x", "created_at": "2025-05-31T10:00:00"})",
    };
    for (const char* row : broken) EXPECT_THROW(ChatMessageModel::fromSupabaseJson(parse(row)), base::AppException) << row;
}

TEST(UserProfileConversion, DefaultsGettersAndFailures) {
    // Null flags, links and bio read as false or empty. With no joined profile, the display name
    // falls back to "User", unlike the "Unknown User" used by the other records.
    const UserProfile bare = ApiService::_convertToUserProfile(parse(R"({"id": "p", "user_id": "u",
        "created_at": "2025-05-01T10:00:00", "updated_at": "2025-05-02T10:00:00",
        "is_private": null, "is_verified": null, "social_links": null, "bio": null})"));
    EXPECT_FALSE(bare.isPrivate);
    EXPECT_FALSE(bare.isVerified);
    EXPECT_FALSE(bare.hasSocialLinks());
    EXPECT_FALSE(bare.hasBio());
    EXPECT_FALSE(bare.fullName.has_value());
    EXPECT_EQ(bare.displayName(), "User");
    EXPECT_EQ(bare.initials(), "U");

    // The full name, avatar and birth date come from the nested base profile. The birth date
    // string is read into a date.
    const UserProfile full = ApiService::_convertToUserProfile(parse(R"({"id": "p", "user_id": "u",
        "created_at": "2025-05-01T10:00:00", "updated_at": "2025-05-02T10:00:00", "bio": "Maker",
        "social_links": {"instagram": "ada"}, "is_private": true,
        "profiles": {"full_name": "ada byron lovelace", "profile_avatar_url": "https://a/1.png", "date_of_birth": "1990-12-10"}})"));
    EXPECT_TRUE(full.hasSocialLinks());
    EXPECT_EQ(full.socialLinks.value(QStringLiteral("instagram")), "ada");
    EXPECT_TRUE(full.isPrivate);
    EXPECT_EQ(full.initials(), "AB");
    EXPECT_TRUE(full.hasAvatar());
    ASSERT_TRUE(full.dateOfBirth.has_value());
    EXPECT_EQ(full.dateOfBirth->date(), QDate(1990, 12, 10));

    // Each row must throw: no id, no creation time, a numeric bio, a text flag, and a null link
    // value.
    const char* broken[] = {
        R"({"user_id": "u", "created_at": "2025-05-01T10:00:00", "updated_at": "2025-05-01T10:00:00"})",
        R"({"id": "p", "user_id": "u", "updated_at": "2025-05-01T10:00:00"})",
        R"({"id": "p", "user_id": "u", "created_at": "2025-05-01T10:00:00", "updated_at": "2025-05-01T10:00:00", "bio": 3})",
        R"({"id": "p", "user_id": "u", "created_at": "2025-05-01T10:00:00", "updated_at": "2025-05-01T10:00:00", "is_private": "yes"})",
        R"({"id": "p", "user_id": "u", "created_at": "2025-05-01T10:00:00", "updated_at": "2025-05-01T10:00:00",
            "social_links": {"twitter": null}})",
    };
    for (const char* row : broken) EXPECT_THROW(ApiService::_convertToUserProfile(parse(row)), base::AppException) << row;
}

TEST(UploadNames, ExtensionFromTheFileNameOnAnAllowList) {
    using Kind = SocialFeedApiService::MediaKind;
    struct Case {
        const char* path;
        Kind kind;
        const char* extension;   // nullptr: refused
    };
    // The extension is the text after the last dot, kept in its original case, and it must be on
    // the allow list for the kind. Refused cases: the only dot is in a folder part, the extension
    // is not on the list, the query text follows the dot, the extension is allowed only for the
    // other kind, the path is empty, or the name ends in a dot.
    const Case cases[] = {
        {"/home/ada/photo.jpg", Kind::image, "jpg"},
        {"/home/ada/cat.photo.PNG", Kind::image, "PNG"},
        {R"(C:\Users\ada\clip.MP4)", Kind::video, "MP4"},
        {R"(C:\dir.v2\file)", Kind::image, nullptr},
        {"/tmp/archive.tar.gz", Kind::image, nullptr},
        {"/tmp/evil.png/../payload", Kind::image, nullptr},
        {"/tmp/photo.jpg?x=1", Kind::image, nullptr},
        {"/tmp/run.exe", Kind::video, nullptr},
        {"/tmp/clip.mov", Kind::image, nullptr},
        {"/tmp/photo.webp", Kind::video, nullptr},
        {"", Kind::image, nullptr},
        {"/tmp/noext.", Kind::image, nullptr},
    };
    for (const Case& c : cases) {
        if (c.extension) {
            EXPECT_EQ(SocialFeedApiService::uploadExtension(QString::fromUtf8(c.path), c.kind), QString::fromUtf8(c.extension))
                << c.path;
        } else {
            EXPECT_THROW(SocialFeedApiService::uploadExtension(QString::fromUtf8(c.path), c.kind), base::AppException) << c.path;
        }
    }
    // The content type is matched regardless of the extension's case, so "PNG" maps to
    // "image/png".
    EXPECT_EQ(SocialFeedApiService::contentTypeFor(QStringLiteral("PNG")), "image/png");
    EXPECT_EQ(SocialFeedApiService::contentTypeFor(QStringLiteral("mov")), "video/quicktime");
}
