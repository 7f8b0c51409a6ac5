/*
 * Turns a site snapshot into running bash process groups and takes them down again. A start
 * resolves the processes, gives them ports, picks a runtime, launches them one by one and then
 * enters them in m_running and m_started, both guarded by m_mutex. Output flows from the reading
 * threads through the output relay to the log streams and, for a debugged site, to its debugger
 * session; exits come back through the exit relay. Whoever ends a recorded run removes its entries
 * under m_mutex before signalling, so a run is cleaned up once. Where both are held, the exit
 * relay's mutex is taken before m_mutex.
 */
#include "process/ProcessManager.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/SystemLog.h"
#include "process/EnvFileLoader.h"
#include "process/PortManager.h"
#include "process/ProcessResolution.h"
#include "process/SiteProcess.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace velmora {

namespace {

using Error = ProcessManagerError;
using Kind = ProcessManagerError::Kind;

SiteRef refOf(const SiteSnapshot& site) {
    return SiteRef{site.id, site.name, site.projectPath};
}

// The site's processes still start (a Procfile need not run Ruby), but the user learns why the
// ones that do fail.
void warnIfRubyMissing(const SiteRef& site, const RuntimeSnapshot& runtime) {
    // Silent when the runtime is not Ruby or has no binPath to look in. Otherwise the test is for
    // an executable file named `ruby` directly inside binPath.
    if (runtime.runtimeType != RuntimeType::Ruby || !runtime.binPath ||
        QFileInfo(*runtime.binPath + QStringLiteral("/ruby")).isExecutable())
        return;
    SystemLog::log(QStringLiteral("Ruby ") + runtime.version + QStringLiteral(" of site ") + site.name +
                   QStringLiteral(" is not installed (") + *runtime.binPath +
                   QStringLiteral("): install it from the Environments screen or the site's Rails tab"));
}

// With preferNode the Node runtime wins and the Ruby one is the fallback. Without it the Node
// runtime is not considered, so a site that has only a Node runtime fails here with
// EnvironmentNotActive.
Result<RuntimeSnapshot, Error> chooseRuntime(const SiteSnapshot& site, bool preferNode, const QString& kind) {
    const std::optional<RuntimeSnapshot>& environment =
        preferNode && site.nodeRuntime ? site.nodeRuntime : site.rubyRuntime;
    if (!environment)
        return Result<RuntimeSnapshot, Error>::failure(Error::make(
            Kind::EnvironmentNotActive,
            QStringLiteral("No suitable environment configured for ") + kind + QStringLiteral(" project")));
    return *environment;
}

// What the reading thread of one process keeps between reads. Each pipe has its own decoder, so a
// character split between two reads arrives whole; the log line's buffer is reused, because a
// fresh block for every read of a chatty process costs more than the copy itself. Long reads are
// copied into the buffers of entries that left the table's streams.
struct OutputState {
    // Both decoders draw on the stream table's buffer pool. Index 0 serves standard output and
    // index 1 standard error, which outputHandler relies on. Nothing here is locked, so one state
    // must stay with one reading thread.
    explicit OutputState(const std::shared_ptr<LogTextBuffers>& textBuffers)
        : decoders{Utf8ChunkDecoder(textBuffers), Utf8ChunkDecoder(textBuffers)} {}
    std::array<Utf8ChunkDecoder, 2> decoders;
    QString line;
};

// Turns the chunks of one process's pipes into log lines and stream entries.
SiteProcess::OutputHandler outputHandler(LogStreamTable& streams, QUuid siteId, QString processName) {
    // Held by shared pointer because the handler is a copyable function object, and its copies
    // must go on using the same half-read characters. The stream table is captured by reference
    // and so has to outlive every delivery; the output relay's closing marks the end of those.
    auto state = std::make_shared<OutputState>(streams.textBuffers());
    return
        [&streams, siteId, processName, state](SiteProcess::Stream stream, const char* data, qsizetype size) {
            if (size <= 0)
                return;
            const bool isError = stream == SiteProcess::Stream::Error;
            // Nothing when undecodable, or only the first bytes of a character that the next read
            // completes.
            std::optional<LogMessage> text = state->decoders[isError ? 1 : 0].decodeMessage(data, size);
            if (!text)
                return;
            if (SystemLog::isHeard()) { // a copy of every read otherwise made for no one
                QString& line = state->line;
                line.resize(0); // keeps the capacity while no one else holds the text
                line.append(QLatin1Char('[')).append(processName);
                line.append(isError ? QLatin1StringView(" ERROR] ") : QLatin1StringView("] "));
                if (text->isAscii())
                    line.append(text->ascii());
                else
                    line.append(text->utf16());
                SystemLog::log(line);
            }
            // Comes after the log line is built, because the text is moved away here.
            streams.deliver(siteId, processName, std::move(*text), isError ? LogLevel::Error : LogLevel::Info);
        };
}

// The same, also handing the output to the process's debugger session once its id is known.
SiteProcess::OutputHandler debugOutputHandler(SiteProcess::OutputHandler logged, DebugSessions& debug,
                                              std::shared_ptr<std::atomic<qint64>> pid) {
    // The debugger session gets the raw bytes of both pipes, not the decoded text. While the id is
    // still 0, output is logged but not passed on to the session.
    return [logged = std::move(logged), &debug, pid](SiteProcess::Stream stream, const char* data, qsizetype size) {
        logged(stream, data, size);
        if (const qint64 id = *pid; id > 0)
            debug.processOutput(id, data, size);
    };
}

// The handler, reached only while the relay is open.
template <typename Relay>
SiteProcess::OutputHandler relayed(std::shared_ptr<Relay> relay, SiteProcess::OutputHandler handler) {
    return [relay = std::move(relay), handler = std::move(handler)](SiteProcess::Stream stream, const char* data,
                                                                    qsizetype size) {
        std::shared_lock lock(relay->mutex);
        if (relay->open)
            handler(stream, data, size);
    };
}

// Why a process ended, with the last lines it wrote.
QString exitMessage(const SiteProcess& process) {
    QString text = QStringLiteral("Process '") + process.name() + QStringLiteral("' ");
    // A signal number of 0 means the process exited by itself. Signal 9 gives "was ended by signal
    // 9"; no signal and code 1 give "exited with code 1".
    text += process.exitSignal() != 0
                ? QStringLiteral("was ended by signal ") + QString::number(process.exitSignal())
                : QStringLiteral("exited with code ") + QString::number(process.exitCode());
    const QStringList lines = process.lastOutputLines(10);
    if (!lines.isEmpty())
        text += QStringLiteral("\nLast output:\n") + lines.join(QLatin1Char('\n'));
    return text;
}

} // namespace

