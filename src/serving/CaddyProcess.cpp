// The Caddy process and its configuration loads: start, stop, reload, validation.
#include "serving/CaddyManager.h"

#include "models/ProjectSite.h"
#include "platform/CommandExecutor.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"
#include "serving/CaddyAdminClient.h"
#include "serving/CaddyLaunch.h"
#include "serving/ServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace velmora::serving {

namespace {
CaddyOutcome failed(CaddyManagerError::Code code, const QString& detail = {}) {
    return CaddyOutcome::failure(CaddyManagerError::of(code, detail));
}

// Caddy keeps its data and autosaved configuration under the product's folder, not in the
// user's XDG folders.
QMap<QString, QString> caddyEnvironment(const ServingPaths& paths) {
    // For a caddyDataDir of /home/a/.velmora/caddy this gives XDG_DATA_HOME=/home/a/.velmora and
    // XDG_CONFIG_HOME=/home/a/.velmora/config. Caddy appends "caddy" to XDG_DATA_HOME itself, so
    // both data variables name the same folder as long as the last part of caddyDataDir is
    // "caddy".
    return {{QStringLiteral("CADDY_DATA_DIR"), paths.caddyDataDir},
            {QStringLiteral("XDG_DATA_HOME"), QFileInfo(paths.caddyDataDir).absolutePath()},
            {QStringLiteral("XDG_CONFIG_HOME"),
             QFileInfo(paths.caddyDataDir).absolutePath() + QStringLiteral("/config")}};
}
} // namespace

CaddyManager::~CaddyManager() {
    m_work.cancel(); // nothing queued starts any more; the running block is awaited by m_work
    // The process is a QObject child, which the base class would delete only after m_paths is
    // gone. Ending it here keeps the path of the pid file usable for forgetting it.
    if (m_process && m_process->isRunning()) {
        delete m_process.data(); // asks it to end, and kills it three seconds later
        launch::forgetCaddy(m_paths.caddyPidFile);
        SystemLog::log(QStringLiteral("Stopped Caddy server"));
    }
}

// Only the Caddy that this home's Velmora started (its process id and configuration file are
// remembered) is ended; any other Caddy on the machine is left alone.
void CaddyManager::stopLeftoverCaddy() {
    const auto pid = launch::rememberedCaddy(m_paths.caddyPidFile, m_paths.caddyfile);
    if (pid) {
        SystemLog::log(QStringLiteral("Stopping the Caddy (process %1) left running by an earlier run").arg(*pid));
        launch::endProcess(*pid);
    }
    // The record is dropped whether or not a process was ended, so a stale process id is not
    // looked at again by the next start.
    launch::forgetCaddy(m_paths.caddyPidFile);
}

// The HTTP port is looked at first and the first held port ends the check: with 80 and 443 both
// taken, the message names only 80.
Result<void, QString> CaddyManager::checkPorts() const {
    using R = Result<void, QString>;
    for (const int port : {m_paths.httpPort, m_paths.httpsPort})
        if (const auto holder = launch::portHolder(port))
            return R::failure(QStringLiteral("Port %1 is already in use by %2, so Velmora's Caddy cannot serve "
                                             "the .test sites there. Stop that server, then start again.")
                                  .arg(port)
                                  .arg(*holder));
    return {};
}

// The admin socket's folder is made (or made private again) before Caddy starts: a folder of this
// user, no link, mode 0700. A socket left by a Caddy that is gone is removed, so Caddy can bind.
Result<void, QString> CaddyManager::prepareAdminSocket() const {
    using R = Result<void, QString>;
    if (auto ready = launch::privateFolder(m_paths.adminSocketDir); !ready)
        return R::failure(QStringLiteral("Caddy's admin socket folder is not private: ") + ready.error());
    // The length is counted in encoded bytes, not characters, because that is what the socket
    // address holds: in UTF-8 an "é" in a folder name counts as two. A path of exactly
    // kMaxSocketPath bytes is refused as well.
    if (QFile::encodeName(m_paths.adminSocket).size() >= launch::kMaxSocketPath)
        return R::failure(QStringLiteral("The path of Caddy's admin socket is too long for a Unix socket: ") +
                          m_paths.adminSocket);
    // exists() follows links and answers false for a link whose target is gone, so isSymLink() is
    // asked too; remove() then takes away the link itself.
    if (QFileInfo(m_paths.adminSocket).exists() || QFileInfo(m_paths.adminSocket).isSymLink())
        QFile::remove(m_paths.adminSocket);
    return {};
}

