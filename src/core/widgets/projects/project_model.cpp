/*
 * Converts project rows between the backend's JSON and ProjectModel, including its nested
 * TeamMember and ProjectComponent records, and derives the funding percentage. fromJson reads each
 * column with the base::json helpers and fills defaults for missing money, counts, status and
 * flags. toJson writes the writable columns back in a fixed order through OrderedJsonObject,
 * writing an absent optional as JSON null. Nested lists go through the objectList and
 * insertObjectList templates, which hand each element to its own type's fromJson or toJson.
 */
#include "core/widgets/projects/project_model.h"

#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"

#include <QJsonArray>

#include <algorithm>

using namespace base::json;

namespace {

// An absent optional becomes an explicit JSON null rather than a dropped key, so the written
// object always carries the key.
QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
// An empty list stays an empty array, which a reader can tell apart from the null that stands for
// no list.
QJsonValue orNull(const std::optional<QStringList>& v) {
    return v ? QJsonValue(QJsonArray::fromStringList(*v)) : QJsonValue();
}

// Reads `key` as a list of T. A missing or null value gives nullopt, so "no list" and "empty list"
// stay distinct. A non-array, or any element that is not an object, throws AppException naming the
// key, so one bad element rejects the whole row.
template <typename T>
std::optional<QList<T>> objectList(const QJsonObject& row, const QString& key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isArray()) throw base::AppException(QStringLiteral("Invalid value for '%1': not a list").arg(key));
    QList<T> out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject()) {
            throw base::AppException(QStringLiteral("Invalid value for '%1': an element is not an object").arg(key));
        }
        // T must provide a static fromJson(QJsonObject), and any exception it throws passes
        // straight through to the caller.
        out.append(T::fromJson(e.toObject()));
    }
    return out;
}

// A list of nested records, each in its own key order; null without a list.
template <typename T>
void insertObjectList(base::OrderedJsonObject& o, const QString& key, const std::optional<QList<T>>& list) {
    // With no list, the key is still written, with the value null.
    if (!list) {
        o.insert(key, QJsonValue());
        return;
    }
    QList<base::OrderedJsonObject> objects;
    // Each element goes through its own toJson, so every nested record keeps its own key order.
    for (const T& item : *list) objects.append(item.toJson());
    o.insert(key, objects);
}

} // namespace

// user_id and role are required; name and avatar_url may be missing and stay nullopt.
TeamMember TeamMember::fromJson(const QJsonObject& json) {
    TeamMember m;
    m.userId = requireText(json, QStringLiteral("user_id"));
    m.role = requireText(json, QStringLiteral("role"));
    m.name = optionalText(json, QStringLiteral("name"));
    m.avatarUrl = optionalText(json, QStringLiteral("avatar_url"));
    return m;
}

// Keys are always written in the order user_id, role, name, avatar_url, with null for an absent
// name or avatar.
base::OrderedJsonObject TeamMember::toJson() const {
    return {{QStringLiteral("user_id"), userId},
            {QStringLiteral("role"), role},
            {QStringLiteral("name"), orNull(name)},
            {QStringLiteral("avatar_url"), orNull(avatarUrl)}};
}

ProjectComponent ProjectComponent::fromJson(const QJsonObject& json) {
    ProjectComponent c;
    c.name = requireText(json, QStringLiteral("name"));
    // Quantity is read as an optional integer and then demanded here, so a missing value fails
    // with a message that names 'quantity'.
    const auto quantity = optionalInteger(json, QStringLiteral("quantity"));
    if (!quantity) throw base::AppException(QStringLiteral("Invalid value for 'quantity': missing"));
    c.quantity = *quantity;
    // Only a JSON number passes this check, and an integer such as 5 counts because QJsonValue
    // stores every number as a double. A missing value or a string throws.
    const QJsonValue cost = json.value(QStringLiteral("estimated_cost"));
    if (!cost.isDouble()) throw base::AppException(QStringLiteral("Invalid value for 'estimated_cost': not a number"));
    c.estimatedCost = cost.toDouble();
    c.description = optionalText(json, QStringLiteral("description"));
    c.purchaseUrl = optionalText(json, QStringLiteral("purchase_url"));
    return c;
}

base::OrderedJsonObject ProjectComponent::toJson() const {
    base::OrderedJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("quantity"), quantity}};
    // The cost is written as raw text from jsonDecimalText instead of a JSON double, matching the
    // header's note that money keeps a fraction (100.0).
    o.insertRaw(QStringLiteral("estimated_cost"), base::jsonDecimalText(estimatedCost));
    o.insert(QStringLiteral("description"), orNull(description));
    o.insert(QStringLiteral("purchase_url"), orNull(purchaseUrl));
    return o;
}

