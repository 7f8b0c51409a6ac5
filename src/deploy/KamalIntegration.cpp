/*
 * Runs Kamal commands in a project's repository and turns their output and exit codes into
 * results. deploy checks the record, checks out the commit, runs setup if the configuration does
 * not mark it as done, and then deploys; the first failing step ends the sequence. The commands
 * all pass through runKamalCommand, which builds the child's environment, streams its lines and
 * keeps them for the result. A command that ran and failed is still a value with success set to
 * false, so callers have to check both the outcome and that flag.
 */
#include "deploy/KamalIntegration.h"

#include "deploy/DeploymentLog.h"
#include "deploy/KamalEnvironment.h"
#include "deploy/StreamingRun.h"
#include "platform/ChildProcess.h"
#include "platform/SystemLog.h"
#include "sites/git/GitCommandRunner.h"

#include <QRegularExpression>

namespace velmora::deploy {

namespace {

const QString kProduction = QStringLiteral("production");

DeploymentError configurationError(const QString& message) {
    return DeploymentError::make(DeploymentError::Kind::ConfigurationError, message);
}

// Guards values that follow "-d" or "--service" on the command line, where "--help" would be taken
// for an option instead of a name. An empty value passes.
std::optional<DeploymentError> refuseOption(const QString& what, const QString& value) {
    if (value.startsWith(QLatin1Char('-')))
        return configurationError(what + QStringLiteral(" must not begin with \"-\": ") + value);
    return std::nullopt;
}

// The deploy's own log: lines kept (bounded) and handed on as they come.
class DeployLog {
public:
    // Only a reference to the control is kept, so the control must outlive this object; in deploy
    // it is the caller's argument and does.
    explicit DeployLog(const KamalIntegration::RunControl& control)
        : m_control(control) {}
    void add(const QString& line) {
        m_log.append(line);
        if (m_control.onLine)
            m_control.onLine(line);
    }
    // Sending these lines through add would show each of them to the listener twice.
    void addKept(const QStringList& lines) { m_log.append(lines); } // already handed on while running
    QStringList lines() const { return m_log.lines(); }

private:
    const KamalIntegration::RunControl& m_control;
    DeploymentLog m_log;
};

} // namespace

// `git` is held by reference and must outlive this object. Without a given environment the
// optional stays empty, and the current one is fetched for each run rather than fixed here.
KamalIntegration::KamalIntegration(sites::GitCommandRunner& git, HomePaths home,
                                   std::optional<QMap<QString, QString>> processEnvironment)
    : m_git(git)
    , m_home(std::move(home))
    , m_processEnvironment(std::move(processEnvironment)) {}

bool KamalIntegration::isCommitHash(const QString& text) {
    // Requires 4 to 64 hexadecimal digits, which covers abbreviations as well as full 40-digit
    // SHA-1 and 64-digit SHA-256 ids. "main" fails on its letters and "abc" on its length.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{4,64}$"));
    return hex.match(text).hasMatch();
}

// Production is the default and gets no "-d". The arguments {"deploy"} with "staging" become
// "bundle exec kamal deploy -d staging"; with "production" the line ends after "deploy".
QStringList KamalIntegration::commandLine(const QStringList& arguments, const QString& destination) {
    QStringList line{QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("kamal")};
    line += arguments;
    if (destination != kProduction)
        line << QStringLiteral("-d") << destination;
    return line;
}

std::optional<QString> KamalIntegration::deploymentURL(const QVariantMap& configuration) {
    const auto servers = configText(configuration, QStringLiteral("servers"));
    if (!servers)
        return std::nullopt;
    // Only the first entry of a comma-separated list is used: "web1,web2" gives the URL of web1.
    return QStringLiteral("https://") + servers->section(QLatin1Char(','), 0, 0);
}

// Works on the words in each line, matched case-sensitively, and adds one service per matching
// line. The output carries no name or uptime that is parsed here, so fixed texts fill those
// fields. One stopped or failed line makes the whole status unhealthy, and later running lines do
// not reset it.
KamalStatus KamalIntegration::parseStatus(const QStringList& lines) {
    KamalStatus status;
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral("running"))) {
            status.services.append({QStringLiteral("app"), KamalService::ServiceStatus::Running,
                                    QStringLiteral("Unknown")});
        } else if (line.contains(QStringLiteral("stopped")) || line.contains(QStringLiteral("failed"))) {
            status.services.append({QStringLiteral("app"), KamalService::ServiceStatus::Stopped, QStringLiteral("0")});
            status.isHealthy = false;
        }
    }
    return status;
}

KamalIntegration::Outcome<void> KamalIntegration::checkoutCommit(const QString& hash,
                                                                 const QString& repositoryPath) const {
    // Checked before git is called, so a branch name or something that looks like an option is
    // refused without touching the working tree.
    if (!isCommitHash(hash))
        return Outcome<void>::failure(DeploymentError::make(DeploymentError::Kind::GitCheckoutFailed, hash,
                                                            QStringLiteral("not a commit hash")));
    const sites::GitCommandResult result = m_git.checkout(hash, repositoryPath);
    if (!result.success)
        return Outcome<void>::failure(
            DeploymentError::make(DeploymentError::Kind::GitCheckoutFailed, hash, result.error));
    return {};
}

