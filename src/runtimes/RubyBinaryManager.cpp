/*
 * Builds the rows that describe Ruby versions: the system's own, those under the install root and
 * those the catalogue offers. A Ruby enters the installed list only when its binary answers a
 * version probe, so listing starts processes and takes time. fetchAvailableVersions refreshes the
 * catalogue first, then lets a worker probe the installed versions and mark the catalogue rows
 * that match them. The install root is read again at each use, so paths follow a changed setting.
 */
#include "runtimes/RubyBinaryManager.h"

#include "platform/SystemLog.h"
#include "runtimes/EnvironmentFactory.h"
#include "runtimes/RuntimeVersionService.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace velmora::runtimes {

// The version text is parsed here once, so sorting can compare parsed versions without parsing
// again. Architecture and implementation keep the struct's defaults.
RubyBinary RubyBinary::make(const QString& version, const QUrl& url, const QString& binPath,
                            const QString& displayName, bool isInstalled, bool isSystem,
                            std::optional<QString> versionManager) {
    RubyBinary row;
    row.version = version;
    row.url = url;
    row.binPath = binPath;
    row.displayName = displayName;
    row.isInstalled = isInstalled;
    row.isSystem = isSystem;
    row.versionManager = std::move(versionManager);
    row.parsedVersion = RubyVersionParser::parseAny(version);
    return row;
}

// Puts the same source name on every error made here, so the code tells the failures apart: 13 is
// a failed download of the tool, 15 a failed build.
InstallError RubyBinaryManager::error(int code, const QString& description, const QString& recovery) {
    return {QStringLiteral("RubyBinaryManager"), code, description, recovery};
}

// findRubyInstallPath does not call this: the list takes effect only when it is put into the
// config's extraRubyInstallLocations.
QStringList RubyBinaryManager::defaultRubyInstallLocations(const HomePaths& home) {
    return {QStringLiteral("/usr/local/bin/ruby-install"), QStringLiteral("/opt/homebrew/bin/ruby-install"),
            QStringLiteral("/usr/bin/ruby-install"),
            home.home() + QStringLiteral("/.local/bin/ruby-install")};
}

// The executor and checker are held by reference and must outlive the manager. The catalogue may
// be null, in which case the built-in fallback versions are listed.
RubyBinaryManager::RubyBinaryManager(CommandExecutor& executor, SystemDependencyChecker& checker,
                                     RuntimeVersionService* catalogue, Config config)
    : m_executor(executor)
    , m_checker(checker)
    , m_catalogue(catalogue)
    , m_config(std::move(config)) {}

// mkpath also creates missing parents and succeeds for a folder that is already there, so repeated
// calls do no harm. Its result is not reported.
void RubyBinaryManager::setupDirectories() const {
    QDir().mkpath(versionsDir());
    QDir().mkpath(installRoot() + QStringLiteral("/bin"));
}

std::optional<RubyBinary> RubyBinaryManager::systemRuby() const {
    const QString path = m_config.systemRuby;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    // The file being there is not enough: a Ruby that gives no version when probed yields no row.
    const auto version = EnvironmentFactory::detectRubyVersion(m_executor, path);
    if (!version)
        return std::nullopt;
    const QString bin = QFileInfo(path).absolutePath();
    return RubyBinary::make(*version, QUrl::fromLocalFile(bin), bin,
                            QStringLiteral("System Ruby ") + *version, true, true, std::nullopt);
}

// The version comes from the binary and not from the folder's name. install also uses this as its
// test of whether a working Ruby would be overwritten.
std::optional<RubyBinary> RubyBinaryManager::managedRow(const QString& folder) const {
    const QString bin = folder + QStringLiteral("/bin");
    if (!QFileInfo::exists(bin + QStringLiteral("/ruby")))
        return std::nullopt;
    const auto version = EnvironmentFactory::detectRubyVersion(m_executor, bin + QStringLiteral("/ruby"));
    if (!version)
        return std::nullopt;
    return RubyBinary::make(*version, QUrl::fromLocalFile(folder), bin, QStringLiteral("Ruby ") + *version,
                            true, false, QStringLiteral("Velmora.app"));
}

QList<RubyBinary> RubyBinaryManager::findManagedVersions() const {
    const QDir dir(versionsDir());
    if (!dir.exists()) {
        SystemLog::log(QStringLiteral("Error finding Velmora.app managed Ruby versions: The folder ") +
                       dir.path() + QStringLiteral(" doesn't exist."));
        return {};
    }
    QList<RubyBinary> rows;
    // Plain files and hidden entries are listed too, but managedRow drops whatever has no bin/ruby
    // inside. The copies that install sets aside lie next to this folder, not in it, so they never
    // show up as versions.
    const auto entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (const auto row = managedRow(dir.filePath(entry)))
            rows.append(*row);
    return rows;
}

