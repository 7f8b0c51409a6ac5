/*
 * Finds or builds dnsmasq, points the system resolver at it and runs it as a child process.
 * install() hands the work to a worker, where runInstallation() downloads, verifies, unpacks,
 * compiles and places the program, while progress and results return to the main thread through
 * post(). A shared Job carries the cancel flag between the two threads. Independently of that,
 * DnsmasqProcess writes the configuration, launches whichever program programPath() names, and
 * reports success only after a short check that it is still up.
 */
#include "serving/DNSMasqManager.h"

#include "platform/AtomicFile.h"
#include "platform/CommandExecutor.h"
#include "platform/MainThread.h"
#include "platform/PrivilegedRunner.h"
#include "platform/SystemLog.h"
#include "serving/CaddyInstaller.h"
#include "serving/CaddyLaunch.h"
#include "serving/DnsmasqConfig.h"
#include "serving/ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

namespace velmora::serving {

// Shared by the manager and its worker, so the flag stays valid for a worker that goes on after
// the manager has let go of the job. It is atomic because one thread sets it while another reads
// it.
struct DNSMasqManager::Job {
    std::atomic<bool> cancelled{false};
};

namespace {
DNSMasqOutcome failure(DNSMasqError::Code code, const QString& detail = {}) {
    return DNSMasqOutcome::failure(DNSMasqError{code, detail});
}

// Compares the whole contents; a file that cannot be opened counts as not matching.
bool fileHas(const QString& path, const QByteArray& contents) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == contents;
}

// An empty working directory leaves the default of ExecutionConfig in place.
ExecutionConfig config(double timeout, const QString& workingDirectory = {}) {
    ExecutionConfig c;
    c.timeout = timeout;
    c.logOutput = false;
    if (!workingDirectory.isEmpty())
        c.workingDirectory = workingDirectory;
    return c;
}
} // namespace

QString DNSMasqError::message() const {
    switch (code) {
    case Code::CompilationFailed:
        return QStringLiteral("Failed to compile dnsmasq: ") + detail;
    case Code::InstallationFailed:
        return QStringLiteral("Failed to install dnsmasq: ") + detail;
    case Code::NotInstalled:
        return QStringLiteral("dnsmasq is not installed");
    case Code::ExtractionFailed:
        return QStringLiteral("Failed to extract dnsmasq source code");
    case Code::Cancelled:
        return QStringLiteral("Installation cancelled");
    }
    // Reached only by a value outside the enumeration, since the switch covers each code.
    return {};
}

DNSMasqManager::DNSMasqManager(ServingPaths paths, ServingSettings settings, CommandExecutor& executor,
                               PrivilegedRunner& runner, QObject* parent)
    : QObject(parent)
    , m_paths(std::move(paths))
    , m_settings(std::move(settings))
    , m_executor(executor)
    , m_runner(runner) {
    // No slot can be connected yet when this emits stateChanged(), so an owner has to read
    // isInstalled() once for the first state.
    checkInstallation();
}

DNSMasqManager::~DNSMasqManager() {
    // The flag is set before the tasks are cancelled, so that a worker between two steps stops at
    // its next check.
    if (m_job)
        m_job->cancelled = true;
    m_tasks.cancel();
}

// From a worker: the block runs on the main thread while this object lives.
void DNSMasqManager::post(std::function<void()> block) {
    postToMain(m_self, std::move(block));
}

void DNSMasqManager::setCompileTicker(bool on) {
    // Removing the old timer first means that turning the ticker on twice leaves one timer. The
    // QPointer turns null by itself, and deleting null does nothing.
    delete m_ticker.data();
    if (!on)
        return;
    m_ticker = new QTimer(this);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        // The upper bound is exclusive, so this gives one to three dots.
        const int dots = QRandomGenerator::global()->bounded(1, 4);
        setProgress(QStringLiteral("Compiling dnsmasq") + QString(dots, u'.') +
                    QStringLiteral(" (this may take a few minutes)"));
    });
    m_ticker->start(2000);
}

