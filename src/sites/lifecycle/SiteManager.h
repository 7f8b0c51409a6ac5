#pragma once

#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {
class TaskOwner;
class ProjectSite;
class RuntimeEnvironment;
class SiteRunner;
struct ProjectProcess;
namespace serving {
class CaddyManager;
class HostsFileManager;
class SSLCertificateGenerator;
} // namespace serving
} // namespace velmora

namespace velmora::sites {

struct SiteManagerStatus {
    int totalSites = 0;
    int runningSites = 0;
    int autoStartSites = 0;
    bool caddyRunning = false;
};

// Starts and stops sites end to end: Caddy is started on demand, the site is registered with it,
// its processes are started through the site runner and Caddy reloads its configuration. A stop
// that leaves no listed site running stops Caddy. Lives on the main thread; every completion is
// called there.
class SiteManager : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const Result<void, QString>&)>;

    SiteManager(serving::CaddyManager& caddy, SiteRunner& runner, serving::HostsFileManager& hosts,
                serving::SSLCertificateGenerator& certificates, QObject* parent = nullptr);
    ~SiteManager() override;

    const QList<QPointer<ProjectSite>>& sites() const { return m_sites; }
    QList<ProjectSite*> activeSites() const;
    // The sites of this run; the application loads the stored sites here at start, so auto-start
    // and stop-all see every site. A site already listed is not added twice.
    void addSite(ProjectSite* site);
    void setSites(const QList<ProjectSite*>& sites);

    void startSite(ProjectSite* site, Completion completion);
    void startSite(ProjectSite* site, const ProjectProcess& process, Completion completion);
    void stopSite(ProjectSite* site, Completion completion);
    void restartSite(ProjectSite* site, Completion completion);
    void autoStartSites();
    void stopAllSites();
    void refreshActiveSites();
    void ensureCaddyRunning(Completion completion = {});

    ProjectSite* createSite(const QString& name, const QString& projectPath, RuntimeEnvironment* environment,
                            const std::optional<QString>& domain, bool autoStart,
                            const std::optional<QString>& organizationId, QObject* owner);
    void enableSSL(ProjectSite* site, Completion completion = {});
    void disableSSL(ProjectSite* site, Completion completion = {});
    void cleanupHostsFile();
    // Stops the site's processes and takes its domain out of the hosts file, then hands the site to
    // `deleteRecord` (the store's delete and save); the record is kept when a step fails.
    void removeSite(ProjectSite* site, std::function<Result<void, QString>(ProjectSite*)> deleteRecord,
                    Completion completion);

    SiteManagerStatus status() const;

signals:
    void sitesChanged();
    void activeSitesChanged();
    // A running site's process ended without a stop; `message` gives its exit code and last lines.
    void siteFailed(ProjectSite* site, const QString& message);

private:
    void siteProcessExited(ProjectSite* site, const QString& message);
    using Start = std::function<void(ProjectSite&, Completion)>;
    void startThrough(ProjectSite* site, Start start, const QString& okSuffix, const QString& failPrefix,
                      Completion completion);
    void reloadAfterStart(const QString& successLine, Completion completion);

    serving::CaddyManager& m_caddy;
    SiteRunner& m_runner;
    serving::HostsFileManager& m_hosts;
    serving::SSLCertificateGenerator& m_certificates;
    QList<QPointer<ProjectSite>> m_sites;
    QList<QPointer<ProjectSite>> m_activeSites;
    std::vector<Completion> m_caddyWaiters; // callers waiting for a Caddy start under way
    std::unique_ptr<TaskOwner> m_queue; // certificate removal; last member, waited for first
};

} // namespace velmora::sites
