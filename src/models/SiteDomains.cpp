/*
 * Finds the site that already holds a domain name and words the message that reports the clash.
 */
#include "models/SiteDomains.h"

#include "models/ModelContext.h"
#include "models/ProjectSite.h"

namespace velmora {

ProjectSite* siteUsingDomain(const ModelContext& context, const QString& domain, std::optional<QUuid> except) {
    const QString wanted = domain.trimmed();
    // A blank name counts as free, so a field not yet filled in clashes with nothing.
    if (wanted.isEmpty())
        return nullptr;
    // No sort is given, so if several sites match, the one returned depends on fetch order.
    const auto owners = context.fetch<ProjectSite>({[&](const ProjectSite& site) {
                                                        return (!except || site.id() != *except) &&
                                                               site.allDomains().contains(wanted, Qt::CaseInsensitive);
                                                    },
                                                    {}});
    return owners.isEmpty() ? nullptr : owners.first();
}

QString domainTakenMessage(const QString& domain, const ProjectSite& owner) {
    return QStringLiteral("The domain “%1” is already used by the site “%2”.").arg(domain.trimmed(), owner.name());
}

} // namespace velmora