void DNSMasqManager::setProgress(const QString& text) {
    // Stored before the signal, so that slots asking for installationProgress() get the new text.
    m_progress = text;
    emit stateChanged();
}

QString DNSMasqManager::programPath(const ServingPaths& paths) {
    // Looks at existence only and falls back to the distribution's path even when nothing is
    // there; checkInstallation() is what tests that the result can be executed.
    return QFileInfo::exists(paths.dnsmasqBinary) ? paths.dnsmasqBinary : paths.systemDnsmasqBinary;
}

void DNSMasqManager::checkInstallation() {
    m_isInstalled = QFileInfo(programPath(m_paths)).isExecutable();
    emit stateChanged();
}

// While an installation is under way a further call returns at once, and its completion is not
// called.
void DNSMasqManager::install(Completion completion) {
    if (m_isInstalling)
        return;
    checkInstallation();
    if (m_isInstalled) {
        // The distribution's dnsmasq (or an earlier build) is there: nothing to download.
        setProgress(QStringLiteral("Using dnsmasq at ") + programPath(m_paths));
        // Posted instead of called directly, so the completion runs after install() has returned,
        // as it does after a real build.
        if (completion)
            post([completion] { completion({}); });
        return;
    }
    if (m_job)
        m_job->cancelled = true;
    m_isInstalling = true;
    setProgress(QStringLiteral("Starting dnsmasq installation..."));
    auto job = std::make_shared<Job>();
    m_job = job;
    m_tasks.async([this, job, completion] {
        const DNSMasqOutcome outcome = runInstallation(job);
        post([this, job, outcome, completion] {
            // After a cancel followed by a new install(), m_job belongs to the later job and must
            // stay, or that one could no longer be cancelled.
            if (m_job == job)
                m_job.reset();
            if (outcome) {
                m_isInstalled = true;
                setProgress(QStringLiteral("Installation completed successfully!"));
            } else if (outcome.error().code == DNSMasqError::Code::Cancelled) {
                setProgress(QStringLiteral("Installation cancelled"));
            } else {
                setProgress(QStringLiteral("Installation failed: ") + outcome.error().message());
            }
            m_isInstalling = false;
            emit stateChanged();
            if (completion)
                completion(outcome);
        });
    });
}