// All that takeIfEnded removed from the two tables for one site, plus the reason. It owns its
// data, so the slow clean-up in release can run without m_mutex.
struct ProcessManager::Ended {
    QString message;
    QString processName;
    Running processes;
    Started started;
};

// m_groups is initialised from m_services.processRecordFile, so m_services has to stay declared
// before it. The leftovers of an earlier run are ended here, before this manager can start and
// record groups of its own.
ProcessManager::ProcessManager(Services services)
    : m_services(std::move(services)) {
    m_relay->owner = this;
    m_groups.endLeftovers(kKillDelay);
}

// stopAll runs first, while the services and both relays still work. The relays are then shut,
// because reading threads share ownership of them and can outlive this object: a late exit finds a
// null owner, and late output finds the relay closed. The manager must not be destroyed from
// inside the exit observer, whose thread already holds the exit relay's mutex.
ProcessManager::~ProcessManager() {
    stopAll();
    {
        std::lock_guard lock(m_relay->mutex); // waits for a report under way
        m_relay->owner = nullptr;
        m_relay->observer = {};
    }
    std::unique_lock lock(m_output->mutex); // waits for a delivery under way
    m_output->open = false;
}

// Takes the mutex that is held while the observer runs, so an observer must not call this itself:
// the mutex is not recursive.
void ProcessManager::setExitObserver(ExitObserver observer) {
    std::lock_guard lock(m_relay->mutex);
    m_relay->observer = std::move(observer);
}

