// The Caddy process and its configuration loads: start, stop, reload, validation.
#include "serving/CaddyManager.h"

#include "models/ProjectSite.h"
#include "platform/CommandExecutor.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"
#include "serving/CaddyAdminClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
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
    return {{QStringLiteral("CADDY_DATA_DIR"), paths.caddyDataDir},
            {QStringLiteral("XDG_DATA_HOME"), QFileInfo(paths.caddyDataDir).absolutePath()},
            {QStringLiteral("XDG_CONFIG_HOME"),
             QFileInfo(paths.caddyDataDir).absolutePath() + QStringLiteral("/config")}};
}
} // namespace

CaddyManager::~CaddyManager() {
    m_work.cancel(); // nothing queued starts any more; the running block is awaited by m_work
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
        SystemLog::log(QStringLiteral("Stopped Caddy server"));
    }
}

void CaddyManager::stopLeftoverCaddy() {
    const CaddyAdminClient admin(m_paths.adminHost, m_paths.adminPort, 3000);
    if (!admin.isReachable())
        return;
    SystemLog::log(QStringLiteral("Stopping the Caddy left running on ") + m_paths.adminAddress() +
                   QStringLiteral(" by an earlier run"));
    (void)admin.stop();
    QElapsedTimer clock;
    clock.start();
    while (admin.isReachable() && clock.elapsed() < 5000)
        QThread::msleep(50);
}

void CaddyManager::startCaddy(Completion completion) {
    const QString text = caddyfileText();
    QPointer<CaddyManager> self(this);
    m_work.async([this, self, text, completion] {
        Result<void, QString> prepared = createCaddyDirectories();
        if (prepared)
            prepared = writeCaddyfile(text, QStringLiteral("Generated Caddyfile for start"));
        if (!prepared)
            return respond(completion, failed(CaddyManagerError::Code::CaddyStartFailed, prepared.error()));
        stopLeftoverCaddy();
        postTo(self, [completion](CaddyManager& manager) { manager.launchProcess(completion); });
    });
}

void CaddyManager::launchProcess(Completion completion) {
    auto* process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto extra = caddyEnvironment(m_paths);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        environment.insert(it.key(), it.value());
    process->setProcessEnvironment(environment);
    process->setProgram(m_binaryPath);
    process->setArguments({QStringLiteral("run"), QStringLiteral("--config"), m_paths.caddyfile,
                           QStringLiteral("--adapter"), QStringLiteral("caddyfile")});
    const auto logFrom = [process](QProcess::ProcessChannel channel, const QString& prefix) {
        process->setReadChannel(channel);
        const QString text = QString::fromUtf8(process->readAll()).trimmed();
        if (!text.isEmpty())
            SystemLog::log(prefix + text);
    };
    connect(process, &QProcess::readyReadStandardOutput, this,
            [logFrom] { logFrom(QProcess::StandardOutput, QStringLiteral("[Caddy] ")); });
    connect(process, &QProcess::readyReadStandardError, this,
            [logFrom] { logFrom(QProcess::StandardError, QStringLiteral("[Caddy Error] ")); });
    // isRunning follows the process: an exit of its own is seen at once.
    connect(process, &QProcess::finished, this, [this, process] {
        if (m_process == process) {
            SystemLog::log(QStringLiteral("Caddy server exited"));
            m_process = nullptr;
            setRunning(false);
        }
        process->deleteLater();
    });
    process->start();
    if (!process->waitForStarted(5000)) {
        const QString reason = process->errorString();
        process->deleteLater();
        return completion ? completion(failed(CaddyManagerError::Code::CaddyStartFailed, reason)) : void();
    }
    m_process = process;
    QTimer::singleShot(1000, this, [this, process, completion] {
        const bool alive = m_process == process && process->state() == QProcess::Running;
        if (alive) {
            SystemLog::log(QStringLiteral("Started Caddy server with PID ") +
                           QString::number(process->processId()));
            setRunning(true);
        }
        if (completion)
            completion(alive ? CaddyOutcome() : failed(CaddyManagerError::Code::CaddyStartFailed));
    });
}

void CaddyManager::startCaddyIfNeeded(Completion completion) {
    if (m_isRunning) {
        SystemLog::log(QStringLiteral("Caddy is already running"));
        if (completion)
            completion({});
        return;
    }
    SystemLog::log(QStringLiteral("Starting Caddy server..."));
    if (QFileInfo::exists(m_binaryPath) || QFileInfo::exists(m_paths.caddyBinary))
        return startCaddy(std::move(completion));
    SystemLog::log(QStringLiteral("Caddy not found, installing automatically..."));
    installCaddy({}, [this, completion](const CaddyOutcome& installed) {
        if (!installed) {
            SystemLog::log(QStringLiteral("Failed to install Caddy: ") + installed.error().message());
            if (completion)
                completion(installed);
            return;
        }
        SystemLog::log(QStringLiteral("Caddy installation completed, proceeding to start"));
        updateBinaryPath();
        startCaddy(completion);
    });
}

