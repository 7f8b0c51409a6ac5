#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace velmora {

class ModelContext;
class ProjectSite;

// The site, other than `except`, that already answers to `domain` through its domain or one of
// its aliases (letter case ignored, as host names are), or none. Two sites on one name would both
// be reported as started while the address serves only one of them.
ProjectSite* siteUsingDomain(const ModelContext& context, const QString& domain,
                             std::optional<QUuid> except = std::nullopt);

// "The domain “shop.test” is already used by the site “Shop”."
QString domainTakenMessage(const QString& domain, const ProjectSite& owner);

} // namespace velmora
