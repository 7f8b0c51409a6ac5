// The deployment manager's stored history and its Kamal requests.
#include "deploy/DeploymentManager.h"

#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/StoredDocument.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QPointer>

namespace velmora::deploy {

namespace {
// Where older installations kept the history: a key of the user defaults, which every write of a
// setting rewrote with it. It now lives in a file of its own in the data folder.
const QString kHistoryKey = QStringLiteral("DeploymentHistory");
// Shared by load and save, so both work on the same file.
QString historyFile(const HomePaths& paths) {
    return paths.dataDir() + QStringLiteral("/DeploymentHistory.json");
}
} // namespace

// Walks the history from the front, where finish() puts the newest record, so the result is newest
// first. The target's name and type are compared, not its configuration. With a limit of 2 and
// matches at positions 0, 3 and 7, it returns those at 0 and 3; a limit of 0 or less gives an
// empty list.
QList<DeploymentRecord> DeploymentManager::getDeploymentHistory(const DeploymentTarget& target, int limit) const {
    QList<DeploymentRecord> records;
    for (const DeploymentRecord& record : m_history) {
        if (records.size() >= limit)
            break;
        if (record.target.name == target.name && record.target.type == target.type)
            records.append(record);
    }
    return records;
}

// While m_historyKeptAside is false nothing is written and new records live in memory only, so the
// stored bytes survive.
void DeploymentManager::saveDeploymentHistory() {
    if (!m_historyKeptAside) {
        SystemLog::log(QStringLiteral("Failed to save deployment history: the unreadable stored history could "
                                      "not be kept aside, so it is not written over"));
        return;
    }
    // The list is copied (its records are shared, not duplicated) and written in order behind
    // any earlier save.
    m_saver.async([path = historyFile(m_paths), history = m_history] {
        // Works on its own copies of the path and the list, so it needs nothing from the manager.
        // A failure reaches the log, not the caller.
        if (auto written = writeFileAtomically(path, historyToJson(history),
                                               QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            !written)
            SystemLog::log(QStringLiteral("Failed to save deployment history: ") + written.error());
    });
}

// A write that failed counts as done too, since its error is only logged; the result says nothing
// about success on disk.
bool DeploymentManager::waitForHistorySaved(std::chrono::milliseconds timeout) {
    return m_saver.waitIdle(timeout);
}

// A read error blocks saving, absent data changes nothing, readable data replaces the list, and
// data that cannot be parsed is copied aside before saving may go on.
void DeploymentManager::loadDeploymentHistory() {
    const auto read = readStoredDocument(historyFile(m_paths), m_defaults, kHistoryKey);
    if (!read) {
        // Not written over while it cannot be read.
        SystemLog::log(QStringLiteral("Failed to load deployment history: ") + read.error());
        m_historyKeptAside = false;
        return;
    }
    // Nothing stored yet: the list stays as it is and no signal is sent.
    if (!read.value())
        return;
    const QByteArray stored = *read.value();
    QString error;
    if (auto records = historyFromJson(stored, &error)) {
        m_history = std::move(*records);
        // The oldest records are at the end, so 53 stored records lose the last three.
        while (m_history.size() > kMaxHistory)
            m_history.removeLast();
        SystemLog::log(QStringLiteral("Loaded %1 deployment records").arg(m_history.size()));
        emit deploymentHistoryChanged();
        return;
    }
    SystemLog::log(QStringLiteral("Failed to load deployment history: ") + error);
    m_history.clear();
    emit deploymentHistoryChanged();
    // The next save replaces the stored value: keep what was there first, for the person to look at.
    const QString aside = m_paths.dataDir() + QStringLiteral("/DeploymentHistory.unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                          QStringLiteral(".json");
    // Written here rather than through m_saver, because the result decides whether later saves are
    // allowed.
    const auto kept = writeFileAtomically(aside, stored, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_historyKeptAside = kept.ok();
    if (kept)
        SystemLog::log(QStringLiteral("Kept the unreadable deployment history at ") + aside);
    else
        SystemLog::log(QStringLiteral("Could not keep the unreadable deployment history aside: ") + kept.error());
}

// The request runs on a worker, so it holds its own copy of the path; runKamalRequest() works out
// the destination beforehand.
void DeploymentManager::getKamalStatus(const DeploymentTarget& target, const QString& repositoryPath,
                                       QObject* receiver, Reply<std::optional<KamalStatus>> reply) {
    runKamalRequest<KamalStatus>(target, receiver, std::move(reply),
                                 [repositoryPath](KamalIntegration& kamal, const QString& destination,
                                                  const KamalIntegration::RunControl& control) {
                                     return kamal.getStatus(repositoryPath, destination, control);
                                 });
}

// The reply has two layers: an empty optional means the target is not a Kamal one, an error inside
// it means the rollback failed. No deployment record is made here, so a rollback adds nothing to
// the active list or the history.
void DeploymentManager::rollbackKamalDeployment(const DeploymentTarget& target, const QString& repositoryPath,
                                                QObject* receiver,
                                                Reply<std::optional<Result<KamalCommandResult, DeploymentError>>> reply) {
    runKamalRequest<Result<KamalCommandResult, DeploymentError>>(
        target, receiver, std::move(reply),
        [repositoryPath](KamalIntegration& kamal, const QString& destination,
                         const KamalIntegration::RunControl& control) {
            return kamal.rollback(repositoryPath, destination, control);
        });
}

// The service is copied into the request and handed on as given, absent or not.
void DeploymentManager::getKamalLogs(const DeploymentTarget& target, const QString& repositoryPath,
                                     const std::optional<QString>& service, QObject* receiver,
                                     Reply<std::optional<Result<QStringList, DeploymentError>>> reply) {
    runKamalRequest<Result<QStringList, DeploymentError>>(
        target, receiver, std::move(reply),
        [repositoryPath, service](KamalIntegration& kamal, const QString& destination,
                                  const KamalIntegration::RunControl& control) {
            return kamal.getLogs(repositoryPath, destination, service, control);
        });
}

} // namespace velmora::deploy
