#include "serving/HostsFileManager.h"

#include "platform/MainThread.h"
#include "platform/PrivilegedRunner.h"
#include "platform/SystemLog.h"
#include "serving/ServingPaths.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace velmora::serving {

namespace {
HostsResult<bool> failure(HostsFileError::Code code, const QString& detail = {}) {
    return HostsResult<bool>::failure(HostsFileError{code, detail});
}
const HostsResult<bool> kDone(true);
} // namespace

QString HostsFileError::message() const {
    switch (code) {
    case Code::ReadFailed:
        return QStringLiteral("Failed to read hosts file: ") + detail;
    case Code::WriteFailed:
        return QStringLiteral("Failed to write hosts file: ") + detail;
    case Code::AdminPrivilegesRequired:
        return QStringLiteral("Administrator privileges required to modify hosts file");
    case Code::InvalidFormat:
        return QStringLiteral("Invalid hosts file format");
    case Code::InvalidDomain:
        return QStringLiteral("Invalid domain: ") + detail;
    }
    return {};
}

HostsFileManager::HostsFileManager(QString hostsFilePath, PrivilegedRunner& runner)
    : m_path(std::move(hostsFilePath))
    , m_runner(runner) {}

HostsFileManager::~HostsFileManager() = default;

std::optional<HostsFileError> HostsFileManager::checkDomains(const QStringList& domains) {
    for (const QString& d : domains)
        if (const QString problem = domainProblem(d); !problem.isEmpty())
            return HostsFileError{HostsFileError::Code::InvalidDomain, d + QStringLiteral(": ") + problem};
    return std::nullopt;
}

HostsResult<QByteArray> HostsFileManager::read() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return HostsResult<QByteArray>::failure(
            HostsFileError{HostsFileError::Code::ReadFailed, file.errorString()});
    return file.readAll();
}

HostsResult<bool> HostsFileManager::writeHostsFile(const QString& text) {
    return writeHostsBytes(text.toUtf8());
}

HostsResult<bool> HostsFileManager::writeHostsBytes(const QByteArray& text) {
    auto written = m_runner.writeHostsFile(text);
    if (!written) {
        const auto code = written.error().code == PrivilegedError::Code::Cancelled
                              ? HostsFileError::Code::AdminPrivilegesRequired
                              : HostsFileError::Code::WriteFailed;
        return failure(code, written.error().message);
    }
    return kDone;
}

HostsResult<bool>
HostsFileManager::rewrite(const std::function<QList<HostsEntry>(QList<HostsEntry>)>& change) {
    QMutexLocker lock(&m_mutex);
    auto text = read();
    if (!text)
        return HostsResult<bool>::failure(text.error());
    // Lines someone else put into the block that could not have come from here are dropped, so
    // that the runner's check of the block never refuses every later change.
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    QList<HostsEntry> current = hosts::parseManagedEntries(text.value());
    current.removeIf(
        [](const HostsEntry& e) { return !isServableDomain(e.domain) || !address.match(e.ip).hasMatch(); });
    const QList<HostsEntry> entries = change(std::move(current));
    return writeHostsBytes(hosts::buildHostsContent(text.value(), entries));
}

HostsResult<bool> HostsFileManager::addDomain(const QString& domain) {
    if (auto bad = checkDomains({domain}))
        return HostsResult<bool>::failure(*bad);
    auto done = rewrite([&](QList<HostsEntry> entries) {
        entries.removeIf([&](const HostsEntry& e) { return e.domain == domain; });
        entries.append({QStringLiteral("127.0.0.1"), domain});
        return entries;
    });
    if (done)
        SystemLog::log(QStringLiteral("Added domain to hosts file: ") + domain);
    return done;
}

HostsResult<bool> HostsFileManager::removeDomain(const QString& domain) {
    auto done = rewrite([&](QList<HostsEntry> entries) {
        entries.removeIf([&](const HostsEntry& e) { return e.domain == domain; });
        return entries;
    });
    if (done)
        SystemLog::log(QStringLiteral("Removed domain from hosts file: ") + domain);
    return done;
}

HostsResult<bool> HostsFileManager::addDomains(const QStringList& domains) {
    if (domains.isEmpty())
        return kDone;
    if (auto bad = checkDomains(domains))
        return HostsResult<bool>::failure(*bad);
    QMutexLocker lock(&m_mutex);
    auto current = managedDomains();
    if (!current)
        return HostsResult<bool>::failure(current.error());
    const QSet<QString> present(current.value().cbegin(), current.value().cend());
    QStringList added;
    for (const QString& d : domains)
        if (!present.contains(d))
            added.append(d);
    if (added.isEmpty()) {
        SystemLog::log(QStringLiteral("All ") + QString::number(domains.size()) +
                       QStringLiteral(" domains already exist in hosts file"));
        return kDone;
    }
    const QSet<QString> addedSet(added.cbegin(), added.cend());
    auto done = rewrite([&](QList<HostsEntry> entries) {
        entries.removeIf([&](const HostsEntry& e) { return addedSet.contains(e.domain); });
        for (const QString& d : added)
            entries.append({QStringLiteral("127.0.0.1"), d});
        return entries;
    });
    if (done)
        SystemLog::log(QStringLiteral("Added ") + QString::number(added.size()) +
                       QStringLiteral(" new domains to hosts file (skipped ") +
                       QString::number(domains.size() - added.size()) + QStringLiteral(" existing)"));
    return done;
}

HostsResult<bool> HostsFileManager::removeDomains(const QStringList& domains) {
    const QSet<QString> gone(domains.cbegin(), domains.cend());
    auto done = rewrite([&](QList<HostsEntry> entries) {
        entries.removeIf([&](const HostsEntry& e) { return gone.contains(e.domain); });
        return entries;
    });
    if (done)
        SystemLog::log(QStringLiteral("Removed ") + QString::number(domains.size()) +
                       QStringLiteral(" domains from hosts file"));
    return done;
}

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
    auto done = rewrite([](const QList<HostsEntry>&) { return QList<HostsEntry>{}; });
    if (done)
        SystemLog::log(QStringLiteral("Cleaned up all Velmora managed hosts entries"));
    return done;
}

void HostsFileManager::execute(Operation operation, QObject* receiver, Completion completion) {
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
