#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>

namespace velmora {

class ModelContext;
class ProjectSite;
class RuntimeEnvironment;

// What the configuration import needs of the site manager: the known sites, and creating a site
// with its Ruby environment. The site manager fills this in; until then the store does.
class SiteRegistry {
public:
    virtual ~SiteRegistry() = default;
    virtual QList<ProjectSite*> sites() const = 0;
    // Takes ownership of the environment. Creates the site with automatic start off and no
    // organization; on failure nothing is left behind.
    virtual Result<ProjectSite*, QString> createSite(const QString& name, const QString& projectPath,
                                                     RuntimeEnvironment* rubyEnvironment,
                                                     const QString& domain) = 0;
};

// Sites straight in the persistent store: the site and its environment are inserted and saved.
class StoreSiteRegistry : public SiteRegistry {
public:
    explicit StoreSiteRegistry(ModelContext& context);
    QList<ProjectSite*> sites() const override;
    Result<ProjectSite*, QString> createSite(const QString& name, const QString& projectPath,
                                             RuntimeEnvironment* rubyEnvironment,
                                             const QString& domain) override;

private:
    ModelContext& m_context;
};

} // namespace velmora
