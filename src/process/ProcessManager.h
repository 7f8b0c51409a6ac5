#pragma once

#include "models/SiteProcessController.h"
#include "process/LogStream.h"
#include "process/ProcessGroupRecord.h"
#include "process/ProcessLaunch.h"
#include "process/ProcessManagerError.h"
#include "process/SiteServices.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>

namespace velmora {

class PortManager;
class ProjectSite;
class RuntimeEnvironment;
class SiteProcess;

// Starts and stops the long-running processes of sites: each through `bash -c` (bash found on the
// PATH the process gets) in a process group of its own, with the site runtime's environment, the
// project's dotenv files and its port, its output streamed into the site's log stream. Running processes are kept by site
// id. Start and stop block their (background) caller; stopping waits at most a few seconds.
class ProcessManager : public SiteProcessController {
public:
    struct Services {
        PortManager& ports;
        LogStreamTable& logStreams;
        SiteMailSettings& mail;
        DebugSessions& debug;
        // Rebuilds the Ruby shims before a Ruby process starts; an error is only logged.
        std::function<Result<void, QString>()> rehashRubyShims;
        // Where the process groups started are recorded, so the next launch ends those a killed
        // run left behind (ProcessGroupRecord); empty records nothing.
        QString processRecordFile = {};
    };
    using Error = ProcessManagerError;

    // Ends the site processes an earlier run left running (see Services::processRecordFile).
    explicit ProcessManager(Services services);
    ~ProcessManager() override; // stops every site's processes

    // The calls take a value copy of the site (ProjectSite::snapshot()), so they run on any thread.
    Result<void, Error> start(const SiteSnapshot& site);
    Result<void, Error> start(const SiteSnapshot& site, const ProjectProcess& process);
    void stop(const SiteSnapshot& site);
    // Ends every process of every site (the application is quitting).
    void stopAll();

    // SiteProcessController, for the site record: the same, with the error's message.
    Result<void, QString> startSite(const SiteSnapshot& site) override;
    Result<void, QString> startSite(const SiteSnapshot& site, const ProjectProcess& process) override;
    void stopSite(const SiteSnapshot& site) override;
    void setExitObserver(ExitObserver observer) override;

    // The live log of a site, for the log viewer (on the main thread).
    std::unique_ptr<LogSubscription> logStream(const ProjectSite& site);
    void removeLogStream(const ProjectSite& site);

    // The command line that runs a package.json script with the environment's package manager.
    static QString scriptRunCommand(const QString& scriptName, const RuntimeEnvironment* environment);

    bool isRunning(const QUuid& siteId) const;
    // The processes of a running site with the ports they were given.
    QList<ProjectProcess> processes(const QUuid& siteId) const;
    QList<qint64> processIds(const QUuid& siteId) const;

    // How long a stop waits after SIGTERM before it sends SIGKILL.
    static constexpr std::chrono::milliseconds kKillDelay{2000};

private:
    using Running = QList<std::shared_ptr<SiteProcess>>;

    // Gives the processes their ports; `httpPort` is the site's, or one taken for this run.
    Result<void, Error> assignPorts(int& httpPort, QList<ProjectProcess>& processes);
    Result<void, Error> launchAll(const SiteRef& site, const QList<ProjectProcess>& processes,
                                  const RuntimeSnapshot& runtime, int httpPort, int ownPort);
    Result<std::shared_ptr<SiteProcess>, Error>
    launchProcess(const ProjectProcess& process, const RuntimeSnapshot& runtime, const SiteRef& site);
    void rehashShims(const RuntimeSnapshot& runtime);
    void record(const SiteRef& site, Running processes, QList<ProjectProcess> resolved, int httpPort,
                int ownPort);
    void configureMail(const SiteRef& site);
    void releasePorts(const QList<ProjectProcess>& processes, int httpPort, int ownPort);
    void endDebugSessions(const Running& processes);
    void terminate(const Running& processes);
    // A process of the site ended on its own: the site's run ends and the observer is told. The
    // site's processes are handed back, to be let go of once the relay's lock is released (each
    // joins its reading thread, which may be waiting for that lock).
    Running processFinished(const QUuid& siteId);
    struct Ended;
    std::optional<Ended> takeIfEnded(const QUuid& siteId);
    void release(const Ended& ended);
    Result<void, Error> failIfEnded(const SiteRef& site);

    Services m_services;
    ProcessGroupRecord m_groups{m_services.processRecordFile};
    mutable std::mutex m_mutex;
    QHash<QUuid, Running> m_running;
    // What each running site was started with: its processes with their ports, and the HTTP port
    // taken for the run when the site had none (released at stop).
    struct Started {
        SiteRef site;
        QList<ProjectProcess> processes;
        int httpPort = 0;
        int ownPort = 0;
    };
    QHash<QUuid, Started> m_started;
    // What the reading threads of the processes reach this manager through; cleared (under its
    // lock) when the manager goes, so a process that ends later finds no one.
    struct ExitRelay {
        std::mutex mutex;
        ProcessManager* owner = nullptr;
        ExitObserver observer;
    };
    std::shared_ptr<ExitRelay> m_relay = std::make_shared<ExitRelay>();
    // What the reading threads hand their output through to the log streams and the debug
    // sessions; closed when the manager goes, so a reader that outlives its bounded join (or its
    // process) delivers to no one. The readers share the lock, the closing takes it alone.
    struct OutputRelay {
        std::shared_mutex mutex;
        bool open = true;
    };
    std::shared_ptr<OutputRelay> m_output = std::make_shared<OutputRelay>();
};

} // namespace velmora
