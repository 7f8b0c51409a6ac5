#pragma once

#include "platform/Result.h"
#include "platform/TaskOwner.h"
#include "serving/ServingPaths.h"
#include "serving/ServingSettings.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace velmora {
class CommandExecutor;
class PrivilegedRunner;
} // namespace velmora

namespace velmora::serving {

struct DNSMasqError {
    enum class Code { CompilationFailed, InstallationFailed, NotInstalled, ExtractionFailed, Cancelled };
    Code code = Code::InstallationFailed;
    QString detail;
    QString message() const;
};

using DNSMasqOutcome = Result<void, DNSMasqError>;

// Provides dnsmasq: the distribution's (/usr/sbin/dnsmasq) when it is there, as for Caddy, else
// built from its source archive into ~/.velmora/bin; and writes its configuration and the .test
// resolver. Observable state changes on the main thread; the download, unpacking and build
// run on a worker. The archive must match its pinned SHA-256 before it is unpacked, and the built
// program stands at its final path only once it has answered --version.
class DNSMasqManager : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const DNSMasqOutcome&)>;

    DNSMasqManager(ServingPaths paths, ServingSettings settings, CommandExecutor& executor,
                   PrivilegedRunner& runner, QObject* parent = nullptr);
    ~DNSMasqManager() override;

    bool isInstalling() const { return m_isInstalling; }
    QString installationProgress() const { return m_progress; }
    bool isInstalled() const { return m_isInstalled; }
    // The program that runs: the managed build when there is one, else the distribution's.
    static QString programPath(const ServingPaths& paths);

    void checkInstallation();
    void install(Completion completion);
    void cancelInstallation();
    DNSMasqOutcome uninstall();
    void getVersion(std::function<void(const Result<QString, DNSMasqError>&)> completion);

    Result<QString, DNSMasqError> createConfiguration(); // the path of dnsmasq.conf
    void configureSystemResolver(Completion completion);
    // After a successful configureSystemResolver(): whether systemd-resolved was also reloaded
    // (a drop-in left unread until resolved next starts still counts as success).
    bool resolverReloaded() const { return m_resolverReloaded; }

signals:
    void stateChanged();

private:
    struct Job;
    void setProgress(const QString& text);
    DNSMasqOutcome runInstallation(const std::shared_ptr<Job>& job);
    DNSMasqOutcome compile(const std::shared_ptr<Job>& job, const QString& sourceDir);
    void post(std::function<void()> block);
    void setCompileTicker(bool on);

    ServingPaths m_paths;
    ServingSettings m_settings;
    CommandExecutor& m_executor;
    PrivilegedRunner& m_runner;
    bool m_isInstalling = false;
    bool m_isInstalled = false;
    bool m_resolverReloaded = false;
    QString m_progress;
    std::shared_ptr<Job> m_job;
    QPointer<QTimer> m_ticker;               // the animated progress text while the build runs
    const QPointer<DNSMasqManager> m_self{this}; // copied by workers, never read as a raw pointer
    // Declared last, so it goes first: the installation, version and resolver work of this object.
    TaskOwner m_tasks{QStringLiteral("com.velmora.dnsmasq"), TaskOwner::Kind::Concurrent,
                      std::chrono::seconds(30)};
};

class ServerProcess;

// Runs the dnsmasq program with the configuration file for as long as the application wants it,
// as a server process of the application's launcher: nothing waits on the main thread for it.
class DnsmasqProcess : public QObject {
    Q_OBJECT
public:
    using Started = std::function<void(const Result<void, QString>&)>;

    DnsmasqProcess(ServingPaths paths, QObject* parent = nullptr);
    ~DnsmasqProcess() override;

    // The managed program, or the distribution's when none is installed.
    QString programPath() const;
    // Launches dnsmasq and answers on this object's thread once it has stayed up for the start
    // check's pause (750 ms; tests may change it): a dnsmasq that ends at once (its port is taken,
    // say) is a failure with dnsmasq's own words.
    void start(Started done);
    void setStartCheckDelay(std::chrono::milliseconds delay) { m_startCheckDelay = delay; }
    void stop();
    bool isRunning() const;
    std::optional<qint64> processId() const;
    // The command-line argument that marks Velmora's dnsmasq: its configuration file.
    QString configArgument() const;

signals:
    void runningChanged(bool running);

private:
    ServingPaths m_paths;
    QPointer<ServerProcess> m_process;
    QString m_lastOutput; // of the dnsmasq that ended last, for a start's failure reason
    std::chrono::milliseconds m_startCheckDelay{750};
};

} // namespace velmora::serving