// Does not install a missing Caddy itself; startCaddyIfNeeded does. If a start that installs is
// already under way, this call simply shares its outcome.
void CaddyManager::startCaddy(Completion completion) {
    joinStart(std::move(completion), false);
}

// Runs on the main thread. m_startWaiters is both the list of callers and the sign that a start is
// under way, so an empty completion is appended too. Only the first caller's installWhenMissing
// counts; those that join later get the outcome of that start.
void CaddyManager::joinStart(Completion completion, bool installWhenMissing) {
    // m_isRunning turns true only after the start check in launchProcess, so a request during that
    // delay finds m_process set but m_isRunning false and joins the waiters instead of being told
    // too early that Caddy runs.
    if (m_isRunning && m_process) {
        SystemLog::log(QStringLiteral("Caddy is already running"));
        if (completion)
            completion({});
        return;
    }
    m_startWaiters.append(std::move(completion));
    if (m_startWaiters.size() > 1) {
        SystemLog::log(QStringLiteral("A Caddy start is under way; waiting for its outcome"));
        return;
    }
    SystemLog::log(QStringLiteral("Starting Caddy server..."));
    if (!installWhenMissing || QFileInfo::exists(m_binaryPath) || QFileInfo::exists(m_paths.caddyBinary))
        return beginStart();
    SystemLog::log(QStringLiteral("Caddy not found, installing automatically..."));
    installCaddy({}, [this](const CaddyOutcome& installed) {
        if (!installed) {
            SystemLog::log(QStringLiteral("Failed to install Caddy: ") + installed.error().message());
            // The installation's own error goes to the waiters unchanged, so they may see a code
            // other than CaddyStartFailed.
            return finishStart(installed);
        }
        SystemLog::log(QStringLiteral("Caddy installation completed, proceeding to start"));
        updateBinaryPath();
        beginStart();
    });
}

void CaddyManager::finishStart(const CaddyOutcome& outcome) {
    // The list is emptied before the callbacks run. A callback that asks for a start again then
    // begins a new one, instead of adding itself to a list that is being walked and already
    // answered.
    const QList<Completion> waiting = std::exchange(m_startWaiters, {});
    for (const Completion& done : waiting)
        if (done)
            done(outcome);
}

// Prepares files, ports and socket on the work queue, then returns to the main thread for the
// right to low ports and the launch. Each path from here on has to call the completion in the end:
// until finishStart empties m_startWaiters, further start requests only join the wait.
void CaddyManager::beginStart() {
    const Completion completion = [this](const CaddyOutcome& outcome) { finishStart(outcome); };
    if (m_settings.caddyAdminPort > 0)
        SystemLog::log(QStringLiteral("The caddyAdminPort setting (%1) is no longer used: Caddy's admin endpoint "
                                      "is the socket %2")
                           .arg(m_settings.caddyAdminPort)
                           .arg(m_paths.adminSocket));
    // The text is built here, on the main thread, because it reads the site objects; the queued
    // block gets a finished copy.
    const QString text = caddyfileText();
    QPointer<CaddyManager> self(this);
    m_work.async([this, self, text, completion] {
        Result<void, QString> prepared = createCaddyDirectories();
        if (prepared)
            prepared = writeCaddyfile(text, QStringLiteral("Generated Caddyfile for start"));
        if (prepared) {
            // The leftover must go before the port check, or its own hold on the ports would be
            // reported as another program's and stop the start.
            stopLeftoverCaddy();
            prepared = checkPorts();
        }
        // Comes after the leftover was ended, since it deletes the socket file, which a Caddy
        // still running would be listening on.
        if (prepared)
            prepared = prepareAdminSocket();
        if (!prepared) {
            SystemLog::log(QStringLiteral("Failed to start Caddy server: ") + prepared.error());
            return respond(completion, failed(CaddyManagerError::Code::CaddyStartFailed, prepared.error()));
        }
        postTo(self, [completion](CaddyManager& manager) { manager.ensureLowPortRight(completion); });
    });
}