// One ended process ends the run of the whole site: the entries for its siblings are taken out
// too, and the caller must end them through release. If several have ended, the first in launch
// order supplies the message. Finding and taking happen under one lock, so when the exit report
// and failIfEnded both look, only one of them gets the run.
std::optional<ProcessManager::Ended> ProcessManager::takeIfEnded(const QUuid& siteId) {
    std::lock_guard lock(m_mutex);
    // A stopped or replaced site's processes have left the table before they are signalled, so
    // an ended process still listed ended on its own.
    const Running& running = m_running.value(siteId);
    const auto ended = std::find_if(running.cbegin(), running.cend(),
                                    [](const auto& process) { return process->hasFinished(); });
    if (ended == running.cend())
        return std::nullopt;
    Ended result{exitMessage(**ended), (*ended)->name(), {}, {}};
    result.processes = m_running.take(siteId);
    result.started = m_started.take(siteId);
    return result;
}

// Ports go back last, after terminate has waited for the groups, so that a port is not offered to
// another site while its process is still being given time to leave.
void ProcessManager::release(const Ended& ended) {
    endDebugSessions(ended.processes);
    terminate(ended.processes);
    m_services.mail.removeSiteSMTPConfiguration(ended.started.site);
    releasePorts(ended.started.processes, ended.started.httpPort, ended.started.ownPort);
}

ProcessManager::Running ProcessManager::processFinished(const QUuid& siteId) {
    auto ended = takeIfEnded(siteId);
    // Nothing to take when the site was stopped, when its run was replaced, or when the process
    // ended before record listed it. In the last case failIfEnded reports the end as the start's
    // error.
    if (!ended) {
        m_services.logStreams.outputEnded(siteId);
        return {};
    }
    SystemLog::log(QStringLiteral("Site ") + ended->started.site.name + QStringLiteral(" stopped: ") +
                   ended->message);
    m_services.logStreams.deliver(siteId, ended->processName, ended->message, LogLevel::Error);
    // Its last lines and the reason it ended are shown now, not at the next hand-over; the rest of
    // the group is ended after that.
    m_services.logStreams.outputEnded(siteId);
    release(*ended);
    // Told last, when the run has left the tables and its ports are back, so isRunning already
    // says no unless the site was started anew. It runs on the reporting thread with the relay's
    // mutex held, and a slow observer therefore delays the exit reports of other sites.
    if (m_relay->observer) // the caller holds the relay's lock
        m_relay->observer(siteId, ended->message);
    return std::move(ended->processes);
}

// Called right after record, to close the gap in which a process can end unseen. An end after
// record may instead be taken by processFinished; then this finds nothing, the start succeeds and
// the observer hears of the end.
Result<void, ProcessManager::Error> ProcessManager::failIfEnded(const SiteRef& site) {
    auto ended = takeIfEnded(site.id);
    if (!ended)
        return {};
    m_services.logStreams.deliver(site.id, ended->processName, ended->message, LogLevel::Error);
    release(*ended);
    return Result<void, Error>::failure(Error::make(Kind::LaunchFailed, ended->message));
}

Result<void, Error> ProcessManager::start(const SiteSnapshot& site) {
    const SiteRef ref = refOf(site);
    const QString type = rawValue(site.projectType);
    auto resolved = resolution::resolveProcesses(ref.projectPath, type);
    if (!resolved)
        return Result<void, Error>::failure(resolved.error());
    QList<ProjectProcess> processes = resolved.value().processes;
    int httpPort = site.httpPort;
    if (auto assigned = assignPorts(httpPort, processes); !assigned)
        return assigned;
    // Non-zero only when a port found in the first web process's command replaced the site's. A
    // site on 3000 whose command says `-p 4000` gets httpPort 4000 and ownPort 4000; without such
    // an option httpPort stays 3000 and ownPort is 0.
    const int ownPort = httpPort != site.httpPort ? httpPort : 0;
    // A Procfile with nothing but comments gives no processes. Such a site needs no runtime, yet
    // it is recorded with an empty list and so counts as running until it is stopped.
    if (processes.isEmpty()) {
        record(ref, {}, {}, httpPort, ownPort);
    } else {
        const bool isNode = site.projectType == ProjectType::NodeJs;
        auto runtime = chooseRuntime(site, isNode, resolution::projectKindName(type));
        if (!runtime) {
            releasePorts(processes, httpPort, ownPort);
            return Result<void, Error>::failure(runtime.error());
        }
        warnIfRubyMissing(ref, runtime.value());
        // On failure launchAll has already stopped what ran and released the ports, so the error
        // is just passed on. The same holds for failIfEnded below.
        if (auto launched = launchAll(ref, processes, runtime.value(), httpPort, ownPort); !launched)
            return launched;
        // A process that ended before its site was listed had no one to tell: the start fails.
        if (auto alive = failIfEnded(ref); !alive)
            return alive;
    }
    configureMail(ref);
    SystemLog::log(QStringLiteral("Started ") + QString::number(processes.size()) +
                   QStringLiteral(" processes for site: ") + ref.name);
    return {};
}