DNSMasqOutcome DNSMasqManager::runInstallation(const std::shared_ptr<Job>& job) {
    // A fresh folder for each run, so a cancelled run that is still winding down cannot mix its
    // files with those of the next.
    const QString buildDir = m_paths.tempDir + QStringLiteral("/dnsmasq-build-") +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(buildDir))
        return failure(DNSMasqError::Code::InstallationFailed, QStringLiteral("Cannot create ") + buildDir);
    // Called between commands: it stops the run when the job was cancelled, else posts the
    // progress text. A command already running is not interrupted by the flag; with an empty text
    // only the flag is checked.
    const auto step = [&](const QString& text) -> DNSMasqOutcome {
        if (job->cancelled)
            return failure(DNSMasqError::Code::Cancelled);
        if (!text.isEmpty())
            post([this, text] { setProgress(text); });
        return {};
    };
    // Wrapped in a lambda so that each step can return early and the build folder is still removed
    // below.
    const auto run = [&]() -> DNSMasqOutcome {
        const QString archive = buildDir + QLatin1Char('/') + m_settings.dnsmasqArchiveName();
        if (auto go = step(QStringLiteral("Downloading dnsmasq source...")); !go)
            return go;
        // The lone "--" ends curl's options, so the address cannot be read as one. curl also exits
        // with success on an HTTP error page, which is why the checksum and not the exit status
        // decides whether the archive came.
        auto fetched = m_executor.execute({QStringLiteral("curl"), QStringLiteral("--silent"),
                                           QStringLiteral("--show-error"), QStringLiteral("--location"),
                                           QStringLiteral("--output"), archive, QStringLiteral("--"),
                                           m_settings.dnsmasqArchiveUrl()},
                                          config(600));
        if (!fetched)
            return failure(DNSMasqError::Code::InstallationFailed, fetched.error().message());
        if (auto checked = checkSha256(archive, m_settings.dnsmasqSha256); !checked)
            return failure(DNSMasqError::Code::InstallationFailed, checked.error());
        if (auto go = step(QStringLiteral("Extracting source code...")); !go)
            return go;
        if (!m_executor.execute({QStringLiteral("/usr/bin/tar"), QStringLiteral("-xzf"), archive,
                                 QStringLiteral("-C"), buildDir},
                                config(300)))
            return failure(DNSMasqError::Code::ExtractionFailed);
        // No text here, because compile() posts its own at once.
        if (auto go = step({}); !go)
            return go;
        // Relies on the archive unpacking into a folder named after the version, so the version,
        // archive name and checksum in the settings have to be changed together.
        const QString sourceDir = buildDir + QStringLiteral("/dnsmasq-") + m_settings.dnsmasqVersion;
        if (auto built = compile(job, sourceDir); !built)
            return built;
        if (auto go = step(QStringLiteral("Installing dnsmasq binary...")); !go)
            return go;
        // The check asks only that the candidate exits with success on --version; what it prints
        // is not read.
        auto placed = installExecutable(
            sourceDir + QStringLiteral("/src/dnsmasq"), m_paths.dnsmasqBinary,
            [this](const QString& candidate) {
                if (m_executor.execute({candidate, QStringLiteral("--version")}, config(30)))
                    return Result<void, QString>();
                return Result<void, QString>::failure(QStringLiteral("the built program does not run"));
            });
        if (!placed)
            return failure(DNSMasqError::Code::InstallationFailed, placed.error());
        return {};
    };
    const DNSMasqOutcome outcome = run();
    // Runs on success, failure and cancel alike. Its result is ignored, so a leftover folder does
    // not turn a finished installation into a failed one.
    QDir(buildDir).removeRecursively();
    return outcome;
}

// Runs on the worker, so progress and the ticker go through post(). The result of "make clean" is
// dropped: in a freshly unpacked tree there may be nothing to clean, and the build that follows
// decides.
DNSMasqOutcome DNSMasqManager::compile(const std::shared_ptr<Job>& job, const QString& sourceDir) {
    post([this] { setProgress(QStringLiteral("Cleaning previous build...")); });
    (void)m_executor.execute({QStringLiteral("/usr/bin/make"), QStringLiteral("clean")},
                             config(300, sourceDir));
    post([this] { setProgress(QStringLiteral("Compiling dnsmasq (this may take a few minutes)...")); });
    // The animated progress text runs on the main thread while the build blocks this worker.
    post([this] { setCompileTicker(true); });
    ExecutionConfig build = config(1800, sourceDir);
    // No install target is given, so the program stays in src/dnsmasq, from where
    // runInstallation() puts it in place.
    auto built = m_executor.execute(
        {QStringLiteral("/usr/bin/make"), QStringLiteral("PREFIX=") + m_paths.binDir}, build);
    // Comes before the returns below, so the ticker also stops after a failed or cancelled build
    // and does not write over later progress texts.
    post([this] { setCompileTicker(false); });
    // Checked before the build result, so a build that fails after a cancel is reported as
    // cancelled.
    if (job->cancelled)
        return failure(DNSMasqError::Code::Cancelled);
    if (!built) {
        // What make wrote to standard error tells the most; when it is empty, the executor's own
        // message is used.
        const QString output = built.error().standardError.trimmed();
        return failure(DNSMasqError::Code::CompilationFailed,
                       output.isEmpty() ? built.error().message() : output);
    }
    post([this] { setProgress(QStringLiteral("Compilation completed successfully!")); });
    return {};
}

// Does not wait for the worker, which holds its own reference to the job and sees the flag at its
// next check.
void DNSMasqManager::cancelInstallation() {
    if (m_job)
        m_job->cancelled = true;
    m_job.reset();
    m_isInstalling = false;
    setProgress(QStringLiteral("Installation cancelled"));
}