// Starts m_binaryPath on the main thread and answers in two stages: a process that cannot be
// started fails at once, while one that did start is judged after m_startCheckDelay. Callers must
// have written the Caddyfile and settled the low-port right before.
void CaddyManager::launchProcess(Completion completion) {
    auto* process = new ServerProcess(this);
    m_processOutput.clear();
    connect(process, &ServerProcess::output, this, [this, process](const QString& text, bool isError) {
        // One log line per line Caddy printed, each with its own level.
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
            SystemLog::log(launch::logPrefix(line.trimmed(), isError) + line.trimmed());
        if (m_process == process)
            m_processOutput = process->recentOutput();
    });
    // isRunning follows the process: an exit of its own is seen at once.
    connect(process, &ServerProcess::ended, this, [this, process] { processEnded(process); });
    // Set before start(), so that the handlers above, which compare against m_process, already
    // recognise output or an end that arrives early.
    m_process = process;
    const auto started = process->start(m_binaryPath,
                                        {QStringLiteral("run"), QStringLiteral("--config"), m_paths.caddyfile,
                                         QStringLiteral("--adapter"), QStringLiteral("caddyfile")},
                                        caddyEnvironment(m_paths));
    if (!started) {
        const QString reason = m_binaryPath + QStringLiteral(": ") + started.error();
        m_process = nullptr;
        process->deleteLater();
        return completion ? completion(failed(CaddyManagerError::Code::CaddyStartFailed, reason)) : void();
    }
    // Remembered at once rather than after the check below, so that a Caddy left behind by a crash
    // of the application in between can still be found and ended by the next run.
    launch::rememberCaddy(m_paths.caddyPidFile, started.value(), m_paths.caddyfile);
    const qint64 pid = started.value();
    // A process that started can still exit moments later, for instance over its configuration, so
    // success waits for the delay.
    QTimer::singleShot(m_startCheckDelay, this, [this, process, pid, completion] {
        // The comparison comes first because process may already be deleted; m_process is then
        // null and isRunning() is not called. A stopCaddy during the delay also clears m_process,
        // so the waiting start is answered as failed.
        const bool alive = m_process == process && process->isRunning();
        QString reason;
        if (alive) {
            SystemLog::log(QStringLiteral("Started Caddy server with PID ") + QString::number(pid));
            setRunning(true);
        } else {
            reason = launch::explainStartFailure(m_processOutput, m_paths.httpPort, m_paths.httpsPort);
            SystemLog::log(QStringLiteral("Failed to start Caddy server: ") + reason);
        }
        if (completion)
            completion(alive ? CaddyOutcome() : failed(CaddyManagerError::Code::CaddyStartFailed, reason));
    });
}

void CaddyManager::processEnded(ServerProcess* process) {
    // After stopCaddy or a failed launch m_process no longer points to this process. Its end must
    // then leave the pid file and the running state alone, as they may already belong to a newer
    // Caddy.
    if (m_process == process) {
        // Whatever it printed last stays readable for the start's failure reason.
        m_processOutput = process->recentOutput();
        SystemLog::log(QStringLiteral("Caddy server exited"));
        launch::forgetCaddy(m_paths.caddyPidFile);
        m_process = nullptr;
        setRunning(false);
    }
    process->deleteLater();
}

void CaddyManager::startCaddyIfNeeded(Completion completion) {
    if (m_isRunning) {
        SystemLog::log(QStringLiteral("Caddy is already running"));
        if (completion)
            completion({});
        return;
    }
    joinStart(std::move(completion), true);
}