// Runs one process picked by the caller instead of resolving the project's files. It prefers the
// Node runtime whatever the project type, and falls back to the Ruby one. From port assignment on,
// the steps and their order match the other start.
Result<void, Error> ProcessManager::start(const SiteSnapshot& site, const ProjectProcess& process) {
    const SiteRef ref = refOf(site);
    QList<ProjectProcess> processes{process};
    int httpPort = site.httpPort;
    if (auto assigned = assignPorts(httpPort, processes); !assigned)
        return assigned;
    const int ownPort = httpPort != site.httpPort ? httpPort : 0;
    auto runtime = chooseRuntime(site, true, QStringLiteral("Node.js"));
    if (!runtime) {
        releasePorts(processes, httpPort, ownPort);
        return Result<void, Error>::failure(runtime.error());
    }
    if (auto launched = launchAll(ref, processes, runtime.value(), httpPort, ownPort); !launched)
        return launched;
    if (auto alive = failIfEnded(ref); !alive)
        return alive;
    configureMail(ref);
    SystemLog::log(QStringLiteral("Started Node.js site: ") + ref.name + QStringLiteral(" with process: ") +
                   process.name);
    return {};
}

// Hands the port manager to the resolution code as a callback that carries errors as plain text.
// httpPort is read and written: a port found in the first web process's command replaces it, which
// the callers detect by comparing it with the site's own.
Result<void, Error> ProcessManager::assignPorts(int& httpPort, QList<ProjectProcess>& processes) {
    auto assigned = resolution::assignPorts(processes, httpPort, [this]() -> Result<int, QString> {
        auto port = m_services.ports.allocate();
        if (!port)
            return Result<int, QString>::failure(port.error().message());
        return port.value();
    });
    return assigned;
}

// All or nothing: the processes enter the tables together, once the last one has started. Until
// then only the local list refers to them, which is why a failure has to terminate that list
// itself.
Result<void, Error> ProcessManager::launchAll(const SiteRef& site, const QList<ProjectProcess>& processes,
                                              const RuntimeSnapshot& runtime, int httpPort, int ownPort) {
    Running launched;
    for (const ProjectProcess& process : processes) {
        auto started = launchProcess(process, runtime, site);
        if (!started) {
            // No half-started site: what already runs is stopped and the ports go back.
            terminate(launched);
            releasePorts(processes, httpPort, ownPort);
            return Result<void, Error>::failure(started.error());
        }
        launched.append(started.value());
    }
    record(site, std::move(launched), processes, httpPort, ownPort);
    return {};
}

void ProcessManager::rehashShims(const RuntimeSnapshot& runtime) {
    // Only Ruby runtimes have shims to rebuild, and the callback may be empty. A failure is logged
    // and the launch goes on.
    if (runtime.runtimeType != RuntimeType::Ruby || !m_services.rehashRubyShims)
        return;
    if (auto rehashed = m_services.rehashRubyShims(); rehashed)
        SystemLog::log(QStringLiteral("Rehashed shims for environment: ") + runtime.name);
    else
        SystemLog::log(QStringLiteral("Warning: Failed to rehash shims for environment ") + runtime.name +
                       QStringLiteral(": ") + rehashed.error());
}

