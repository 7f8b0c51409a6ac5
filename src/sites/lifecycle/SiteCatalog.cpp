/*
 * Answers site discovery's questions from the model store and adds new sites to it. A caller asks
 * hasSiteAt first, picks from environmentsByName, then calls createSite and passes the saved
 * result to handOver. All of them share one ModelContext, held by reference, which must outlive
 * the catalog.
 */
#include "sites/lifecycle/SiteCatalog.h"

#include "models/SiteDomains.h"

#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"

#include <QCollator>

namespace velmora::sites {

StoreSiteCatalog::StoreSiteCatalog(ModelContext& context, HandOver handOver)
    : m_context(context)
    , m_handOver(std::move(handOver)) {}

// Compares paths as exact text, so the same folder written with a trailing slash counts as a
// different one.
Result<bool, QString> StoreSiteCatalog::hasSiteAt(const QString& projectPath) {
    FetchDescriptor<ProjectSite> byPath;
    byPath.predicate = [&](const ProjectSite& site) { return site.projectPath() == projectPath; };
    return !m_context.fetch(byPath).isEmpty();
}

Result<QList<RuntimeEnvironment*>, QString> StoreSiteCatalog::environmentsByName() {
    // The localized standard comparison: case-insensitive, digit runs by value.
    QCollator collator;
    // With numeric mode "Ruby 3.9" sorts before "Ruby 3.10"; plain text order would reverse them.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    FetchDescriptor<RuntimeEnvironment> byName;
    byName.sortBy = [&](const RuntimeEnvironment& a, const RuntimeEnvironment& b) {
        return collator.compare(a.name(), b.name()) < 0;
    };
    return m_context.fetch(byName);
}

Result<ProjectSite*, QString> StoreSiteCatalog::createSite(const QString& name, const QString& projectPath,
                                                           const QString& domain, RuntimeEnvironment* ruby,
                                                           RuntimeEnvironment* node) {
    // Checked before anything is created, so a taken domain leaves the store untouched.
    if (const ProjectSite* owner = siteUsingDomain(m_context, domain))
        return Result<ProjectSite*, QString>::failure(domainTakenMessage(domain, *owner));
    auto* site = new ProjectSite(name, projectPath, domain);
    // Either environment may be null and is then left out. Both are attached before the insert, so
    // the single save below covers the site with its links.
    if (ruby)
        site->addEnvironment(ruby);
    if (node)
        site->addEnvironment(node);
    m_context.insert(site);
    auto saved = m_context.save();
    if (!saved)
        return Result<ProjectSite*, QString>::failure(saved.error().message);
    return site;
}

// Without a hand-over function this reports success.
Result<void, QString> StoreSiteCatalog::handOver(ProjectSite* site) {
    return m_handOver ? m_handOver(site) : Result<void, QString>();
}

} // namespace velmora::sites
