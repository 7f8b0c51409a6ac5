/*
 * Changes the managed block of the hosts file through a privileged runner. The adding and removing
 * calls give rewrite() a function that turns the present entries into the new ones; rewrite()
 * takes the mutex, then the file lock, reads, filters, asks that function and writes. Answering
 * nothing leaves the file alone, while an empty list removes the block. Steps for other
 * administrator work can travel in the same runner call. execute() puts a whole operation on the
 * task queue and posts its outcome back.
 */
#include "serving/HostsFileManager.h"

#include "platform/MainThread.h"
#include "platform/PrivilegedRunner.h"
#include "platform/SystemLog.h"
#include "serving/ServingPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::serving {

namespace {
HostsResult<bool> failure(HostsFileError::Code code, const QString& detail = {}) {
    return HostsResult<bool>::failure(HostsFileError{code, detail});
}
const HostsResult<bool> kDone(true);

// Why the administrator is asked, in a person's words: the domains that go in or out.
QString describeChange(const QString& path, const QList<HostsEntry>& before, const QList<HostsEntry>& after) {
    // Compares names only, so an entry whose address alone changed counts as neither added nor
    // removed. From a.test, b.test to b.test, c.test the text says that c.test is added and a.test
    // removed.
    QStringList had, has;
    for (const HostsEntry& e : before)
        had << e.domain;
    for (const HostsEntry& e : after)
        has << e.domain;
    QStringList added, removed;
    for (const QString& d : has)
        if (!had.contains(d) && !added.contains(d))
            added << d;
    for (const QString& d : had)
        if (!has.contains(d) && !removed.contains(d))
            removed << d;
    QStringList parts;
    if (!added.isEmpty())
        parts << QStringLiteral("add ") + added.join(QStringLiteral(", ")) + QStringLiteral(" to ") + path;
    if (!removed.isEmpty())
        parts << QStringLiteral("remove the lines it added for ") + removed.join(QStringLiteral(", ")) +
                     QStringLiteral(" from ") + path;
    // The names are the same before and after, yet the file is written, as when addDomain is
    // called for a domain already there.
    if (parts.isEmpty())
        parts << QStringLiteral("rewrite its block in ") + path;
    return QStringLiteral("Velmora needs to ") + parts.join(QStringLiteral(" and "));
}

// An exclusive lock on the hosts file, held from before the read until after the write. Anyone can
// open the file for reading, so every instance, whoever runs it, takes the same lock. A write that
// replaced the file (a rename) leaves a waiter holding the lock of the old file: it sees that the
// path now names another file and takes the lock again.
class HostsFileLock {
public:
    explicit HostsFileLock(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        for (int attempt = 0; attempt < 100; ++attempt) {
            // The path is opened anew in each round, because the lock belongs to the opened file
            // and not to its name. O_CLOEXEC keeps programs started meanwhile from inheriting the
            // descriptor, which would hold the lock on after the close.
            m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (m_fd < 0)
                return; // the read that follows reports the missing file
            // flock waits for the present holder, and a signal can end that wait early; only then
            // is the call repeated on the same descriptor.
            int locked;
            do
                locked = ::flock(m_fd, LOCK_EX);
            while (locked != 0 && errno == EINTR);
            // Device and inode together identify a file. If the waiter opened inode 10 and the
            // writer renamed inode 11 onto the path, fstat gives 10 and stat gives 11, so this
            // lock is given up and the loop starts over.
            struct stat held{}, named{};
            if (locked == 0 && ::fstat(m_fd, &held) == 0 && ::stat(name.constData(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino)
                return;
            ::close(m_fd);
            // Reset after the close, or the destructor would close a number that may by then
            // belong to another open file.
            m_fd = -1;
        }
    }
    ~HostsFileLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    // A copy would close the same descriptor a second time and end the lock while the other object
    // still counts on it.
    HostsFileLock(const HostsFileLock&) = delete;
    HostsFileLock& operator=(const HostsFileLock&) = delete;

private:
    // Below zero means that no file is held and there is nothing to release.
    int m_fd = -1;
};
} // namespace

QString HostsFileError::message() const {
    switch (code) {
    case Code::ReadFailed:
        return QStringLiteral("Failed to read hosts file: ") + detail;
    case Code::WriteFailed:
        return QStringLiteral("Failed to write hosts file: ") + detail;
    // The runner's own message is kept in detail but not shown for this code.
    case Code::AdminPrivilegesRequired:
        return QStringLiteral("Administrator privileges required to modify hosts file");
    case Code::InvalidFormat:
        return QStringLiteral("Invalid hosts file format");
    case Code::InvalidDomain:
        return QStringLiteral("Invalid domain: ") + detail;
    }
    return {};
}

// The runner is kept by reference and has to outlive the manager.
HostsFileManager::HostsFileManager(QString hostsFilePath, PrivilegedRunner& runner)
    : m_path(std::move(hostsFilePath))
    , m_runner(runner) {}

HostsFileManager::~HostsFileManager() = default;

// Stops at the first name with a problem and answers nothing when all pass. The detail holds the
// name and the reason.
std::optional<HostsFileError> HostsFileManager::checkDomains(const QStringList& domains) {
    for (const QString& d : domains)
        if (const QString problem = domainProblem(d); !problem.isEmpty())
            return HostsFileError{HostsFileError::Code::InvalidDomain, d + QStringLiteral(": ") + problem};
    return std::nullopt;
}

// Opened without the Text flag, so CR LF pairs arrive unchanged and buildHostsContent can see
// which line end the file uses.
HostsResult<QByteArray> HostsFileManager::read() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return HostsResult<QByteArray>::failure(
            HostsFileError{HostsFileError::Code::ReadFailed, file.errorString()});
    return file.readAll();
}

// Puts the text in place of the whole file without rebuilding anything: a managed block survives
// only if the text contains it.
HostsResult<bool> HostsFileManager::writeHostsFile(const QString& text) {
    QMutexLocker lock(&m_mutex);
    const HostsFileLock fileLock(m_path);
    return writeHostsBytes(text.toUtf8());
}

// Takes no lock itself; both callers hold the mutex and the file lock. The hosts file is the last
// step of the list, after the ones alongside.
HostsResult<bool> HostsFileManager::writeHostsBytes(const QByteArray& text, const QList<PrivilegedStep>& alongside,
                                                    const QString& purpose) {
    auto written = m_runner.runSteps(QList<PrivilegedStep>(alongside) << PrivilegedStep::install(m_path, text),
                                     purpose);
    if (!written) {
        // A cancelled prompt gets a code of its own, so callers can tell a refusal from a write
        // that went wrong.
        const auto code = written.error().code == PrivilegedError::Code::Cancelled
                              ? HostsFileError::Code::AdminPrivilegesRequired
                              : HostsFileError::Code::WriteFailed;
        return failure(code, written.error().message);
    }
    return kDone;
}

// The list handed to change is the filtered block, and the list it answers replaces the block as a
// whole, so it must contain the entries that are to stay.
HostsResult<bool> HostsFileManager::rewrite(
    const std::function<std::optional<QList<HostsEntry>>(QList<HostsEntry>)>& change,
    const QList<PrivilegedStep>& alongside) {
    // The mutex comes before the file lock, here and in writeHostsFile; keep that order. On return
    // they are released the other way round.
    QMutexLocker lock(&m_mutex);
    const HostsFileLock fileLock(m_path);
    auto text = read();
    if (!text)
        return HostsResult<bool>::failure(text.error());
    // Lines someone else put into the block that could not have come from here are dropped, so
    // that the runner's check of the block never refuses every later change.
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    QList<HostsEntry> current = hosts::parseManagedEntries(text.value());
    current.removeIf(
        [](const HostsEntry& e) { return !isServableDomain(e.domain) || !address.match(e.ip).hasMatch(); });
    const std::optional<QList<HostsEntry>> entries = change(current);
    // Nothing to change in the file does not mean nothing to do: the steps alongside still run,
    // without a hosts file step.
    if (!entries)
        return alongside.isEmpty() ? kDone : runAlongside(alongside);
    return writeHostsBytes(hosts::buildHostsContent(text.value(), *entries), alongside,
                           describeChange(m_path, current, *entries));
}

// Reports failures with the same codes as a hosts file write, so a caller of addDomains handles
// both alike. It needs no lock, as it does not touch the hosts file itself.
HostsResult<bool> HostsFileManager::runAlongside(const QList<PrivilegedStep>& steps) {
    auto done = m_runner.runSteps(steps);
    if (!done)
        return failure(done.error().code == PrivilegedError::Code::Cancelled
                           ? HostsFileError::Code::AdminPrivilegesRequired
                           : HostsFileError::Code::WriteFailed,
                       done.error().message);
    return kDone;
}

HostsResult<bool> HostsFileManager::addDomain(const QString& domain) {
    if (auto bad = checkDomains({domain}))
        return HostsResult<bool>::failure(*bad);
    auto done = rewrite([&](QList<HostsEntry> entries) -> std::optional<QList<HostsEntry>> {
        // Removing first folds duplicates into one entry and sets any other address back to
        // 127.0.0.1. The file is therefore written even if the domain was there, unlike in
        // addDomains.
        entries.removeIf([&](const HostsEntry& e) { return e.domain == domain; });
        entries.append({QStringLiteral("127.0.0.1"), domain});
        return entries;
    });
    if (done)
        SystemLog::log(QStringLiteral("Added domain to hosts file: ") + domain);
    return done;
}

HostsResult<bool> HostsFileManager::removeDomain(const QString& domain) {
    // Answers a list even if nothing matched, so this call goes through the privileged write
    // either way; removeDomains leaves the file alone in that case.
    auto done = rewrite([&](QList<HostsEntry> entries) -> std::optional<QList<HostsEntry>> {
        entries.removeIf([&](const HostsEntry& e) { return e.domain == domain; });
        return entries;
    });
    if (done)
        SystemLog::log(QStringLiteral("Removed domain from hosts file: ") + domain);
    return done;
}

HostsResult<bool> HostsFileManager::addDomains(const QStringList& domains) {
    return addDomains(domains, {});
}

HostsResult<bool> HostsFileManager::addDomains(const QStringList& domains, const QList<PrivilegedStep>& alongside) {
    if (domains.isEmpty())
        return alongside.isEmpty() ? kDone : runAlongside(alongside);
    // One bad name refuses the whole list, before the file is read and before any step alongside
    // runs.
    if (auto bad = checkDomains(domains))
        return HostsResult<bool>::failure(*bad);
    // Lives outside the function given to rewrite(), because the log lines below need it
    // afterwards. With a.test present, asking for a.test, b.test, b.test leaves b.test here, and
    // the log counts 1 added and 2 skipped.
    QStringList added;
    auto done = rewrite([&](QList<HostsEntry> entries) -> std::optional<QList<HostsEntry>> {
        QSet<QString> present;
        for (const HostsEntry& e : entries)
            present.insert(e.domain);
        for (const QString& d : domains)
            if (!present.contains(d) && !added.contains(d))
                added.append(d);
        if (added.isEmpty())
            return std::nullopt;
        for (const QString& d : added)
            entries.append({QStringLiteral("127.0.0.1"), d});
        return entries;
    }, alongside);
    // Success has to be tested too: added is also empty when the read failed and the function
    // never ran.
    if (done && added.isEmpty()) {
        SystemLog::log(QStringLiteral("All ") + QString::number(domains.size()) +
                       QStringLiteral(" domains already exist in hosts file"));
        return done;
    }
    if (done)
        SystemLog::log(QStringLiteral("Added ") + QString::number(added.size()) +
                       QStringLiteral(" new domains to hosts file (skipped ") +
                       QString::number(domains.size() - added.size()) + QStringLiteral(" existing)"));
    return done;
}

// Only a file that holds one of the domains is written: with nothing to remove (the sites were
// served through dnsmasq, say, or an earlier quit removed them), no administrator password is
// asked for.
HostsResult<bool> HostsFileManager::removeDomains(const QStringList& domains) {
    const QSet<QString> gone(domains.cbegin(), domains.cend());
    qsizetype removed = 0;
    auto done = rewrite([&](QList<HostsEntry> entries) -> std::optional<QList<HostsEntry>> {
        // Counts entries, not names, and serves only to tell whether the file needs writing.
        removed = entries.removeIf([&](const HostsEntry& e) { return gone.contains(e.domain); });
        if (removed == 0)
            return std::nullopt;
        return entries;
    });
    if (done && removed == 0)
        SystemLog::log(QStringLiteral("None of the ") + QString::number(domains.size()) +
                       QStringLiteral(" domains is in the hosts file; nothing to remove"));
    else if (done)
        SystemLog::log(QStringLiteral("Removed ") + QString::number(domains.size()) +
                       QStringLiteral(" domains from hosts file"));
    return done;
}

// Waits for this manager's own changes but not for the file lock of other processes. The names
// come unfiltered, so lines that rewrite() would drop, and duplicates, are listed too.
HostsResult<QStringList> HostsFileManager::managedDomains() {
    QMutexLocker lock(&m_mutex);
    auto text = read();
    if (!text)
        return HostsResult<QStringList>::failure(text.error());
    QStringList domains;
    for (const HostsEntry& e : hosts::parseManagedEntries(text.value()))
        domains.append(e.domain);
    return domains;
}

HostsResult<bool> HostsFileManager::cleanUpAllEntries() {
    // An empty list, not an absent one: it makes rewrite() build the file without a block, and it
    // also drops orphan start markers.
    auto done = rewrite([](const QList<HostsEntry>&) { return std::optional(QList<HostsEntry>{}); });
    if (done)
        SystemLog::log(QStringLiteral("Cleaned up all Velmora managed hosts entries"));
    return done;
}

void HostsFileManager::execute(Operation operation, QObject* receiver, Completion completion) {
    // A QPointer turns null when the receiver is destroyed, so the task can outlast the receiver
    // without keeping a dangling pointer.
    QPointer<QObject> target(receiver);
    m_tasks.async([this, operation = std::move(operation), target, completion = std::move(completion)] {
        auto outcome = operation(*this);
        postToMain(target, [outcome, completion] {
            if (completion)
                completion(outcome);
        });
    });
}

} // namespace velmora::serving
