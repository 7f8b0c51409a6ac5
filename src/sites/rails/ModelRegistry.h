#pragma once

#include "platform/JobTracker.h"
#include "sites/rails/ModelRecords.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class TaskOwner;
class ProjectSite;

// The ActiveRecord models of one site's Rails project, for the visual query builder. A load has
// the schema files found and parsed and the models derived off the main thread, and publishes the
// result on the main thread; until then the previous models stay, so a reload does not blank the
// screen. Each load overtakes the ones before it: a result that arrives after a newer load started
// is dropped, so a slow earlier load can neither replace the newer site's models nor end the
// loading state while the newer load still runs.
class ModelRegistry : public QObject {
    Q_OBJECT
public:
    // Reads a project folder into models; runs on the background queue with nothing but the path.
    using Loader = std::function<std::vector<ActiveRecordModel>(const QString& projectPath)>;

    // The schema files found and parsed, and the models derived from them.
    static std::vector<ActiveRecordModel> loadFromSchema(const QString& projectPath);

    explicit ModelRegistry(TaskOwner& background, Loader loader = loadFromSchema,
                           QObject* parent = nullptr);

    const std::vector<ActiveRecordModel>& models() const { return m_models; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QDateTime> lastUpdated() const { return m_lastUpdated; }
    // The project folder of the most recent load, also when that load found no models.
    std::optional<QString> siteProjectPath() const { return m_siteProjectPath; }

    void setModels(std::vector<ActiveRecordModel> models);
    void setIsLoading(bool loading);
    void setLastUpdated(std::optional<QDateTime> when);

    // Call on the main thread. Never fails: a project without schema files, a missing folder or an
    // unreadable schema all end as a completed load with whatever models could be derived.
    void loadModels(const QString& projectPath);
    // The same for a site's project folder; the site is kept as site() until the next load.
    void loadModels(ProjectSite& site);
    ProjectSite* site() const;

signals:
    void modelsChanged();
    void isLoadingChanged();
    void lastUpdatedChanged();

private:
    void start(const QString& projectPath, ProjectSite* site);
    void finish(const JobTracker::Ticket& load, std::vector<ActiveRecordModel> models);

    TaskOwner& m_background;
    Loader m_loader;
    JobTracker m_loads; // only the newest load's result is published
    std::vector<ActiveRecordModel> m_models;
    bool m_isLoading = false;
    std::optional<QDateTime> m_lastUpdated;
    std::optional<QString> m_siteProjectPath;
    QPointer<ProjectSite> m_site;
};

} // namespace velmora
