#include "process/ProcessGroupRecord.h"

#include "platform/AtomicFile.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace velmora {

namespace {

QByteArray readSmall(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

QString bootId() {
    return QString::fromLatin1(readSmall(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}

// The fields of /proc/<pid>/stat after the command name (which may hold spaces and brackets).
QList<QByteArray> statFields(pid_t pid) {
    const QByteArray stat = readSmall(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 2).split(' ');
}

bool groupGone(pid_t group) {
    return ::kill(-group, 0) != 0 && errno == ESRCH;
}

// Ended, though its parent has not collected it yet.
bool isZombie(pid_t pid) {
    return statFields(pid).value(0) == "Z";
}

} // namespace

std::optional<quint64> processStartTime(pid_t pid) {
    // After the name: state(3) ... starttime is field 22, the 20th after the name.
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    const quint64 start = fields.value(19).toULongLong(&ok);
    return ok ? std::optional(start) : std::nullopt;
}

ProcessGroupRecord::ProcessGroupRecord(QString file)
    : m_file(std::move(file)) {}

void ProcessGroupRecord::add(pid_t group) {
    if (m_file.isEmpty() || group <= 1)
        return;
    const auto start = processStartTime(group);
    if (!start)
        return; // already gone
    std::lock_guard lock(m_mutex);
    m_entries.append({group, *start, bootId()});
    save();
}

void ProcessGroupRecord::remove(pid_t group) {
    if (m_file.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    const qsizetype before = m_entries.size();
    m_entries.removeIf([group](const Entry& entry) { return entry.group == group; });
    if (m_entries.size() != before)
        save();
}

void ProcessGroupRecord::save() {
    QByteArray text;
    for (const Entry& entry : std::as_const(m_entries))
        text += QByteArray::number(entry.group) + ' ' + QByteArray::number(entry.startTime) + ' ' +
                entry.bootId.toLatin1() + '\n';
    QDir().mkpath(QFileInfo(m_file).path());
    if (auto written = writeFileAtomically(m_file, text); !written)
        SystemLog::log(QStringLiteral("Could not record the site processes: ") + written.error());
}

bool ProcessGroupRecord::isStillOurs(const Entry& entry) {
    if (entry.bootId != bootId())
        return false; // start times count from another boot
    if (processStartTime(entry.group) != entry.startTime)
        return false; // the leader is gone, or its id now belongs to another process
    return QFileInfo(QStringLiteral("/proc/%1").arg(entry.group)).ownerId() == ::getuid();
}

int ProcessGroupRecord::endLeftovers(std::chrono::milliseconds grace) {
    if (m_file.isEmpty())
        return 0;
    std::lock_guard lock(m_mutex);
    const QByteArray recorded = readSmall(m_file);
    if (recorded.trimmed().isEmpty() && m_entries.isEmpty())
        return 0; // nothing recorded, so nothing to end and no file to write again at every launch
    QList<Entry> leftovers;
    for (const QByteArray& line : recorded.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        bool groupOk = false;
        bool startOk = false;
        Entry entry{pid_t(parts.value(0).toInt(&groupOk)), parts.value(1).toULongLong(&startOk),
                    QString::fromLatin1(parts.value(2))};
        if (groupOk && startOk && entry.group > 1 && isStillOurs(entry))
            leftovers.append(entry);
    }
    for (const Entry& entry : std::as_const(leftovers)) {
        SystemLog::log(QStringLiteral("Stopping site processes (group %1) left running by an earlier run")
                           .arg(entry.group));
        ::kill(-entry.group, SIGTERM);
    }
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (const Entry& entry : std::as_const(leftovers)) {
        while (!groupGone(entry.group) && !isZombie(entry.group) && std::chrono::steady_clock::now() < deadline)
            QThread::msleep(20);
        if (!groupGone(entry.group))
            ::kill(-entry.group, SIGKILL); // what ignored the request; nothing for a group already ended
    }
    m_entries.clear();
    save();
    return int(leftovers.size());
}

} // namespace velmora
