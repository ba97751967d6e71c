#pragma once
// The points records read from `user_stats`: the signed-in user's own row
// (UserStats) and one entry of the ranking with its embedded profile
// (LeaderboardUser). The figures are whole numbers; null or absent reads as
// 0, anything else (a fraction, a text) fails the read.

#include <QJsonObject>
#include <QString>

#include <optional>

struct UserStats {
    int rank = 0;
    int totalPoints = 0;
    int coursesCompleted = 0;
    int currentStreak = 0;

    // Requires `user_id` as a text (not kept).
    static UserStats fromJson(const QJsonObject& json);

    bool operator==(const UserStats&) const = default;
};

struct LeaderboardUser {
    QString userId;
    QString username;                 // "User" without a joined name
    std::optional<QString> avatarUrl;
    int totalPoints = 0;
    int coursesCompleted = 0;
    int currentStreak = 0;

    // A row with its profile embedded under `profiles`.
    static LeaderboardUser fromJson(const QJsonObject& json);

    bool operator==(const LeaderboardUser&) const = default;
};
