#include "sites/rails/ModelRegistry.h"

#include "models/ProjectSite.h"

#include "platform/TaskOwner.h"
#include "platform/MainThread.h"
#include "platform/ReleaseOnWorker.h"
#include "sites/rails/ModelDiscovery.h"
#include "sites/rails/SchemaFileDiscovery.h"

#include <memory>

namespace velmora {

std::vector<ActiveRecordModel> ModelRegistry::loadFromSchema(const QString& projectPath) {
    return ModelDiscovery::discoverModels(SchemaFileDiscovery::discoverSchemaFiles(projectPath));
}

ModelRegistry::ModelRegistry(TaskOwner& background, Loader loader, QObject* parent)
    : QObject(parent)
    , m_background(background)
    , m_loader(std::move(loader)) {}

void ModelRegistry::setModels(std::vector<ActiveRecordModel> models) {
    std::vector<ActiveRecordModel> previous = std::exchange(m_models, std::move(models));
    emit modelsChanged();
    // The screens have the new models; the previous ones are freed on the loading worker.
    releaseOnWorker(m_background, std::move(previous));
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
    const JobTracker::Ticket load = m_loads.start();
    setIsLoading(true);

    // Only values cross to the background: the path, the load's ticket and the loader. The guard is
    // copied there but read on the main thread alone, so a registry closed with its screen before
    // the load ends is simply not updated.
    QPointer<ModelRegistry> registry(this);
    m_background.async([registry, load, projectPath, loader = m_loader] {
        auto models = std::make_shared<std::vector<ActiveRecordModel>>(loader(projectPath));
        postTo(registry, [load, models](ModelRegistry& target) { target.finish(load, std::move(*models)); });
    });
}

void ModelRegistry::finish(const JobTracker::Ticket& load, std::vector<ActiveRecordModel> models) {
    if (load.isStale())
        return; // overtaken: a newer load publishes instead
    setModels(std::move(models));
    setIsLoading(false);
    setLastUpdated(QDateTime::currentDateTime());
}

ProjectSite* ModelRegistry::site() const {
    return m_site;
}

} // namespace velmora
