/*
 * Lists the Feature values in declaration order and names each one; toString adds the "Feature."
 * prefix. Adding a Feature needs an entry both in allFeatures and in the switch.
 */
#include "flavour/feature.h"

const QList<Feature>& allFeatures() {
    // Built once on the first call and returned by reference after that.
    static const QList<Feature> all = {Feature::donorManagement, Feature::hrAndPayroll,
                                       Feature::monitoringAndEvaluation, Feature::inventory,
                                       Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile};
    return all;
}

QString featureName(Feature feature) {
    switch (feature) {
    case Feature::donorManagement: return QStringLiteral("donorManagement");
    case Feature::hrAndPayroll: return QStringLiteral("hrAndPayroll");
    case Feature::monitoringAndEvaluation: return QStringLiteral("monitoringAndEvaluation");
    case Feature::inventory: return QStringLiteral("inventory");
    case Feature::socialFeed: return QStringLiteral("socialFeed");
    case Feature::virtualLabs: return QStringLiteral("virtualLabs");
    case Feature::personalProfile: return QStringLiteral("personalProfile");
    }
    // Reached only for a value outside the enum; toString then yields just "Feature.".
    return {};
}

QString toString(Feature feature) { return QStringLiteral("Feature.") + featureName(feature); }
