#pragma once

#include "debug/DebugSession.h"
#include "platform/TaskOwner.h"
#include "process/SiteServices.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringDecoder>

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace velmora {
class NotificationCenter;
}

namespace velmora::debug {

using SessionPtr = std::shared_ptr<DebugSession>;

// The registry of debugger sessions, one per process id, and the table of the debug input pipes.
// The list of live sessions is published on the main thread; the two tables may be read and
// changed from any thread. Sites armed for debugging start their processes with an input pipe;
// each such process becomes a live session, announced with the breakpoint notification.
class DebugManager : public QObject, public DebugSessions {
    Q_OBJECT
public:
    explicit DebugManager(NotificationCenter& notifications);
    ~DebugManager() override;

    // Main thread.
    const QList<SessionPtr>& activeSessions() const { return m_active; }
    bool isDebugging() const { return m_isDebugging; }
    // The live or ended session behind a pointer the screens were handed (a notification's object).
    SessionPtr sessionFor(const QObject* object) const;
    // The last session announced with the breakpoint notification, once, while it is live: a Debug
    // screen made after the announcement (the main window builds it on the notification) selects it.
    SessionPtr takeAnnouncedSession();

    // Any thread. Closes the session's pipe at once and marks it inactive; the table entry goes at
    // once, the list entry on the main thread. Logs "Ended debug session for <name>".
    void endSession(const SessionPtr& session);
    SessionPtr session(qint32 processId) const;

    // Registers a live session for a process whose standard input is `inputFd` (taken over), and
    // enters its pipe in the pipe table. Any thread.
    SessionPtr registerSession(const DebugSessionInfo& info, int inputFd);

    // The debug pipe table (any thread).
    std::shared_ptr<DebugPipe> pipe(qint32 processId) const;
    void removePipe(qint32 processId);

    // Main thread: writes the command and a line feed into the session's pipe, off the main
    // thread; a command whose write succeeded enters the session's history. A broken pipe ends the
    // session. Every outcome is logged.
    void sendCommand(const QString& text, const SessionPtr& session);

    // Marks the site so that its next start gives its processes a debug input pipe (main thread).
    void setDebugInput(const QUuid& siteId, bool on);

    // DebugSessions, for the process manager.
    std::optional<QString> endSession(qint64 processId) override;
    bool wantsDebugInput(const QUuid& siteId) override;
    void processStarted(const DebugLaunch& launch) override;
    void processOutput(qint64 processId, const char* data, qsizetype size) override;

    // The most output kept waiting per process for the main thread; older bytes are dropped.
    static constexpr qsizetype kMaxPendingOutput = 256 * 1024;

signals:
    // activeSessions or isDebugging was assigned.
    void sessionsChanged();

private:
    SessionPtr takeSession(qint32 processId, const QUuid& sessionId);
    void removeFromList(const QUuid& sessionId);
    void addToList(const SessionPtr& session);
    void writeFinished(const SessionPtr& session, const QString& text, const Result<void, PipeWriteError>& written);
    void flushOutput();

    NotificationCenter& m_notifications;
    QList<SessionPtr> m_active;
    bool m_isDebugging = false;
    std::weak_ptr<DebugSession> m_announced;
    mutable std::shared_mutex m_sessionsLock;
    QHash<qint32, SessionPtr> m_sessionsByProcessId;
    mutable std::shared_mutex m_pipesLock;
    QHash<qint32, std::shared_ptr<DebugPipe>> m_pipes;
    mutable std::mutex m_armedLock;
    QSet<QUuid> m_armed;
    std::mutex m_outputLock;
    // Output waiting for the main thread, per process, in pieces tagged with the number of commands
    // written when each was read.
    struct PendingOutput {
        QList<std::pair<quint64, QByteArray>> pieces;
        qsizetype size = 0;
        void add(quint64 written, const char* data, qsizetype size);
    };
    QHash<qint32, PendingOutput> m_pendingOutput;
    bool m_flushPosted = false;
    QHash<qint32, std::shared_ptr<QStringDecoder>> m_decoders; // main thread
    TaskOwner m_writer{QStringLiteral("com.velmora.pipes")};
};

} // namespace velmora::debug