// Removes the managed build only, never the distribution's program. Having nothing to remove
// counts as success.
DNSMasqOutcome DNSMasqManager::uninstall() {
    if (!QFileInfo::exists(m_paths.dnsmasqBinary))
        return {};
    // An object and not the static QFile::remove(), because the reason for a failure is read from
    // it afterwards.
    QFile file(m_paths.dnsmasqBinary);
    if (!file.remove())
        return failure(DNSMasqError::Code::InstallationFailed, file.errorString());
    checkInstallation(); // the distribution's may still be there
    return {};
}

void DNSMasqManager::getVersion(std::function<void(const Result<QString, DNSMasqError>&)> completion) {
    using R = Result<QString, DNSMasqError>;
    // This answer comes before getVersion() returns; the normal one arrives later on the main
    // thread.
    if (!m_isInstalled)
        return completion(R::failure(DNSMasqError{DNSMasqError::Code::NotInstalled, {}}));
    const QString binary = programPath(m_paths);
    m_tasks.async([this, binary, completion] {
        auto ran = m_executor.execute({binary, QStringLiteral("--version")}, config(10));
        // Both streams are searched, so it does not matter which one carries the version line. A
        // failed run leaves just its standard error to look through.
        const QString output =
            ran ? ran.value().standardOutput + ran.value().standardError : ran.error().standardError;
        // Once the program counts as installed the completion gets a success in any case, with
        // this text when no line matches.
        QString version = QStringLiteral("Unknown version");
        for (const QString& line : output.split(u'\n'))
            if (line.contains(QStringLiteral("Dnsmasq version"))) {
                version = line.trimmed();
                break;
            }
        post([completion, version] { completion(version); });
    });
}

Result<QString, DNSMasqError> DNSMasqManager::createConfiguration() {
    using R = Result<QString, DNSMasqError>;
    auto written =
        writeFileAtomically(m_paths.dnsmasqConfig, dnsmasq::configurationText(m_paths.dnsPort).toUtf8());
    if (!written)
        return R::failure(DNSMasqError{DNSMasqError::Code::InstallationFailed, written.error()});
    return m_paths.dnsmasqConfig;
}

// There are three results: both steps done; the drop-in in place without a reload, which is a
// success with resolverReloaded() false; and the drop-in not in place, which is a failure.
void DNSMasqManager::configureSystemResolver(Completion completion) {
    const QString text = dnsmasq::resolvedDropInText(m_paths.dnsPort);
    m_tasks.async([this, text, completion] {
        DNSMasqOutcome outcome;
        const QString dropIn = m_runner.paths().resolverFile;
        // The drop-in and the reload of systemd-resolved with one authorisation.
        auto done = m_runner.runSteps(
            {PrivilegedStep::install(dropIn, text.toUtf8()),
             PrivilegedStep::program(QStringLiteral("systemctl"), {QStringLiteral("try-reload-or-restart"),
                                                                   QStringLiteral("systemd-resolved.service")})});
        // The full text is compared, so an older drop-in naming another port does not pass for the
        // new one.
        if (!done && fileHas(dropIn, text.toUtf8())) {
            // The drop-in is in place; systemd-resolved reads it when it next starts.
            SystemLog::log(QStringLiteral("Warning: systemd-resolved was not reloaded: ") + done.error().message);
        } else if (!done) {
            outcome = failure(DNSMasqError::Code::InstallationFailed,
                              QStringLiteral("Failed to configure system resolver: ") + done.error().message);
        }
        const bool reloaded = bool(done);
        post([this, completion, outcome, reloaded] {
            // Set before the completion runs, so that it can already ask resolverReloaded().
            m_resolverReloaded = outcome && reloaded;
            if (completion)
                completion(outcome);
        });
    });
}

DnsmasqProcess::DnsmasqProcess(ServingPaths paths, QObject* parent)
    : QObject(parent)
    , m_paths(std::move(paths)) {}

