/*
 * Fetches the Caddy release for the running machine, compares the archive with its pinned digest,
 * unpacks it and puts the executable at the managed path. perform() leads the way: it picks the
 * architecture, makes a work folder, has fromArchive do the download and falls back to the
 * system's caddy if that fails. Both sources end in placeVerified, which relies on
 * installExecutable to swap the file in only after a trial run. The steps build on each other: the
 * digest is compared before unpacking, and the permissions are set before the trial run.
 */
#include "serving/CaddyInstaller.h"

#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/utsname.h>

namespace velmora::serving {

namespace {
// Gives all failures of the installer the same error code, so the message alone tells them apart.
CaddyOutcome installFailed(const QString& message) {
    return CaddyOutcome::failure(
        CaddyManagerError::of(CaddyManagerError::Code::CaddyInstallationFailed, message));
}

// The callers pick limits by the work: 30 for the version run, 300 for unpacking, 600 for the
// download.
ExecutionConfig quiet(double timeout) {
    ExecutionConfig config;
    config.timeout = timeout;
    config.logOutput = false;
    return config;
}
} // namespace

Result<void, QString> checkSha256(const QString& path, const QString& pinned) {
    // A missing pin is a failure of its own, found before the file is opened, so a release without
    // a digest cannot pass.
    if (pinned.trimmed().isEmpty())
        return Result<void, QString>::failure(
            QStringLiteral("no SHA-256 digest is pinned for this download"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<void, QString>::failure(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes from the open file piece by piece, so the archive need not fit in memory.
    hash.addData(&file);
    const QString actual = QString::fromLatin1(hash.result().toHex());
    // toHex gives lower case, so the pin is trimmed and lowered first: " AB12" would match "ab12".
    if (actual != pinned.trimmed().toLower())
        return Result<void, QString>::failure(QStringLiteral("SHA-256 mismatch: expected ") +
                                              pinned.trimmed() + QStringLiteral(", got ") + actual);
    return {};
}

Result<void, QString> installExecutable(const QString& source, const QString& destination,
                                        const std::function<Result<void, QString>(const QString&)>& verify) {
    // The copy lies in the destination's own folder because rename works only within one file
    // system. For /x/bin/caddy it is /x/bin/.caddy- and a fresh UUID, which keeps parallel
    // attempts apart.
    const QString temporary = QFileInfo(destination).absolutePath() + QStringLiteral("/.") +
                              QFileInfo(destination).fileName() + QStringLiteral("-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(QFileInfo(destination).absolutePath());
    if (!QFile::copy(source, temporary))
        return Result<void, QString>::failure(QStringLiteral("Could not copy ") + source);
    // Has to come before `verify`, which may run the copy.
    QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther);
    // Until this passes, a file already at the destination stays untouched and usable.
    if (auto verified = verify(temporary); !verified) {
        QFile::remove(temporary);
        return verified;
    }
    // std::rename replaces an existing destination in one step, where QFile::rename would refuse
    // to. A Caddy already running keeps its old file.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) !=
        0) {
        QFile::remove(temporary);
        return Result<void, QString>::failure(QStringLiteral("Could not move the executable into place"));
    }
    return {};
}

// Keeps references, so the paths, settings and executor must outlive the installer.
CaddyInstaller::CaddyInstaller(const ServingPaths& paths, const ServingSettings& settings,
                               CommandExecutor& executor)
    : m_paths(paths)
    , m_settings(settings)
    , m_executor(executor) {}

QString CaddyInstaller::architectureFor(const QString& machine) {
    // Both Apple's and Linux's names for 64-bit ARM lead to the one name used for the archives.
    if (machine == QStringLiteral("arm64") || machine == QStringLiteral("arm64e") ||
        machine == QStringLiteral("aarch64"))
        return QStringLiteral("arm64");
    if (machine == QStringLiteral("x86_64"))
        return QStringLiteral("x86_64");
    // A guess, not an error: if the x86_64 build cannot run here, the trial run in placeVerified
    // fails.
    SystemLog::log(QStringLiteral("Unknown architecture: ") + machine +
                   QStringLiteral(", defaulting to x86_64"));
    return QStringLiteral("x86_64");
}

QString CaddyInstaller::detectArchitecture() {
    utsname info{};
    // "unknown" takes the default branch of architectureFor, so a failed uname is logged and gives
    // x86_64.
    if (uname(&info) != 0)
        return architectureFor(QStringLiteral("unknown"));
    const QByteArray raw(info.machine);
    const QString name = QString::fromUtf8(raw);
    // Bytes that are not valid UTF-8 are replaced on decoding and no longer compare equal when
    // encoded again; such a name also counts as unknown.
    return architectureFor(name.toUtf8() == raw ? name : QStringLiteral("unknown"));
}

CaddyOutcome CaddyInstaller::placeVerified(const QString& source) {
    auto placed = installExecutable(source, m_paths.caddyBinary, [this](const QString& candidate) {
        // `candidate` is the temporary copy, so the trial covers the very file that is then
        // renamed into place.
        auto ran = m_executor.execute({candidate, QStringLiteral("version")}, quiet(30));
        if (!ran)
            return Result<void, QString>::failure(QStringLiteral("Caddy binary verification failed"));
        SystemLog::log(QStringLiteral("Caddy installation verified: ") +
                       ran.value().standardOutput.trimmed());
        return Result<void, QString>();
    });
    if (!placed)
        return installFailed(placed.error());
    SystemLog::log(QStringLiteral("Successfully installed Caddy to: ") + m_paths.caddyBinary);
    return {};
}

// Each early return leaves its files behind, since perform() removes the whole work folder
// afterwards.
CaddyOutcome CaddyInstaller::fromArchive(const QString& workDir, const QString& architecture,
                                         const Progress& progress) {
    const QString url = m_settings.caddyArchiveUrl(architecture);
    SystemLog::log(QStringLiteral("Downloading Caddy from: ") + url);
    progress(QStringLiteral("Downloading Caddy v") + m_settings.caddyVersion + QStringLiteral(" for ") +
                 architecture + QStringLiteral("..."),
             0.2);
    const QString archive = workDir + QStringLiteral("/caddy.tar.gz");
    // --fail turns an HTTP error into a failed command instead of a saved error page, --location
    // follows redirects, and "--" keeps the URL from being read as an option.
    auto fetched =
        m_executor.execute({QStringLiteral("curl"), QStringLiteral("--fail"), QStringLiteral("--silent"),
                            QStringLiteral("--show-error"), QStringLiteral("--location"),
                            QStringLiteral("--output"), archive, QStringLiteral("--"), url},
                           quiet(600));
    if (!fetched)
        return installFailed(QStringLiteral("Failed to download Caddy: ") + fetched.error().message());
    SystemLog::log(QStringLiteral("Downloaded Caddy archive: ") + QString::number(QFileInfo(archive).size()) +
                   QStringLiteral(" bytes"));
    // Comes before tar, so an archive that does not match is never unpacked.
    if (auto checked = checkSha256(archive, m_settings.caddyArchiveSha256(architecture)); !checked)
        return installFailed(checked.error());
    progress(QStringLiteral("Extracting Caddy..."), 0.6);
    const QString extracted = workDir + QStringLiteral("/extracted");
    QDir().mkpath(extracted);
    auto unpacked = m_executor.execute(
        {QStringLiteral("/usr/bin/tar"), QStringLiteral("-xzf"), archive, QStringLiteral("-C"), extracted},
        quiet(300));
    if (!unpacked)
        return installFailed(QStringLiteral("Failed to extract Caddy: ") + unpacked.error().message());
    progress(QStringLiteral("Installing Caddy to ~/.velmora/bin..."), 0.8);
    const QString source = extracted + QStringLiteral("/caddy");
    // The executable must lie at the top level of the archive under the name "caddy".
    if (!QFileInfo(source).isFile())
        return installFailed(QStringLiteral("Caddy binary not found in extracted archive"));
    return placeVerified(source);
}

CaddyOutcome CaddyInstaller::perform(const Progress& progress) {
    const QString architecture = detectArchitecture();
    progress(QStringLiteral("Detecting system architecture: ") + architecture, 0.15);
    // The UUID gives each run its own folder, so removing it cannot disturb another run.
    const QString workDir = m_paths.tempDir + QStringLiteral("/caddy-install-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(workDir))
        return installFailed(QStringLiteral("Cannot create ") + workDir);
    CaddyOutcome outcome = fromArchive(workDir, architecture, progress);
    // The outcome is stored first so that the folder goes after success and failure alike; by then
    // placeVerified has made its own copy.
    QDir(workDir).removeRecursively();
    // On Linux the distribution's caddy stands in when the release cannot be had or checked.
    if (!outcome && QFileInfo(m_paths.systemCaddyBinary).isExecutable()) {
        // The first error goes only to the log here: the caller gets the result of the fallback.
        // That way has no archive and so no digest to compare, but the version run still applies.
        SystemLog::log(QStringLiteral("Installing Caddy from ") + m_paths.systemCaddyBinary +
                       QStringLiteral(" instead: ") + outcome.error().message());
        progress(QStringLiteral("Installing Caddy to ~/.velmora/bin..."), 0.8);
        return placeVerified(m_paths.systemCaddyBinary);
    }
    // Either the success of the download or, when there is no executable system caddy, its
    // original error.
    return outcome;
}

} // namespace velmora::serving
