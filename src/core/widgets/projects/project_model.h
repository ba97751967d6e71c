#pragma once
// A maker project: one row of the backend table `projects`, with its team
// members and needed components. Money amounts are US dollars.

#include "platform/base/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TeamMember {
    QString userId;
    QString role;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;

    static TeamMember fromJson(const QJsonObject& json);
    base::OrderedJsonObject toJson() const;
};

struct ProjectComponent {
    QString name;
    qint64 quantity = 0;
    double estimatedCost = 0;
    std::optional<QString> description;
    std::optional<QString> purchaseUrl;

    static ProjectComponent fromJson(const QJsonObject& json);
    base::OrderedJsonObject toJson() const;
};

struct ProjectModel {
    QString id;
    QDateTime createdAt;
    QDateTime updatedAt;
    QString projectName;
    QString projectDescription;
    QString projectCategory;
    QString difficultyLevel;
    std::optional<qint64> estimatedDurationWeeks;
    double requiredBudget = 0;
    double currentFunding = 0;
    double fundingGoal = 0;
    std::optional<QList<ProjectComponent>> componentsNeeded;
    std::optional<QStringList> toolsRequired;
    std::optional<QStringList> skillsRequired;
    std::optional<QStringList> learningOutcomes;
    std::optional<QString> targetAudience;
    QString projectStatus = QStringLiteral("planning");
    std::optional<QString> creatorId;
    std::optional<QList<TeamMember>> teamMembers;
    std::optional<QString> projectImageUrl;
    std::optional<QString> documentationUrl;
    std::optional<QString> videoUrl;
    std::optional<QString> githubRepoUrl;
    qint64 viewsCount = 0;
    qint64 likesCount = 0;
    qint64 donorCount = 0;
    std::optional<QString> location;
    std::optional<QString> impactArea;
    std::optional<QList<int>> sdgGoals;
    std::optional<QStringList> tags;
    bool isFeatured = false;
    bool isPublic = true;

    // Reads one row; throws base::AppException on a malformed row (a required
    // text missing or not a text, an unparsable date, a fractional number
    // where an integer is required, a list element of the wrong kind).
    static ProjectModel fromJson(const QJsonObject& row);
    // The 29 writable keys in the row's order, nulls included; never `id`,
    // `created_at`, `updated_at`. Money has a fraction ("100.0").
    base::OrderedJsonObject toJson() const;

    // currentFunding / fundingGoal * 100, clamped to 0..100; 0 without a goal.
    double fundingPercentage() const;
};
