#pragma once

#include "platform/PrivilegedRunner.h"
#include "platform/Result.h"
#include "platform/TaskOwner.h"
#include "serving/HostsFileContent.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace velmora {
class PrivilegedRunner;
} // namespace velmora

namespace velmora::serving {

struct HostsFileError {
    enum class Code { ReadFailed, WriteFailed, AdminPrivilegesRequired, InvalidFormat, InvalidDomain };
    Code code = Code::WriteFailed;
    QString detail;

    QString message() const;
};

template <typename T> using HostsResult = Result<T, HostsFileError>;

// Keeps the sites' .test domains in one marked block of the hosts file. Every change is one read,
// one rebuild and one privileged write through the runner, which replaces the file atomically.
// A change rebuilds the file from its own reading, so two at once would lose one of them: the
// whole read-change-write holds an exclusive lock (flock) on the hosts file itself, which every
// writer of this and of any other process takes, and the privileged write runs inside it.
// The calls block: run them through execute() or off the main thread.
class HostsFileManager {
public:
    HostsFileManager(QString hostsFilePath, PrivilegedRunner& runner);
    ~HostsFileManager();

    const QString& hostsFilePath() const { return m_path; }
    // The privileged runner its writes go through, shared with the other administrator steps.
    PrivilegedRunner& runner() const { return m_runner; }

    HostsResult<bool> addDomain(const QString& domain);
    HostsResult<bool> removeDomain(const QString& domain);
    HostsResult<bool> addDomains(const QStringList& domains);
    // The same, doing other administrator steps with the same authorisation (one password prompt
    // for both); they run even when every domain is already there.
    HostsResult<bool> addDomains(const QStringList& domains, const QList<PrivilegedStep>& alongside);
    HostsResult<bool> removeDomains(const QStringList& domains);
    HostsResult<QStringList> managedDomains();
    HostsResult<bool> cleanUpAllEntries();
    HostsResult<bool> writeHostsFile(const QString& text);

    // Runs `operation` on the manager's serial queue and hands its outcome to `completion` on the
    // receiver's thread (dropped when the receiver is gone).
    using Operation = std::function<HostsResult<bool>(HostsFileManager&)>;
    using Completion = std::function<void(const HostsResult<bool>&)>;
    void execute(Operation operation, QObject* receiver, Completion completion);

private:
    HostsResult<QByteArray> read() const;
    HostsResult<bool> writeHostsBytes(const QByteArray& text, const QList<PrivilegedStep>& alongside = {},
                                      const QString& purpose = {});
    // `change` answers the new entries, or nothing when the file stays as it is.
    HostsResult<bool> rewrite(const std::function<std::optional<QList<HostsEntry>>(QList<HostsEntry>)>& change,
                              const QList<PrivilegedStep>& alongside = {});
    HostsResult<bool> runAlongside(const QList<PrivilegedStep>& steps);
    static std::optional<HostsFileError> checkDomains(const QStringList& domains);

    QString m_path;
    PrivilegedRunner& m_runner;
    QRecursiveMutex m_mutex;
    // Declared last, so it goes first: the operations run one at a time on it.
    TaskOwner m_tasks{QStringLiteral("com.velmora.hosts-file")};
};

// One hosts-file operation run off the calling thread, its outcome delivered on the receiver's
// thread. Callers make one, call execute() and let it go.
class HostsFileAsyncOperation {
public:
    HostsFileAsyncOperation(HostsFileManager& manager, HostsFileManager::Operation operation,
                            HostsFileManager::Completion completion)
        : m_manager(manager)
        , m_operation(std::move(operation))
        , m_completion(std::move(completion)) {}

    void execute(QObject* receiver) const { m_manager.execute(m_operation, receiver, m_completion); }

private:
    HostsFileManager& m_manager;
    HostsFileManager::Operation m_operation;
    HostsFileManager::Completion m_completion;
};

} // namespace velmora::serving