KamalIntegration::Outcome<KamalCommandResult>
KamalIntegration::runKamalCommand(const QStringList& arguments, const QString& destination,
                                  const QString& repositoryPath, const RunControl& control) const {
    using R = Outcome<KamalCommandResult>;
    // Refused before any environment is built or process started, since commandLine places the
    // destination right after "-d".
    if (auto refused = refuseOption(QStringLiteral("The Kamal destination"), destination))
        return R::failure(*refused);
    if (repositoryPath.isEmpty())
        return R::failure(configurationError(QStringLiteral("Repository path not available")));
    const QStringList line = commandLine(arguments, destination);
    SystemLog::print(QStringLiteral("DEBUG: Executing command: ") + line.join(QLatin1Char(' ')));
    SystemLog::print(QStringLiteral("DEBUG: Working directory: ") + repositoryPath);
    SpawnOptions options;
    options.program = line.first();
    options.arguments = line.mid(1);
    // Collects secrets that could not be read while the environment is built. They do not stop the
    // run; Kamal starts and the warnings explain a later failure.
    QStringList problems;
    options.environment = kamal::buildCommandEnvironment(destination, repositoryPath, m_home,
                                                         m_processEnvironment.value_or(currentEnvironment()), &problems);
    options.workingDirectory = repositoryPath;
    DeploymentLog log;
    // Takes the line by value so that it can be moved into the log. The listener has to be called
    // first, because the text is gone after the move.
    const auto onLine = [&log, &control](QString text) {
        if (control.onLine)
            control.onLine(text);
        log.append(std::move(text));
    };
    // Sent through the same callback as the output, so the warnings reach the listener before the
    // child's first line and are also part of the result's log.
    for (const QString& problem : problems)
        onLine(QStringLiteral("Warning: ") + problem);
    const auto ran = runStreaming(options, onLine, StreamingOptions{control.cancelled, std::chrono::milliseconds(2000)});
    // Only a child that could not be started is a failure of the outcome; a non-zero exit code
    // goes into the result below.
    if (!ran)
        return R::failure(DeploymentError::make(DeploymentError::Kind::Other,
                                                QStringLiteral("Failed to start process: ") + ran.error()));
    KamalCommandResult result;
    result.logs = log.lines();
    result.cancelled = ran.value().cancelled;
    // A cancelled run does not count as successful even if the child still ended with exit code 0.
    result.success = ran.value().exitCode == 0 && !result.cancelled;
    if (result.cancelled) {
        result.error = QStringLiteral("Kamal command cancelled");
    } else if (!result.success) {
        result.error = QStringLiteral("Kamal command failed with exit code %1").arg(ran.value().exitCode);
        // The error repeats the last kLastOutputLines lines, so it is useful without the full log.
        // A run that printed nothing gets the exit code alone.
        const QString last = log.lastLines(kLastOutputLines).join(QLatin1Char('\n'));
        if (!last.isEmpty())
            result.error += QStringLiteral("\n\nLast output:\n") + last;
    }
    return result;
}

KamalIntegration::Outcome<KamalCommandResult>
KamalIntegration::runSetup(const QString& repositoryPath, const QString& destination, const RunControl& control) const {
    // Must come before the secrets file is created: with an empty path, ".kamal" would be relative
    // and end up in the application's working directory.
    if (repositoryPath.isEmpty())
        return Outcome<KamalCommandResult>::failure(configurationError(QStringLiteral("Repository path not available")));
    if (auto created = kamal::createSecretsFileIfNeeded(repositoryPath); !created)
        return Outcome<KamalCommandResult>::failure(DeploymentError::make(DeploymentError::Kind::Other, created.error()));
    return runKamalCommand({QStringLiteral("setup")}, destination, repositoryPath, control);
}

KamalIntegration::Outcome<KamalCommandResult>
KamalIntegration::runDeploy(const QString& repositoryPath, const QString& destination, const RunControl& control) const {
    if (repositoryPath.isEmpty())
        return Outcome<KamalCommandResult>::failure(configurationError(QStringLiteral("Repository path not available")));
    // Also done for a plain deploy, since setup may have been run elsewhere or the file deleted
    // since. After runSetup this finds the file and leaves it alone.
    if (auto created = kamal::createSecretsFileIfNeeded(repositoryPath); !created)
        return Outcome<KamalCommandResult>::failure(DeploymentError::make(DeploymentError::Kind::Other, created.error()));
    return runKamalCommand({QStringLiteral("deploy")}, destination, repositoryPath, control);
}

