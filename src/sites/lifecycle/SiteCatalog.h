#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>

#include <functional>

namespace velmora {
class ModelContext;
class ProjectSite;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::sites {

// The sites that exist and how a new one is added, as far as discovery needs them. Called on
// the main thread only.
class SiteCatalog {
public:
    virtual ~SiteCatalog() = default;

    virtual Result<bool, QString> hasSiteAt(const QString& projectPath) = 0;
    // Every runtime environment, in name order.
    virtual Result<QList<RuntimeEnvironment*>, QString> environmentsByName() = 0;
    // Makes, inserts and saves the site.
    virtual Result<ProjectSite*, QString> createSite(const QString& name, const QString& projectPath,
                                                     const QString& domain, RuntimeEnvironment* ruby,
                                                     RuntimeEnvironment* node) = 0;
    // Hands a new saved site to the site list and the web server; the error is the web server's.
    virtual Result<void, QString> handOver(ProjectSite* site) = 0;
};

// The catalog over the store's main context; `handOver` is the application's wiring to the site
// manager and the Caddy manager.
class StoreSiteCatalog : public SiteCatalog {
public:
    using HandOver = std::function<Result<void, QString>(ProjectSite*)>;
    StoreSiteCatalog(ModelContext& context, HandOver handOver);

    Result<bool, QString> hasSiteAt(const QString& projectPath) override;
    Result<QList<RuntimeEnvironment*>, QString> environmentsByName() override;
    Result<ProjectSite*, QString> createSite(const QString& name, const QString& projectPath,
                                             const QString& domain, RuntimeEnvironment* ruby,
                                             RuntimeEnvironment* node) override;
    Result<void, QString> handOver(ProjectSite* site) override;

private:
    ModelContext& m_context;
    HandOver m_handOver;
};

} // namespace velmora::sites
