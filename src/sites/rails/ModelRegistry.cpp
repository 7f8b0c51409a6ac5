#include "sites/rails/ModelRegistry.h"

#include "models/ProjectSite.h"

#include "platform/DispatchQueue.h"
#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/SchemaFileDiscovery.h"

#include <QPointer>

namespace velmora {

ModelRegistry::ModelRegistry(QObject* parent)
    : QObject(parent) {}

void ModelRegistry::setModels(std::vector<ActiveRecordModel> models) {
    m_models = std::move(models);
    emit modelsChanged();
}

void ModelRegistry::setIsLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ModelRegistry::setLastUpdated(std::optional<QDateTime> when) {
    m_lastUpdated = std::move(when);
    emit lastUpdatedChanged();
}

void ModelRegistry::loadModels(const QString& projectPath) {
    start(projectPath, nullptr);
}

void ModelRegistry::loadModels(ProjectSite& site) {
    start(site.projectPath(), &site);
}

void ModelRegistry::start(const QString& projectPath, ProjectSite* site) {
    m_siteProjectPath = projectPath;
    m_site = site;
    setIsLoading(true);

    // Only the path crosses to the background; the registry is touched on the main thread alone,
    // and a registry closed with its screen before the load ends is simply not updated.
    QPointer<ModelRegistry> registry(this);
    DispatchQueue::global().async([registry, projectPath] {
        std::vector<SchemaFile> files = SchemaFileDiscovery::discoverSchemaFiles(projectPath);
        auto models = std::make_shared<std::vector<ActiveRecordModel>>(ModelDiscovery::discoverModels(files));
        runOnMain([registry, models] {
            if (!registry)
                return;
            registry->setModels(std::move(*models));
            registry->setIsLoading(false);
            registry->setLastUpdated(QDateTime::currentDateTime());
        });
    });
}

ProjectSite* ModelRegistry::site() const {
    return m_site;
}

} // namespace velmora