// Has no failure outcome: a command that could not run becomes an unhealthy status with no
// services and the reason in `error`.
KamalStatus KamalIntegration::getStatus(const QString& repositoryPath, const QString& destination,
                                        const RunControl& control) const {
    const auto ran = runKamalCommand({QStringLiteral("status")}, destination, repositoryPath, control);
    if (!ran)
        return KamalStatus{false, {}, ran.error().description()};
    KamalStatus status = parseStatus(ran.value().logs);
    if (!ran.value().success) {
        // A status command that fails says nothing good about the servers.
        status.isHealthy = false;
        // The services parsed from the output are kept next to the error, so a partial answer is
        // still visible.
        status.error = ran.value().error;
    }
    return status;
}

KamalIntegration::Outcome<KamalCommandResult> KamalIntegration::rollback(const QString& repositoryPath,
                                                                         const QString& destination,
                                                                         const RunControl& control) const {
    return runKamalCommand({QStringLiteral("rollback")}, destination, repositoryPath, control);
}

KamalIntegration::Outcome<QStringList> KamalIntegration::getLogs(const QString& repositoryPath,
                                                                 const QString& destination,
                                                                 const std::optional<QString>& service,
                                                                 const RunControl& control) const {
    // The service option is added before the destination, giving for example "kamal logs --service
    // web -d staging".
    QStringList arguments{QStringLiteral("logs")};
    if (service) {
        if (auto refused = refuseOption(QStringLiteral("The Kamal service"), *service))
            return Outcome<QStringList>::failure(*refused);
        arguments << QStringLiteral("--service") << *service;
    }
    const auto ran = runKamalCommand(arguments, destination, repositoryPath, control);
    if (!ran)
        return Outcome<QStringList>::failure(ran.error());
    // The lines are returned whatever the exit code was, so output from a command that ended with
    // an error is not lost.
    return ran.value().logs;
}

// Blocks through the checkout and up to two Kamal runs. A failure after the checkout leaves the
// repository at the requested commit, and the error does not carry the log; those lines have
// reached the listener only.
KamalIntegration::Outcome<DeploymentResult> KamalIntegration::deploy(const DeploymentRecord& record,
                                                                     const RunControl& control) const {
    using R = Outcome<DeploymentResult>;
    const QVariantMap& configuration = record.target.configuration;
    const QString destination = configText(configuration, QStringLiteral("environment")).value_or(kProduction);
    // Only the exact text "true" skips setup; a missing entry compares unequal, so a new target is
    // set up first. The flag is only read here, and updating it is left to the caller.
    const bool setupDone = configText(configuration, QStringLiteral("has_setup")) == QStringLiteral("true");
    if (!record.repository || record.repository->path().isEmpty())
        return R::failure(configurationError(QStringLiteral("Repository path not available")));
    // runKamalCommand checks this too, but only after the commit is checked out and the secrets
    // file written. Checking here refuses a bad destination before anything changes.
    if (auto refused = refuseOption(QStringLiteral("The Kamal destination"), destination))
        return R::failure(*refused);
    const QString folder = record.repository->path();
    DeployLog log(control);
    log.add(QStringLiteral("Starting Kamal deployment to ") + destination + QStringLiteral("..."));
    if (auto checkedOut = checkoutCommit(record.commit.hash(), folder); !checkedOut)
        return R::failure(checkedOut.error());
    log.add(QStringLiteral("Checked out commit ") + record.commit.shortHash());
    // Runs one Kamal command and returns an error, or nothing when the sequence may go on. It
    // captures by reference, which is fine because it is called only within this method.
    const auto step = [&](bool setup) -> std::optional<DeploymentError> {
        log.add(setup ? QStringLiteral("Running initial Kamal setup...") : QStringLiteral("Deploying with Kamal..."));
        const auto ran = setup ? runSetup(folder, destination, control) : runDeploy(folder, destination, control);
        if (!ran)
            return ran.error();
        log.addKept(ran.value().logs);
        // Tested before success, because a cancelled run also has success set to false and would
        // otherwise be reported as a failed setup or deployment.
        if (ran.value().cancelled)
            return DeploymentError::make(DeploymentError::Kind::Cancelled);
        if (!ran.value().success)
            return DeploymentError::make(setup ? DeploymentError::Kind::KamalSetupFailed
                                               : DeploymentError::Kind::KamalDeploymentFailed,
                                         ran.value().error);
        return std::nullopt;
    };
    if (!setupDone)
        if (auto failed = step(true))
            return R::failure(*failed);
    // Runs after a successful setup as well, so a first deployment executes both commands.
    if (auto failed = step(false))
        return R::failure(*failed);
    log.add(QStringLiteral("Kamal deployment successful!"));
    // Measured from the record's start time, not from this call, so any wait before it counts too.
    // The division turns milliseconds into seconds: 92500 gives 92.5.
    const double duration = double(record.startedAt.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    return DeploymentResult{true, log.lines(), deploymentURL(configuration), duration, std::nullopt};
}

} // namespace velmora::deploy