Result<std::shared_ptr<SiteProcess>, Error> ProcessManager::launchProcess(const ProjectProcess& process,
                                                                          const RuntimeSnapshot& runtime,
                                                                          const SiteRef& site) {
    using Launched = Result<std::shared_ptr<SiteProcess>, Error>;
    rehashShims(runtime);
    // Read anew for each process, so an edited .env file counts from the next start without
    // restarting the application.
    const dotenv::Variables dotenv = dotenv::loadEnvFiles(site.projectPath);
    if (!dotenv.isEmpty())
        SystemLog::print(QStringLiteral("DEBUG: Loaded ") + QString::number(dotenv.size()) +
                         QStringLiteral(" variables from .env files for site: ") + site.name);
    const auto environment = launch::processEnvironment(currentEnvironment(), dotenv, runtime, process);
    const QString command = launch::resolvedCommand(process, runtime);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // A command of nothing but white space is refused, because `bash -c` would accept it and exit
    // at once with code 0, which would look like a process that ended on its own.
    if (command.split(blanks, Qt::SkipEmptyParts).isEmpty())
        return Launched::failure(Error::make(Kind::InvalidCommand, command));

    // A site started for debugging gets a standard-input pipe that its debugger session writes to.
    const bool debugInput = m_services.debug.wantsDebugInput(site.id);
    // The command is a single argument to `bash -c`, so quotes, pipes, `&&` and variables such as
    // $PORT in it are handled by the shell.
    const SpawnOptions options{QStringLiteral("bash"),
                               {QStringLiteral("-c"), command},
                               environment,
                               site.projectPath,
                               true,
                               debugInput,
                               true};
    // Captures the shared relay and the id, not the manager, because the callback may run after
    // the manager is gone. `ended` is declared before the lock, so it is destroyed after it;
    // swapping the two would join a reading thread while the mutex is held.
    auto finished = [relay = m_relay, siteId = site.id] {
        Running ended; // let go of after the lock is released
        std::lock_guard lock(relay->mutex);
        if (relay->owner)
            ended = relay->owner->processFinished(siteId);
    };
    // The output handler must exist before the process starts, but the pid is known only
    // afterwards. The shared atomic brings it from this thread to the reading thread.
    auto debugPid = std::make_shared<std::atomic<qint64>>(0);
    auto handler = outputHandler(m_services.logStreams, site.id, process.name);
    if (debugInput)
        handler = debugOutputHandler(std::move(handler), m_services.debug, debugPid);
    auto started = SiteProcess::start(options, process.name, relayed(m_output, std::move(handler)), finished);
    if (!started)
        return Launched::failure(Error::make(Kind::LaunchFailed, started.error()));
    // Recorded as soon as the pid is known, so that a run killed from here on leaves a trace for
    // the next launch to clean up. terminate removes the entry.
    m_groups.add(started.value()->pid()); // it leads a group of its own
    SystemLog::log(QStringLiteral("Started process '") + process.name + QStringLiteral("' with PID ") +
                   QString::number(started.value()->pid()));
    if (debugInput) {
        *debugPid = started.value()->pid();
        m_services.debug.processStarted({started.value()->pid(), process.name, site, started.value()->takeInputFd()});
    }
    return started.value();
}

void ProcessManager::record(const SiteRef& site, Running processes, QList<ProjectProcess> resolved,
                            int httpPort, int ownPort) {
    // Filled under m_mutex but terminated after its release: terminate can wait for kKillDelay and
    // longer, and isRunning, stop and exit reports need the mutex meanwhile. The new run is
    // inserted first, so an old process that exits now matches no entry and is not reported as a
    // failure.
    Running replaced;
    {
        std::lock_guard lock(m_mutex);
        replaced = m_running.value(site.id);
        m_running.insert(site.id, std::move(processes));
        m_started.insert(site.id, Started{site, std::move(resolved), httpPort, ownPort});
    }
    // A site started again while it runs would otherwise leave its old processes unreachable.
    terminate(replaced);
}

// Reached only once the processes are up and none was found ended. The capture server's port is
// asked for at each start, so a changed port reaches a site when it is next started.
void ProcessManager::configureMail(const SiteRef& site) {
    m_services.mail.configureSiteSMTP(
        site, QVariantMap{{QStringLiteral("host"), QStringLiteral("localhost")},
                          {QStringLiteral("port"), m_services.mail.smtpPort()},
                          {QStringLiteral("server_type"), QStringLiteral("velmora-smtp-capture")}});
}

// The site's own HTTP port is never handed back, since it belongs to the site and not to the run.
// With httpPort 3000, a second web process on 5001 and ownPort 0, only 5001 is released. With a
// detected 4000 as both httpPort and ownPort, the loop skips it and the last step releases it
// once.
void ProcessManager::releasePorts(const QList<ProjectProcess>& processes, int httpPort, int ownPort) {
    for (const ProjectProcess& process : processes)
        if (process.port && *process.port != httpPort)
            m_services.ports.releasePort(*process.port);
    if (ownPort > 0)
        m_services.ports.releasePort(ownPort);
}

