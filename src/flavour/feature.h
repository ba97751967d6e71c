#pragma once
// The application's modules, in their fixed order: pages and navigation entries
// are always listed in this order.

#include <QList>
#include <QString>

enum class Feature {
    donorManagement,
    hrAndPayroll,
    monitoringAndEvaluation,
    inventory,
    socialFeed,
    virtualLabs,
    personalProfile,
};

// Every Feature value in declaration order.
const QList<Feature>& allFeatures();

// The value's name ("socialFeed").
QString featureName(Feature feature);
// The text form, "Feature." followed by the name ("Feature.socialFeed").
QString toString(Feature feature);