// Also succeeds when nothing runs. The completion does not wait for the ended signal, so an answer
// here is no proof that the process has gone and its ports are free.
void CaddyManager::stopCaddy(Completion completion) {
    if (ServerProcess* process = m_process; process && process->isRunning()) {
        // Cleared before the process is told to stop, so that processEnded takes the end for an
        // old process and does not handle it as an exit of the current one.
        m_process = nullptr;
        launch::forgetCaddy(m_paths.caddyPidFile);
        // A Caddy that ignores SIGTERM is killed three seconds later; it is deleted once it ended.
        connect(process, &ServerProcess::ended, process, &QObject::deleteLater);
        process->stop(std::chrono::seconds(3));
        SystemLog::log(QStringLiteral("Stopped Caddy server"));
    }
    setRunning(false);
    if (completion)
        completion({});
}

// Runs on the work queue and waits for the admin endpoint's answer. Caddy skips a load whose
// configuration equals the current one unless force is set.
CaddyOutcome CaddyManager::reloadCaddy(const QByteArray& config, const QByteArray& contentType, bool force) const {
    const CaddyAdminClient admin(m_paths.adminSocket);
    auto loaded = admin.load(config, contentType, force);
    if (!loaded)
        return failed(CaddyManagerError::Code::ConfigReloadFailed, loaded.error());
    SystemLog::log(QStringLiteral("Reloaded Caddy configuration"));
    return {};
}

void CaddyManager::reloadConfiguration(Completion completion, bool certificatesChanged) {
    // Requests are merged with "or": if three arrive during a reload and only the second has
    // certificatesChanged, the one reload that serves them all is forced.
    m_reloadForce = m_reloadForce || certificatesChanged;
    // An empty completion is appended as well, because a non-empty list is what tells runReload
    // that another round is due.
    m_reloadWaiting.append(std::move(completion));
    if (!m_reloadRunning)
        runReload();
}

// What Caddy's own adapter makes of the written Caddyfile, when it can adapt it. Adapting the file
// by its path hides it from the fallback file server, whose root is the Caddyfile's folder; text
// posted to the admin interface has no path, so Caddy would serve the Caddyfile there.
std::optional<QByteArray> CaddyManager::adaptedCaddyfile(const QString& binary,
                                                         const QMap<QString, QString>& environment) const {
    ExecutionConfig config;
    config.environment = environment;
    config.timeout = 60;
    config.logOutput = false;
    auto ran = m_executor.execute({binary, QStringLiteral("adapt"), QStringLiteral("--config"), m_paths.caddyfile,
                                   QStringLiteral("--adapter"), QStringLiteral("caddyfile")},
                                  config);
    // Adapted output is a JSON object, so anything not starting with a brace counts as not
    // adapted, even when the command succeeded.
    if (!ran || !ran.value().standardOutput.trimmed().startsWith(u'{'))
        return std::nullopt;
    return ran.value().standardOutput.toUtf8();
}

// The Caddyfile is written for people to read; Caddy loads the same configuration as JSON where it
// can be built here, which spares it parsing the text. Otherwise Caddy's own adapter makes the JSON
// from the written file; where even that fails, the text goes to Caddy, which answers why.
void CaddyManager::runReload() {
    m_reloadRunning = true;
    // Callers and force flag are taken together with the site snapshot below. Whoever asks after
    // this point lands in the emptied list and gets the next round, which sees the newer sites.
    QList<Completion> waiting = std::exchange(m_reloadWaiting, {});
    const bool force = std::exchange(m_reloadForce, false);
    QPointer<CaddyManager> self(this);
    // The captures are evaluated now, on the main thread, so the queued block works on copies and
    // does not touch the site objects or m_binaryPath.
    m_work.async([this, self, force, configs = siteConfigs(), options = caddyfileOptions(), waiting,
                  binary = m_binaryPath, environment = caddyEnvironment(m_paths)] {
        const QString logLine = QStringLiteral("Generated Caddyfile with ") +
                                QString::number(runningCount(configs)) +
                                QStringLiteral(" sites and *.test fallback");
        const QString text = caddyfile::plain(configs, options);
        const auto written = writeCaddyfile(text, logLine);
        std::optional<QByteArray> json = written ? caddyfile::plainJson(configs, options) : std::nullopt;
        if (written && !json)
            json = adaptedCaddyfile(binary, environment);
        // When the file could not be written nothing is sent, so a running Caddy keeps its present
        // configuration.
        const CaddyOutcome outcome =
            !written ? failed(CaddyManagerError::Code::ConfigReloadFailed, written.error())
            : json   ? reloadCaddy(*json, "application/json", force)
                     : reloadCaddy(text.toUtf8(), "text/caddyfile", force);
        postTo(self, [waiting, outcome](CaddyManager& manager) {
            for (const Completion& done : waiting)
                if (done)
                    done(outcome);
            // Cleared only after the callbacks. A callback that asks for a reload then just
            // queues, and the check below starts one round for all of them; cleared earlier, the
            // first such request would start a round at once and the check could start a second
            // beside it.
            manager.m_reloadRunning = false;
            if (!manager.m_reloadWaiting.isEmpty())
                manager.runReload();
        });
    });
}