DnsmasqProcess::~DnsmasqProcess() {
    if (m_process && m_process->isRunning())
        delete m_process.data(); // asks it to end, and kills it when it does not
    launch::forgetCaddy(m_paths.dnsmasqPidFile);
}

QString DnsmasqProcess::programPath() const {
    // Looked up afresh at each call, so a managed build installed meanwhile is used from the next
    // start on.
    return DNSMasqManager::programPath(m_paths);
}

bool DnsmasqProcess::isRunning() const {
    return m_process && m_process->isRunning();
}

std::optional<qint64> DnsmasqProcess::processId() const {
    return m_process ? m_process->processId() : std::nullopt;
}

QString DnsmasqProcess::configArgument() const {
    return QStringLiteral("--conf-file=") + m_paths.dnsmasqConfig;
}

void DnsmasqProcess::start(Started done) {
    using R = Result<void, QString>;
    // Queued, so done runs after start() has returned, and not at all if this object is destroyed
    // first.
    const auto answer = [this, done](const R& outcome) {
        QMetaObject::invokeMethod(this, [done, outcome] { if (done) done(outcome); }, Qt::QueuedConnection);
    };
    // Already running counts as success; the configuration is not rewritten and dnsmasq is not
    // restarted.
    if (isRunning())
        return answer({});
    // Written before the launch, because the command line points dnsmasq at this file.
    if (auto written =
            writeFileAtomically(m_paths.dnsmasqConfig, dnsmasq::configurationText(m_paths.dnsPort).toUtf8());
        !written)
        return answer(written);
    auto* process = new ServerProcess(this);
    connect(process, &ServerProcess::output, this, [](const QString& text, bool) {
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
            SystemLog::log(QStringLiteral("[dnsmasq] ") + line.trimmed());
    });
    // Connected before the launch, so that an early end is not missed.
    connect(process, &ServerProcess::ended, this, [this, process] {
        // Kept here because the process object is about to be deleted, while the start check may
        // still need its words.
        m_lastOutput = process->recentOutput();
        // The end of an earlier process must not clear the pointer or the pid file of a newer one.
        if (m_process == process) {
            m_process = nullptr;
            launch::forgetCaddy(m_paths.dnsmasqPidFile);
            emit runningChanged(false);
        }
        process->deleteLater();
    });
    // The port on the command line lets a person see which dnsmasq this is.
    auto started = process->start(programPath(), {configArgument(), QStringLiteral("--port=") +
                                                                        QString::number(m_paths.dnsPort)});
    if (!started) {
        delete process;
        return answer(R::failure(started.error()));
    }
    // Set before runningChanged(true), so that slots see isRunning() and processId() of the new
    // process.
    m_process = process;
    launch::rememberProcess(m_paths.dnsmasqPidFile, started.value(), m_paths.dnsmasqConfig);
    emit runningChanged(true);
    // dnsmasq checks its configuration and binds its port straight away; one that ends within
    // this moment did not start, and says why on its output.
    QPointer<ServerProcess> guard(process);
    // Cleared so that a failure is not explained with the output of an earlier dnsmasq.
    m_lastOutput.clear();
    // The check follows the process of this start through its guard and not m_process, which may
    // belong to a later start by then. With this object as context, the timer does nothing once it
    // is gone.
    QTimer::singleShot(m_startCheckDelay, this, [this, guard, done] {
        if (guard && guard->isRunning())
            return done ? done({}) : void();
        // A process that ended has usually been deleted by now, which leaves the guard null and
        // m_lastOutput as the source.
        const QString said = (guard ? guard->recentOutput() : m_lastOutput).trimmed();
        if (done)
            done(R::failure(QStringLiteral("dnsmasq exited at once") +
                            (said.isEmpty() ? QString() : QStringLiteral(": ") + said)));
    });
}

void DnsmasqProcess::stop() {
    // m_process is not cleared here; the handler connected in start() does that when the process
    // has ended, and emits runningChanged(false).
    if (m_process)
        m_process->stop(std::chrono::seconds(2));
}

} // namespace velmora::serving