void CaddyManager::stopCaddy(Completion completion) {
    if (QProcess* process = m_process; process && process->state() != QProcess::NotRunning) {
        m_process = nullptr;
        process->terminate();
        // A Caddy that ignores SIGTERM is killed three seconds later.
        QTimer::singleShot(3000, process, [process] {
            if (process->state() != QProcess::NotRunning)
                process->kill();
        });
        SystemLog::log(QStringLiteral("Stopped Caddy server"));
    }
    setRunning(false);
    if (completion)
        completion({});
}

CaddyOutcome CaddyManager::reloadCaddy(const QByteArray& caddyfile) const {
    const CaddyAdminClient admin(m_paths.adminHost, m_paths.adminPort);
    auto loaded = admin.load(caddyfile);
    if (!loaded)
        return failed(CaddyManagerError::Code::ConfigReloadFailed, loaded.error());
    SystemLog::log(QStringLiteral("Reloaded Caddy configuration"));
    return {};
}

void CaddyManager::reloadConfiguration(Completion completion) {
    m_reloadWaiting.append(std::move(completion));
    if (!m_reloadRunning)
        runReload();
}

void CaddyManager::runReload() {
    m_reloadRunning = true;
    const auto configs = siteConfigs();
    const QString text = caddyfile::plain(configs, caddyfileOptions());
    const QString logLine = QStringLiteral("Generated Caddyfile with ") +
                            QString::number(runningCount(configs)) +
                            QStringLiteral(" sites and *.test fallback");
    QList<Completion> waiting = std::exchange(m_reloadWaiting, {});
    QPointer<CaddyManager> self(this);
    m_work.async([this, self, text, logLine, waiting] {
        const auto written = writeCaddyfile(text, logLine);
        const CaddyOutcome outcome =
            written ? reloadCaddy(text.toUtf8())
                    : failed(CaddyManagerError::Code::ConfigReloadFailed, written.error());
        postTo(self, [waiting, outcome](CaddyManager& manager) {
            for (const Completion& done : waiting)
                if (done)
                    done(outcome);
            manager.m_reloadRunning = false;
            if (!manager.m_reloadWaiting.isEmpty())
                manager.runReload();
        });
    });
}

void CaddyManager::validateConfiguration(const QString& text, Completion completion) {
    const QString path = m_paths.tempDir + QStringLiteral("/test-Caddyfile-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString binary = m_binaryPath;
    const auto environment = caddyEnvironment(m_paths);
    QPointer<CaddyManager> self(this);
    m_checks.async([this, text, path, binary, environment, completion] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return respond(completion,
                           failed(CaddyManagerError::Code::ConfigValidationFailed, file.errorString()));
        file.close();
        ExecutionConfig config;
        config.environment = environment;
        config.timeout = 60;
        config.logOutput = false;
        auto ran = m_executor.execute({binary, QStringLiteral("validate"), QStringLiteral("--config"), path,
                                       QStringLiteral("--adapter"), QStringLiteral("caddyfile")},
                                      config);
        QFile::remove(path);
        if (m_checks.isCancelled())
            return;
        if (ran)
            return respond(completion, {});
        const QString output = ran.error().standardError.trimmed();
        respond(completion, failed(CaddyManagerError::Code::ConfigValidationFailed,
                                   output.isEmpty() ? ran.error().message() : output));
    });
}

void CaddyManager::validateSiteConfiguration(ProjectSite* site, Completion completion) {
    if (!site->useCustomCaddyConfig() || site->customCaddyConfig().isEmpty())
        return completion({});
    const ValidationResult checked = site->validateCustomCaddyConfig();
    if (!checked.isValid)
        return completion(failed(CaddyManagerError::Code::ConfigValidationFailed,
                                 checked.error.value_or(QStringLiteral("Invalid configuration"))));
    if (const QString problem = domainProblem(site->domain()); !problem.isEmpty())
        return completion(failed(CaddyManagerError::Code::ConfigValidationFailed, problem));
    validateConfiguration(caddyfile::siteValidationText(site->domain(),
                                                        site->renderCustomCaddyConfig(m_paths.sslDir).value_or(QString()),
                                                        m_paths.adminAddress()),
                          std::move(completion));
}

} // namespace velmora::serving
