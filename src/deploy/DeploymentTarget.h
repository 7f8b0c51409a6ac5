#pragma once

#include <QString>
#include <QUuid>
#include <QVariantMap>

namespace velmora {

// The kind of a deployment target, by its raw value ("hatchbox", "kamal", ...). Any string makes a
// kind; equality is exact.
struct DeploymentType {
    QString rawValue;
    friend bool operator==(const DeploymentType&, const DeploymentType&) = default;
};

// Where a site deploys: built from the site's settings by the site record.
struct DeploymentTarget {
    QUuid id;
    QString name;
    DeploymentType type;
    QVariantMap configuration;
};

} // namespace velmora
