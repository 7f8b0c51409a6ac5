/*
 * Words the removal prompt from the environment's state and the sites that refer to it. The
 * message joins the question, the usage sentence and, for an installed environment, an offer to
 * remove the installation as well, with a blank line between them.
 */
#include "runtimes/views/EnvironmentRemoval.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "runtimes/views/EnvironmentPresentation.h"

namespace velmora::runtimes::views {

// Matches by id rather than by pointer. The inner loop stops at the first match, so a site listing
// the environment twice still counts once; one user is named, while three give only "used by 3
// project sites".
QString siteUsageDescription(const RuntimeEnvironment& environment, const QList<ProjectSite*>& sites) {
    QList<ProjectSite*> users;
    for (ProjectSite* site : sites)
        for (RuntimeEnvironment* used : site->environments())
            if (used->id() == environment.id()) {
                users.append(site);
                break;
            }
    if (users.isEmpty())
        return QStringLiteral("This environment is not currently used by any project sites.");
    if (users.size() == 1)
        return QStringLiteral("This environment is used by 1 project site: ") + users.first()->name();
    return QStringLiteral("This environment is used by %1 project sites.").arg(users.size());
}

QString removalMessage(const RuntimeEnvironment& environment, const QList<ProjectSite*>& sites) {
    QStringList texts{QStringLiteral("Are you sure you want to remove '") + environment.name() + QStringLiteral("'?"),
                      siteUsageDescription(environment, sites)};
    if (environment.isInstalled())
        texts.append(QStringLiteral("You can also choose to remove the ") +
                     runtimePresentation(environment.runtimeType()).text + QLatin1Char(' ') + environment.version() +
                     QStringLiteral(" installation from your system."));
    return texts.join(QStringLiteral("\n\n"));
}

// Carries a plain "&"; escaping it for a button is left to the dialog.
QString removeWithInstallationLabel(const RuntimeEnvironment& environment) {
    return QStringLiteral("Remove Environment & ") + runtimePresentation(environment.runtimeType()).text +
           QStringLiteral(" Installation");
}

} // namespace velmora::runtimes::views