void CaddyManager::validateConfiguration(const QString& text, Completion completion, ConfigCheck check) {
    // The checks queue runs blocks side by side, so each check needs a file name of its own.
    const QString path = m_paths.tempDir + QStringLiteral("/test-Caddyfile-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Copied on the calling thread, because a start or an installation may change m_binaryPath
    // while the check runs.
    const QString binary = m_binaryPath;
    const auto environment = caddyEnvironment(m_paths);
    const QString command =
        check == ConfigCheck::Adapt ? QStringLiteral("adapt") : QStringLiteral("validate");
    m_checks.async([this, text, path, binary, environment, completion, command] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return respond(completion,
                           failed(CaddyManagerError::Code::ConfigValidationFailed, file.errorString()));
        // Closing flushes Qt's write buffer; Caddy could otherwise read an incomplete file.
        file.close();
        ExecutionConfig config;
        config.environment = environment;
        config.timeout = 60;
        config.logOutput = false;
        auto ran = m_executor.execute({binary, command, QStringLiteral("--config"), path,
                                       QStringLiteral("--adapter"), QStringLiteral("caddyfile")},
                                      config);
        QFile::remove(path);
        // Once the queue is cancelled the result is dropped and the completion is not called.
        if (m_checks.isCancelled())
            return;
        if (ran)
            return respond(completion, {});
        // Caddy's own words are preferred as the reason; the general message stands in when it
        // printed nothing to standard error.
        const QString output = ran.error().standardError.trimmed();
        respond(completion, failed(CaddyManagerError::Code::ConfigValidationFailed,
                                   output.isEmpty() ? ran.error().message() : output));
    });
}

// Goes from cheap to costly: the site's own check, then the domain, and only then a Caddy process.
// The early answers come directly, before this method returns, and call the completion untested,
// so it must not be empty.
void CaddyManager::validateSiteConfiguration(ProjectSite* site, Completion completion) {
    if (!site->useCustomCaddyConfig() || site->customCaddyConfig().isEmpty())
        return completion({});
    const ValidationResult checked = site->validateCustomCaddyConfig();
    if (!checked.isValid)
        return completion(failed(CaddyManagerError::Code::ConfigValidationFailed,
                                 checked.error.value_or(QStringLiteral("Invalid configuration"))));
    if (const QString problem = domainProblem(site->domain()); !problem.isEmpty())
        return completion(failed(CaddyManagerError::Code::ConfigValidationFailed, problem));
    // Built from the site's present values, with the running flag fixed to true so that a stopped
    // site is checked as if it were served.
    const CaddySiteConfig candidate{site->name(),
                                    site->domain(),
                                    site->validDomains(),
                                    site->httpPort(),
                                    site->hasSSL(),
                                    true,
                                    site->renderCustomCaddyConfig(m_paths.sslDir)};
    validateConfiguration(caddyfile::withCandidate(siteConfigs(), candidate, caddyfileOptions()),
                          std::move(completion), ConfigCheck::Adapt);
}

} // namespace velmora::serving
