#pragma once
// The curriculum categories inside the frameworks, one row each of the
// table named: FLL divisions, WRO age and competition categories, and the
// custom curriculum's age categories and complexity levels.

#include <QJsonObject>
#include <QString>

#include <optional>

// The age span of a category as "<min>-<max> years".
QString ageRangeText(qint64 ageMin, qint64 ageMax);

struct FllDivision {                   // fll_divisions
    QString id;
    QString name;
    qint64 ageMin = 0;
    qint64 ageMax = 0;
    static FllDivision fromJson(const QJsonObject& row);
    QString ageRange() const { return ageRangeText(ageMin, ageMax); }
};

struct WroAgeCategory {                // wro_age_categories
    QString id;
    QString name;
    qint64 ageMin = 0;
    qint64 ageMax = 0;
    static WroAgeCategory fromJson(const QJsonObject& row);
    QString ageRange() const { return ageRangeText(ageMin, ageMax); }
};

struct CustomAgeCategory {             // custom_age_categories
    QString id;
    QString name;
    qint64 ageMin = 0;
    qint64 ageMax = 0;
    static CustomAgeCategory fromJson(const QJsonObject& row);
    QString ageRange() const { return ageRangeText(ageMin, ageMax); }
};

struct WroCompetitionCategory {        // wro_competition_categories
    QString id;
    QString name;
    std::optional<QString> robotType;
    static WroCompetitionCategory fromJson(const QJsonObject& row);
};

struct CustomComplexityLevel {         // custom_complexity_levels
    QString id;
    qint64 levelNumber = 1;
    QString name;
    std::optional<qint64> durationMinHours;
    std::optional<qint64> durationMaxHours;
    static CustomComplexityLevel fromJson(const QJsonObject& row);
    // "<min>-<max> hours" when both are known, else "N/A".
    QString durationDisplay() const;
};
