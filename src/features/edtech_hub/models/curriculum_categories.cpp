/*
 * Turns rows of the curriculum category tables into the header's structs. Each fromJson reads the
 * fields it keeps, then passes other known columns through the optional readers only for their
 * checks and discards those values. The three age categories share ageCategory, which fills id,
 * name and the age bounds, and each adds its own checks after it. Where a name is missing it
 * becomes an empty text, and missing integers take the defaults written here.
 */
#include "features/edtech_hub/models/curriculum_categories.h"

#include "platform/base/json_fields.h"

using namespace base::json;

namespace {

// Where optionalText yields no value the result is an empty text, not a missing one.
QString textOrEmpty(const QJsonObject& row, const QString& key) {
    return optionalText(row, key).value_or(QString());
}

// Reads each key only for the check inside optionalText; the values are thrown away, so that check
// is the only effect.
void checkTexts(const QJsonObject& row, std::initializer_list<const char*> keys) {
    for (const char* key : keys) optionalText(row, QString::fromLatin1(key));
}

void checkIntegers(const QJsonObject& row, std::initializer_list<const char*> keys) {
    for (const char* key : keys) optionalInteger(row, QString::fromLatin1(key));
}

// The fields every age category has.
template <typename T>
T ageCategory(const QJsonObject& row) {
    // T needs id, name, ageMin and ageMax; absent bounds read as 0, so a row with no ages gives
    // "0-0 years".
    T c;
    c.id = textFormOf(row, QStringLiteral("id"));
    c.name = textOrEmpty(row, QStringLiteral("name"));
    c.ageMin = integerOr(row, QStringLiteral("age_min"), 0);
    c.ageMax = integerOr(row, QStringLiteral("age_max"), 0);
    checkIntegers(row, {"display_order"});
    return c;
}

} // namespace

// With 8 and 12 this gives "8-12 years"; the bounds are neither ordered nor checked.
QString ageRangeText(qint64 ageMin, qint64 ageMax) {
    return QStringLiteral("%1-%2 years").arg(ageMin).arg(ageMax);
}

FllDivision FllDivision::fromJson(const QJsonObject& row) {
    auto c = ageCategory<FllDivision>(row);
    checkTexts(row, {"description"});
    checkIntegers(row, {"team_size_min", "team_size_max"});
    return c;
}

WroAgeCategory WroAgeCategory::fromJson(const QJsonObject& row) {
    auto c = ageCategory<WroAgeCategory>(row);
    checkTexts(row, {"description"});
    checkIntegers(row, {"team_size_min", "team_size_max"});
    return c;
}

CustomAgeCategory CustomAgeCategory::fromJson(const QJsonObject& row) {
    auto c = ageCategory<CustomAgeCategory>(row);
    checkTexts(row, {"focus_area", "learning_approach"});
    return c;
}

WroCompetitionCategory WroCompetitionCategory::fromJson(const QJsonObject& row) {
    WroCompetitionCategory c;
    c.id = textFormOf(row, QStringLiteral("id"));
    c.name = textOrEmpty(row, QStringLiteral("name"));
    c.robotType = optionalText(row, QStringLiteral("robot_type"));
    checkTexts(row, {"code", "description"});
    checkIntegers(row, {"display_order"});
    return c;
}

CustomComplexityLevel CustomComplexityLevel::fromJson(const QJsonObject& row) {
    CustomComplexityLevel c;
    c.id = textFormOf(row, QStringLiteral("id"));
    // A row without level_number counts as level 1, the same as the field's default.
    c.levelNumber = integerOr(row, QStringLiteral("level_number"), 1);
    c.name = textOrEmpty(row, QStringLiteral("name"));
    c.durationMinHours = optionalInteger(row, QStringLiteral("duration_min_hours"));
    c.durationMaxHours = optionalInteger(row, QStringLiteral("duration_max_hours"));
    checkIntegers(row, {"team_size_min", "team_size_max", "display_order"});
    checkTexts(row, {"characteristics"});
    return c;
}

QString CustomComplexityLevel::durationDisplay() const {
    // Both bounds are needed: 2 with no maximum gives "N/A", while 2 and 4 give "2-4 hours".
    if (!durationMinHours || !durationMaxHours) return QStringLiteral("N/A");
    return QStringLiteral("%1-%2 hours").arg(*durationMinHours).arg(*durationMaxHours);
}
