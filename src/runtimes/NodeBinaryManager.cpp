/*
 * Finds the Node.js versions on this machine by running their binaries, and combines them with the
 * catalogue's list into rows. Each installed row starts from a path: nodeVersion runs the binary
 * there and its reply becomes the version, so folder names are not relied on. System and managed
 * rows are joined, probed again and sorted newest first, and availableBinaries marks the
 * catalogue's versions against that result. The probing methods block while the programs run;
 * fetchAvailableVersions moves that work to a worker. Paths are built from the install root, which
 * is asked for again at each use.
 */
#include "runtimes/NodeBinaryManager.h"

#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "runtimes/RuntimeVersionService.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace velmora::runtimes {

InstallError NodeBinaryManager::error(int code, const QString& description, const QString& recovery) {
    return {QStringLiteral("NodeBinaryManager"), code, description, recovery};
}

NodeBinaryManager::NodeBinaryManager(CommandExecutor& executor, RuntimeVersionService* catalogue,
                                     Config config)
    : m_executor(executor)
    , m_catalogue(catalogue)
    , m_config(std::move(config)) {}

void NodeBinaryManager::setupDirectories() const {
    QDir().mkpath(versionsDir());
    QDir().mkpath(installRoot() + QStringLiteral("/nvm"));
    QDir().mkpath(installRoot() + QStringLiteral("/bin"));
}

QString NodeBinaryManager::temporaryDir() const {
    return m_config.temporaryDir.isEmpty() ? QDir::tempPath() : m_config.temporaryDir;
}

// A reply counts only when it starts with "v", which is then cut off: "v20.11.0" and a newline
// give "20.11.0". Nullopt stands both for a program that did not run properly and for one that
// answered something else.
std::optional<QString> NodeBinaryManager::nodeVersion(const QString& path) const {
    ExecutionConfig config;
    config.logOutput = false;
    config.timeout = 30;
    const auto outcome = m_executor.execute({path, QStringLiteral("--version")}, config);
    if (!outcome.ok()) {
        // Only a program that could not be started is logged; other failures just give nullopt.
        if (outcome.error().kind == ExecutionError::Kind::ProcessStartFailed)
            SystemLog::log(QStringLiteral("Failed to get Node.js version from ") + path +
                           QStringLiteral(": ") + outcome.error().message());
        return std::nullopt;
    }
    const QString text = QString(outcome.value().standardOutput + outcome.value().standardError).trimmed();
    if (!text.startsWith(u'v'))
        return std::nullopt;
    return text.mid(1);
}

std::optional<NodeBinary> NodeBinaryManager::systemNode() const {
    if (!QFileInfo::exists(m_config.systemNode))
        return std::nullopt;
    const auto version = nodeVersion(m_config.systemNode);
    if (!version)
        return std::nullopt;
    // This is the folder that holds the binary, with links left unresolved: /usr/bin for the
    // default setting.
    const QString bin = QFileInfo(m_config.systemNode).absolutePath();
    return NodeBinary{*version,
                      QUrl::fromLocalFile(bin),
                      bin,
                      QStringLiteral("System Node.js ") + *version,
                      true,
                      true,
                      QStringLiteral("universal"),
                      std::nullopt};
}

std::optional<NodeBinary> NodeBinaryManager::managedRow(const QString& folder) const {
    const QString bin = folder + QStringLiteral("/bin");
    if (!QFileInfo::exists(bin + QStringLiteral("/node")))
        return std::nullopt;
    const auto version = nodeVersion(bin + QStringLiteral("/node"));
    if (!version)
        return std::nullopt;
    return NodeBinary{*version,
                      QUrl::fromLocalFile(folder),
                      bin,
                      QStringLiteral("Node.js ") + *version,
                      true,
                      false,
                      QStringLiteral("universal"),
                      QStringLiteral("Velmora.app")};
}