// id, both timestamps, name, description, category and difficulty are required. The rest are
// optional or default to 0, "planning", false or true.
ProjectModel ProjectModel::fromJson(const QJsonObject& row) {
    ProjectModel p;
    p.id = requireText(row, QStringLiteral("id"));
    p.createdAt = requireDateTime(row, QStringLiteral("created_at"));
    p.updatedAt = requireDateTime(row, QStringLiteral("updated_at"));
    p.projectName = requireText(row, QStringLiteral("project_name"));
    p.projectDescription = requireText(row, QStringLiteral("project_description"));
    p.projectCategory = requireText(row, QStringLiteral("project_category"));
    p.difficultyLevel = requireText(row, QStringLiteral("difficulty_level"));
    p.estimatedDurationWeeks = optionalInteger(row, QStringLiteral("estimated_duration_weeks"));
    // A missing amount reads as 0 and does not throw.
    p.requiredBudget = numberOr(row, QStringLiteral("required_budget"), 0);
    p.currentFunding = numberOr(row, QStringLiteral("current_funding"), 0);
    p.fundingGoal = numberOr(row, QStringLiteral("funding_goal"), 0);
    p.componentsNeeded = objectList<ProjectComponent>(row, QStringLiteral("components_needed"));
    p.toolsRequired = optionalTextList(row, QStringLiteral("tools_required"));
    p.skillsRequired = optionalTextList(row, QStringLiteral("skills_required"));
    p.learningOutcomes = optionalTextList(row, QStringLiteral("learning_outcomes"));
    p.targetAudience = optionalText(row, QStringLiteral("target_audience"));
    // A missing status becomes "planning", the same value as the field's default.
    p.projectStatus = optionalText(row, QStringLiteral("project_status")).value_or(QStringLiteral("planning"));
    p.creatorId = optionalText(row, QStringLiteral("creator_id"));
    p.teamMembers = objectList<TeamMember>(row, QStringLiteral("team_members"));
    p.projectImageUrl = optionalText(row, QStringLiteral("project_image_url"));
    p.documentationUrl = optionalText(row, QStringLiteral("documentation_url"));
    p.videoUrl = optionalText(row, QStringLiteral("video_url"));
    p.githubRepoUrl = optionalText(row, QStringLiteral("github_repo_url"));
    p.viewsCount = integerOr(row, QStringLiteral("views_count"), 0);
    p.likesCount = integerOr(row, QStringLiteral("likes_count"), 0);
    p.donorCount = integerOr(row, QStringLiteral("donor_count"), 0);
    p.location = optionalText(row, QStringLiteral("location"));
    p.impactArea = optionalText(row, QStringLiteral("impact_area"));
    p.sdgGoals = optionalIntegerList(row, QStringLiteral("sdg_goals"));
    p.tags = optionalTextList(row, QStringLiteral("tags"));
    p.isFeatured = boolOr(row, QStringLiteral("is_featured"), false);
    // Unlike is_featured, a missing is_public defaults to true, so a row without the flag is
    // treated as public.
    p.isPublic = boolOr(row, QStringLiteral("is_public"), true);
    return p;
}

// id, created_at and updated_at are never written. Insertion order is the output order, so moving
// a line here reorders the JSON.
base::OrderedJsonObject ProjectModel::toJson() const {
    base::OrderedJsonObject o;
    o.insert(QStringLiteral("project_name"), projectName);
    o.insert(QStringLiteral("project_description"), projectDescription);
    o.insert(QStringLiteral("project_category"), projectCategory);
    o.insert(QStringLiteral("difficulty_level"), difficultyLevel);
    // With no estimate, the key is written as null.
    o.insert(QStringLiteral("estimated_duration_weeks"),
             estimatedDurationWeeks ? QJsonValue(*estimatedDurationWeeks) : QJsonValue());
    o.insertRaw(QStringLiteral("required_budget"), base::jsonDecimalText(requiredBudget));
    o.insertRaw(QStringLiteral("current_funding"), base::jsonDecimalText(currentFunding));
    o.insertRaw(QStringLiteral("funding_goal"), base::jsonDecimalText(fundingGoal));
    insertObjectList(o, QStringLiteral("components_needed"), componentsNeeded);
    o.insert(QStringLiteral("tools_required"), orNull(toolsRequired));
    o.insert(QStringLiteral("skills_required"), orNull(skillsRequired));
    o.insert(QStringLiteral("learning_outcomes"), orNull(learningOutcomes));
    o.insert(QStringLiteral("target_audience"), orNull(targetAudience));
    // The status is always written as text, never as null.
    o.insert(QStringLiteral("project_status"), projectStatus);
    o.insert(QStringLiteral("creator_id"), orNull(creatorId));
    insertObjectList(o, QStringLiteral("team_members"), teamMembers);
    o.insert(QStringLiteral("project_image_url"), orNull(projectImageUrl));
    o.insert(QStringLiteral("documentation_url"), orNull(documentationUrl));
    o.insert(QStringLiteral("video_url"), orNull(videoUrl));
    o.insert(QStringLiteral("github_repo_url"), orNull(githubRepoUrl));
    o.insert(QStringLiteral("views_count"), viewsCount);
    o.insert(QStringLiteral("likes_count"), likesCount);
    o.insert(QStringLiteral("donor_count"), donorCount);
    o.insert(QStringLiteral("location"), orNull(location));
    o.insert(QStringLiteral("impact_area"), orNull(impactArea));
    // The goals are written as an array of integers by hand, because orNull only handles text and
    // text lists.
    if (sdgGoals) {
        QJsonArray goals;
        for (int g : *sdgGoals) goals.append(g);
        o.insert(QStringLiteral("sdg_goals"), goals);
    } else {
        o.insert(QStringLiteral("sdg_goals"), QJsonValue());
    }
    o.insert(QStringLiteral("tags"), orNull(tags));
    o.insert(QStringLiteral("is_featured"), isFeatured);
    o.insert(QStringLiteral("is_public"), isPublic);
    return o;
}

// A goal of zero or less returns 0, so there is no division by zero. For example, 250 of 1000
// gives 25, 1500 of 1000 is clamped to 100, and negative funding is clamped to 0.
double ProjectModel::fundingPercentage() const {
    if (fundingGoal <= 0) return 0;
    return std::clamp(currentFunding / fundingGoal * 100.0, 0.0, 100.0);
}
