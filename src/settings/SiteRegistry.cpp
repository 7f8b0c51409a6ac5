/*
 * Keeps sites directly in the model context: reading fetches them, and creating one inserts it
 * with its environment, saves, and undoes the insertion if the save fails.
 */
#include "settings/SiteRegistry.h"

#include "models/ModelContext.h"

namespace velmora {

StoreSiteRegistry::StoreSiteRegistry(ModelContext& context)
    : m_context(context) {}

QList<ProjectSite*> StoreSiteRegistry::sites() const {
    return m_context.fetch<ProjectSite>();
}

Result<ProjectSite*, QString> StoreSiteRegistry::createSite(const QString& name, const QString& projectPath,
                                                            RuntimeEnvironment* rubyEnvironment,
                                                            const QString& domain) {
    auto* site = new ProjectSite(name, projectPath, domain);
    site->setAutoStart(false);
    site->addEnvironment(rubyEnvironment);
    m_context.insert(site); // the environment joins the context with the site
    const auto saved = m_context.save();
    if (saved)
        return site;
    // Both objects are taken out by name, the environment too, so that neither stays in the
    // context after the failure.
    m_context.remove(site);
    m_context.remove(rubyEnvironment);
    return Result<ProjectSite*, QString>::failure(saved.error().message);
}

} // namespace velmora
