#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

#include <sys/types.h>

namespace velmora {

// The process groups of site processes this home's Velmora started, kept in a file so that a run
// that ended without stopping them (killed, crashed) does not leave them serving its sites: the
// next launch ends those still running. A group is ended only while it is still the one started:
// its leader has the recorded start time since the same boot and belongs to this user; an id that
// another program took meanwhile is left alone.
class ProcessGroupRecord {
public:
    // An empty path records nothing.
    explicit ProcessGroupRecord(QString file);

    // Safe from any thread; each change rewrites the file.
    void add(pid_t group);
    void remove(pid_t group);
    // Ends the groups an earlier run left in the file (SIGTERM, then SIGKILL after `grace`) and
    // starts a fresh record. Returns how many groups were ended.
    int endLeftovers(std::chrono::milliseconds grace);

private:
    struct Entry {
        pid_t group = 0;
        quint64 startTime = 0;
        QString bootId;
    };
    void save();
    static bool isStillOurs(const Entry& entry);

    QString m_file;
    std::mutex m_mutex;
    QList<Entry> m_entries;
};

// The start time of a process (clock ticks since boot, /proc/<pid>/stat), none when it is gone.
std::optional<quint64> processStartTime(pid_t pid);

} // namespace velmora