QList<NodeBinary> NodeBinaryManager::findManagedVersions() const {
    const QDir dir(versionsDir());
    if (!dir.exists()) {
        SystemLog::log(QStringLiteral("Error finding Velmora.app managed Node.js versions: The folder ") +
                       dir.path() + QStringLiteral(" doesn't exist."));
        return {};
    }
    QList<NodeBinary> rows;
    // Plain files and hidden entries are listed too; managedRow passes over whatever has no
    // bin/node inside.
    for (const QString& entry :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (const auto row = managedRow(dir.filePath(entry)))
            rows.append(*row);
    return rows;
}

QList<NodeBinary> NodeBinaryManager::findInstalledVersions() const {
    QList<NodeBinary> all;
    // The system row goes in first, and the stable sort below keeps it ahead of a managed row with
    // the same version.
    if (const auto system = systemNode())
        all.append(*system);
    all += findManagedVersions();
    QList<NodeBinary> kept;
    // Each row's binary is run once more through its binPath, so a row stays only if the path it
    // hands out works.
    for (const NodeBinary& row : all)
        if (QFileInfo::exists(row.binPath + QStringLiteral("/node")) &&
            works(row.binPath + QStringLiteral("/node")))
            kept.append(row);
    SystemLog::log(QStringLiteral("Found ") + QString::number(all.size()) +
                   QStringLiteral(" total Node.js installations, ") + QString::number(kept.size()) +
                   QStringLiteral(" are actually installed and working"));
    // A result of 1 means that a is newer, so the order is descending. Equal versions compare as
    // not less, which the sort requires.
    std::stable_sort(kept.begin(), kept.end(), [](const NodeBinary& a, const NodeBinary& b) {
        return compareVersions(a.version, b.version) == 1;
    });
    return kept;
}

// Compares number by number, so "20.11.0" is newer than "20.9.1" because 11 is above 9. A missing
// piece counts as 0, which makes "20" equal to "20.0.0". Pieces that are not numbers are dropped,
// so a leading "v" must be gone already: "v20" would vanish and shift the rest.
int NodeBinaryManager::compareVersions(const QString& a, const QString& b) {
    const auto numbers = [](const QString& text) {
        QList<qint64> list;
        for (const QString& piece : text.split(u'.', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 n = piece.toLongLong(&ok);
            if (ok)
                list.append(n);
        }
        return list;
    };
    const auto na = numbers(a);
    const auto nb = numbers(b);
    for (qsizetype i = 0; i < std::max(na.size(), nb.size()); ++i) {
        const qint64 x = i < na.size() ? na[i] : 0;
        const qint64 y = i < nb.size() ? nb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Looks only for the file and does not run it, unlike findInstalledVersions. The row is filled in
// either way, so callers must read isInstalled before they use binPath.
NodeBinary NodeBinaryManager::isVersionInstalled(const QString& version) const {
    const QString folder = versionsDir() + u'/' + version;
    const QString bin = folder + QStringLiteral("/bin");
    // The version text is checked first, so an invalid one never reaches the file system and is
    // reported as not installed.
    const bool installed = isValidVersionText(version) && QFileInfo::exists(bin + QStringLiteral("/node"));
    return NodeBinary{
        version, QUrl::fromLocalFile(folder), bin,         QStringLiteral("Node.js ") + version, installed,
        false,   QStringLiteral("universal"), std::nullopt};
}

NodeBinary NodeBinaryManager::availableBinary(const QString& version,
                                              const QSet<QString>& installedVersions) const {
    const bool installed = installedVersions.contains(version);
    // Version 20.11.0 gives the mirror followed by "/v20.11.0/". A mirror setting that does not
    // parse strictly leaves the row with an empty URL.
    QUrl url(m_config.nodeMirror + QStringLiteral("/v") + version + u'/', QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl();
    return NodeBinary{version,
                      url,
                      versionsDir() + u'/' + version + QStringLiteral("/bin"),
                      QStringLiteral("Node.js ") + version,
                      installed,
                      false,
                      QStringLiteral("universal"),
                      installed ? std::nullopt
                                : std::optional<QString>(QStringLiteral("Available for Installation"))};
}

QList<NodeBinary> NodeBinaryManager::availableBinaries(const QStringList& catalogue) const {
    // Gathered once for the whole catalogue, because each call starts programs for the binaries it
    // finds.
    QSet<QString> installed;
    for (const NodeBinary& row : findInstalledVersions())
        installed.insert(row.version);
    QList<NodeBinary> rows;
    rows.reserve(catalogue.size());
    for (const QString& version : catalogue)
        rows.append(availableBinary(version, installed));
    return rows;
}

void NodeBinaryManager::fetchAvailableVersions(QObject* receiver,
                                               std::function<void(QList<NodeBinary>)> done) {
    // The installed versions are probed by running them: never on the main thread.
    // The catalogue answers on the main thread, maybe after this manager is gone: the flag says so.
    const auto list = [this, gone = m_work.cancelledFlag(), receiver = QPointer<QObject>(receiver), done] {
        if (gone->load())
            return;
        // Read here and captured by value below, so the worker does not touch the catalogue
        // service.
        const QStringList catalogue =
            m_catalogue ? m_catalogue->getNodeVersions() : RuntimeVersionService::fallbackNodeVersions();
        deliverFromWorker<QList<NodeBinary>>(
            m_work, receiver, [this, catalogue] { return availableBinaries(catalogue); }, done);
    };
    // Without a catalogue service the callback runs at once with the fallback versions, and the
    // probing still goes to the worker.
    if (m_catalogue)
        m_catalogue->fetchVersions(QStringLiteral("node"), true, list);
    else
        list();
}

} // namespace velmora::runtimes