QList<RubyBinary> RubyBinaryManager::findInstalledVersions() const {
    QList<RubyBinary> all;
    if (const auto system = systemRuby())
        all.append(*system);
    all += findManagedVersions();
    QList<RubyBinary> kept;
    // Each row is probed a second time before it is kept, so a managed Ruby runs twice per
    // listing. The log line below compares the counts before and after.
    for (const RubyBinary& row : all) {
        const QString ruby = row.binPath + QStringLiteral("/ruby");
        if (QFileInfo::exists(ruby) && EnvironmentFactory::detectRubyVersion(m_executor, ruby))
            kept.append(row);
    }
    SystemLog::log(QStringLiteral("Found ") + QString::number(all.size()) +
                   QStringLiteral(" total Ruby installations, ") + QString::number(kept.size()) +
                   QStringLiteral(" are actually installed and working"));
    // Newest first. Rows whose versions both parsed are compared as parsed, others by their text.
    // The sort is stable, so a system Ruby stays ahead of a managed one of equal version.
    std::stable_sort(kept.begin(), kept.end(), [](const RubyBinary& a, const RubyBinary& b) {
        if (a.parsedVersion && b.parsedVersion)
            return *b.parsedVersion < *a.parsedVersion;
        return RubyVersionParser::compare(a.version, b.version) > 0;
    });
    return kept;
}

// A cheap check that runs nothing: it looks only for the file bin/ruby. A text that is not a valid
// version gives a row marked as not installed, whatever its path points to.
RubyBinary RubyBinaryManager::isVersionInstalled(const QString& version) const {
    const QString folder = versionsDir() + u'/' + version;
    const QString bin = folder + QStringLiteral("/bin");
    const bool installed = isValidVersionText(version) && QFileInfo::exists(bin + QStringLiteral("/ruby"));
    return RubyBinary::make(version, QUrl::fromLocalFile(folder), bin, QStringLiteral("Ruby ") + version,
                            installed, false, std::nullopt);
}

// For example 3.3.0 gives 3.3, the folder name used in the download address. A text without a dot
// comes back unchanged.
QString RubyBinaryManager::majorMinor(const QString& version) {
    const QStringList pieces = version.split(u'.');
    return pieces.size() >= 2 ? pieces.at(0) + u'.' + pieces.at(1) : version;
}

// The base address in the config must end in a slash, since 3.3.0 is appended to it as
// 3.3/ruby-3.3.0.tar.gz.
RubyBinary RubyBinaryManager::availableBinary(const QString& version,
                                              const QSet<QString>& installedVersions) const {
    const bool installed = installedVersions.contains(version);
    // A text that cannot form an address keeps its row, without one.
    QUrl url(m_config.rubyBuildsUrl + majorMinor(version) + QStringLiteral("/ruby-") + version +
                 QStringLiteral(".tar.gz"),
             QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl();
    return RubyBinary::make(version, url, versionsDir() + u'/' + version + QStringLiteral("/bin"),
                            QStringLiteral("Ruby ") + version, installed, false,
                            installed ? std::nullopt
                                      : std::optional<QString>(QStringLiteral("Available for Installation")));
}

// Probes the installed versions once for the whole catalogue and matches them by the exact text
// the binaries report. Rows keep the catalogue's order.
QList<RubyBinary> RubyBinaryManager::availableBinaries(const QStringList& catalogue) const {
    QSet<QString> installed;
    for (const RubyBinary& row : findInstalledVersions())
        installed.insert(row.version);
    QList<RubyBinary> rows;
    rows.reserve(catalogue.size());
    for (const QString& version : catalogue)
        rows.append(availableBinary(version, installed));
    return rows;
}

void RubyBinaryManager::fetchAvailableVersions(QObject* receiver,
                                               std::function<void(QList<RubyBinary>)> done) {
    // The installed versions are probed by running them: never on the main thread.
    // The catalogue answers on the main thread, maybe after this manager is gone: the flag says so.
    const auto list = [this, gone = m_work.cancelledFlag(), receiver = QPointer<QObject>(receiver), done] {
        // This test must come before any member is touched, because the captured manager may be
        // destroyed by then. The flag is held by the callback itself.
        if (gone->load())
            return;
        const QStringList catalogue =
            m_catalogue ? m_catalogue->getRubyVersions() : RuntimeVersionService::fallbackRubyVersions();
        deliverFromWorker<QList<RubyBinary>>(
            m_work, receiver, [this, catalogue] { return availableBinaries(catalogue); }, done);
    };
    if (m_catalogue)
        m_catalogue->fetchVersions(QStringLiteral("ruby"), true, list);
    else
        list();
}

// An empty setting falls back to the system's folder. Both the download of ruby-install and the
// Ruby build make their work folders in here.
QString RubyBinaryManager::temporaryDir() const {
    return m_config.temporaryDir.isEmpty() ? QDir::tempPath() : m_config.temporaryDir;
}

} // namespace velmora::runtimes
