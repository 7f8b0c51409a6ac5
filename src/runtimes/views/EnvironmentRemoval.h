#pragma once

#include "runtimes/InstallationRemoval.h"

#include <QList>
#include <QString>

namespace velmora {
class ProjectSite;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::runtimes::views {

// The texts of the "Remove Environment" prompt; the removal of the installation folder itself is
// runtimes/InstallationRemoval.h.
QString siteUsageDescription(const RuntimeEnvironment& environment, const QList<ProjectSite*>& sites);
QString removalMessage(const RuntimeEnvironment& environment, const QList<ProjectSite*>& sites);
QString removeWithInstallationLabel(const RuntimeEnvironment& environment);

} // namespace velmora::runtimes::views
