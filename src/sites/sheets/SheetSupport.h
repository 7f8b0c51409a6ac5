#pragma once

#include "models/RuntimeEnums.h"
#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora {
class ModelContext;
class ProjectSite;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::sites {
class SiteManager;
}

namespace velmora::sites::sheets {

// Names, domains and commands lose spaces and tabs at both ends; line breaks stay.
QString trimSpacesAndTabs(const QString& text);

// The domain a sheet proposes for a name (`domainFromName`), "mysite.test" while the name is blank,
// empty when the name has nothing to make a domain from.
QString generatedDomain(const QString& name);

// The domain a new site gets: the typed one when `useCustom` (after the one domain check), else the
// one made from the trimmed name. Fails with the message to show.
Result<QString, QString> chosenDomain(const QString& trimmedName, bool useCustom,
                                      const QString& customDomain);

// Fails with "A site with this name already exists" when another site (not `except`) has exactly
// this name (case-sensitive).
Result<void, QString> checkDuplicateName(const ModelContext& context, const QString& trimmedName,
                                         std::optional<QUuid> except = std::nullopt);

// Fails with the message to show when another site (not `except`) already answers to `domain`.
Result<void, QString> checkDuplicateDomain(const ModelContext& context, const QString& domain,
                                           std::optional<QUuid> except = std::nullopt);

// Every environment of the type, in the store's order, whatever its installation state.
QList<RuntimeEnvironment*> runtimesOfType(const ModelContext& context, RuntimeType type);

// A saved site's certificate: for a ".test" domain the site manager makes (or removes) it and the
// store is saved again; any other domain only gets `hasSSL` set. The work outlives the sheet that
// asked for it and is dropped when the site is deleted meanwhile. `done` (optional) runs last.
void applyCertificateChoice(SiteManager& siteManager, ModelContext& context, ProjectSite& site, bool enable,
                            std::function<void()> done = {});

} // namespace velmora::sites::sheets