void ProcessManager::endDebugSessions(const Running& processes) {
    for (const auto& process : processes)
        if (const auto name = m_services.debug.endSession(process->pid()))
            SystemLog::log(QStringLiteral("Ended debug session for ") + *name);
}

// Every group gets SIGTERM before any is waited for, so they shut down side by side under one
// deadline. If the first takes 1500 ms of the 2000, the second has 500 left, and one reached after
// the deadline gets a wait of 0 before SIGKILL. The wait after SIGKILL is up to 1000 ms for each
// process. Callers must not hold m_mutex here.
void ProcessManager::terminate(const Running& processes) {
    for (const auto& process : processes)
        process->signalGroup(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kKillDelay;
    for (const auto& process : processes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!process->waitForGroupExit(std::max(left, std::chrono::milliseconds(0)))) {
            process->signalGroup(SIGKILL);
            process->waitForGroupExit(std::chrono::milliseconds(1000));
        }
        m_groups.remove(process->pid());
    }
}

void ProcessManager::stop(const SiteSnapshot& site) {
    const SiteRef ref = refOf(site);
    Running processes;
    Started started;
    {
        std::lock_guard lock(m_mutex);
        // Taken out before any signal is sent, so the exits that follow find no entry and are not
        // reported as failures. For a site that is not running both calls give empty values, and
        // no process is signalled and no port released.
        processes = m_running.take(ref.id);
        started = m_started.take(ref.id);
    }
    endDebugSessions(processes);
    terminate(processes);
    m_services.mail.removeSiteSMTPConfiguration(ref);
    releasePorts(started.processes, started.httpPort, started.ownPort);
    SystemLog::log(QStringLiteral("Stopped processes for site: ") + ref.name);
}

void ProcessManager::stopAll() {
    // Gathered into one list so that all sites share a single terminate deadline: five sites get
    // 2000 ms together before SIGKILL, not 2000 ms each.
    Running all;
    {
        std::lock_guard lock(m_mutex);
        for (const Running& processes : std::as_const(m_running))
            all += processes;
        m_running.clear();
        m_started.clear();
    }
    endDebugSessions(all);
    terminate(all);
}

Result<void, QString> ProcessManager::startSite(const SiteSnapshot& site) {
    if (auto started = start(site); !started)
        return Result<void, QString>::failure(started.error().message());
    return {};
}

Result<void, QString> ProcessManager::startSite(const SiteSnapshot& site, const ProjectProcess& process) {
    if (auto started = start(site, process); !started)
        return Result<void, QString>::failure(started.error().message());
    return {};
}

void ProcessManager::stopSite(const SiteSnapshot& site) {
    stop(site);
}

std::unique_ptr<LogSubscription> ProcessManager::logStream(const ProjectSite& site) {
    return m_services.logStreams.subscribe(site.id());
}

void ProcessManager::removeLogStream(const ProjectSite& site) {
    m_services.logStreams.remove(site.id());
}

QString ProcessManager::scriptRunCommand(const QString& scriptName, const RuntimeEnvironment* environment) {
    // Without an environment the result is the npm form. The package manager is passed on only if
    // the environment has a Node.js configuration.
    if (!environment)
        return resolution::scriptRunCommand(scriptName, std::nullopt, std::nullopt);
    const auto node = environment->configuration().nodejs;
    return resolution::scriptRunCommand(scriptName, environment->runtimeType(),
                                        node ? std::optional(node->packageManager) : std::nullopt);
}

QList<ProjectProcess> ProcessManager::processes(const QUuid& siteId) const {
    std::lock_guard lock(m_mutex);
    return m_started.value(siteId).processes;
}

// Tells whether the site has an entry, not whether a process is alive: a run stays listed until it
// is stopped or its ended process has been noticed.
bool ProcessManager::isRunning(const QUuid& siteId) const {
    std::lock_guard lock(m_mutex);
    return m_running.contains(siteId);
}

QList<qint64> ProcessManager::processIds(const QUuid& siteId) const {
    std::lock_guard lock(m_mutex);
    QList<qint64> ids;
    for (const auto& process : m_running.value(siteId))
        ids.append(process->pid());
    return ids;
}

} // namespace velmora
