/*
 * Parses a `comments` row leniently and logs every stage to the console. Missing text fields
 * become empty strings, and the author profile is attached only when it parses. Any exception,
 * including a bad `created_at`, is caught and turned into a placeholder comment, so this function
 * never throws to its callers.
 */
#include "features/social_feed/data/comment_model.h"

#include "platform/base/app_exception.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"

#include <exception>

using base::json::looseText;

CommentModel CommentModel::fromSupabaseJson(const QJsonObject& row) {
    try {
        base::consolePrint(QStringLiteral("📝 Parsing comment JSON: ") + base::json::compactText(row));
        const QJsonValue profiles = row.value(QStringLiteral("profiles"));
        if (profiles.isObject()) {
            base::consolePrint(QStringLiteral("👤 Profile data found: ") +
                               base::json::compactText(profiles.toObject()));
        } else {
            base::consolePrint(QStringLiteral("⚠️ No profile data or invalid format in comment"));
        }
        CommentModel model;
        // Absent texts become empty strings here, unlike the "unknown" placeholders of the
        // fallback below.
        model.id = looseText(row, QStringLiteral("id")).value_or(QString());
        // The post id is read only for the log line; the model does not keep it.
        const QString postId = looseText(row, QStringLiteral("post_id")).value_or(QString());
        model.userId = looseText(row, QStringLiteral("user_id")).value_or(QString());
        model.comment = looseText(row, QStringLiteral("comment")).value_or(QString());
        const auto createdText = looseText(row, QStringLiteral("created_at"));
        base::consolePrint(QStringLiteral("✅ Comment parsed: id=") + model.id + QStringLiteral(", postId=") + postId +
                           QStringLiteral(", text=") + model.comment);
        if (profiles.isObject()) {
            // A broken author profile is logged and skipped; the comment itself still parses, with
            // no author.
            try {
                model.authorProfile = UserProfileInfo::fromSupabaseJson(profiles.toObject());
                base::consolePrint(QStringLiteral("✅ User profile created successfully"));
            } catch (const std::exception& e) {
                base::consolePrint(QStringLiteral("⚠️ Failed to create user profile: ") + base::errorText(e));
            }
        }
        // A missing `created_at` takes the current time. A present but unparsable one throws,
        // which sends the whole row to the fallback.
        if (createdText) {
            const auto parsed = base::json::parseIsoDateTime(*createdText);
            if (!parsed) throw base::AppException(QStringLiteral("Invalid date format: ") + *createdText);
            model.createdAt = *parsed;
        } else {
            model.createdAt = base::Clock::now();
        }
        base::consolePrint(QStringLiteral("✅✅ CommentModel created successfully!"));
        return model;
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("❌ ERROR parsing comment: ") + base::errorText(e));
        base::consolePrint(QStringLiteral("📋 Stack trace: ") + base::errorTypeName(e));
        base::consolePrint(QStringLiteral("📦 Raw JSON: ") + base::json::compactText(row));
        // The fallback keeps only id, user and text (or "unknown", "unknown", "[Failed to load
        // comment]") with the current time. For example, `{"id":"7","created_at":"bad"}` yields id
        // "7", user "unknown" and no author profile.
        CommentModel fallback;
        fallback.id = looseText(row, QStringLiteral("id")).value_or(QStringLiteral("unknown"));
        fallback.userId = looseText(row, QStringLiteral("user_id")).value_or(QStringLiteral("unknown"));
        fallback.comment = looseText(row, QStringLiteral("comment")).value_or(QStringLiteral("[Failed to load comment]"));
        fallback.createdAt = base::Clock::now();
        return fallback;
    }
}
