#pragma once

#include "debug/DebugPipe.h"
#include "debug/DebugRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>

namespace velmora::debug {

// What a session is made from: the debugged process and its site.
struct DebugSessionInfo {
    QString processName;
    QString siteName;
    qint32 pid = 0;
    QString projectPath;
};

// One interactive debugger session of a site process. Its identity is the object itself. The
// published state (history, context, variables, stack) changes on the main thread, with
// `changed()`; `close()` and `isActive()` work from any thread.
class DebugSession : public QObject {
    Q_OBJECT
public:
    // Live, with a new id, the current time and the process's input pipe.
    DebugSession(const DebugSessionInfo& info, std::shared_ptr<DebugPipe> inputPipe);

    const QUuid& id() const { return m_id; }
    const QString& processName() const { return m_info.processName; }
    const QString& siteName() const { return m_info.siteName; }
    qint32 pid() const { return m_info.pid; }
    const QString& projectPath() const { return m_info.projectPath; }
    const QDateTime& createdAt() const { return m_createdAt; }
    bool isActive() const { return m_active; }
    std::shared_ptr<DebugPipe> inputPipe() const;

    const QList<DebugCommand>& commandHistory() const { return m_history; }
    const QString& currentContext() const { return m_context; }
    const QList<DebugVariable>& variables() const { return m_variables; }
    const QList<DebugStackFrame>& stackTrace() const { return m_stack; }

    // Stamps the command now and appends it on the main thread, without a response.
    void addCommand(const QString& text);
    // A command on its way to the process, on the main thread: stamped now, it collects the output
    // that arrives meanwhile, and enters the history when its write succeeded (commit) or is
    // forgotten when it failed (drop). Commands are committed or dropped in the order begun.
    void beginCommand(const QString& text);
    void commitCommand();
    void dropCommand();
    // Closes the input pipe (failures are logged), drops it and marks the session inactive.
    void close();

    // What the debugger wrote, on the main thread, read after `writtenCommands` commands had
    // reached its pipe: with none it is the context, else the response of the command of that
    // number (counting only commands that were written). Each keeps its last kMaxTextSize
    // characters. Without a count it goes to the latest command.
    void appendOutput(const QString& text, std::optional<quint64> writtenCommands = std::nullopt);
    void setCurrentContext(const QString& context);
    void setVariables(QList<DebugVariable> variables);
    void setStackTrace(QList<DebugStackFrame> frames);

    static constexpr qsizetype kMaxTextSize = 256 * 1024;
    static constexpr qsizetype kMaxAnswerToRead = 64 * 1024;

signals:
    // After any change of the published state, and after the specific signal.
    void changed();
    void activeChanged(bool active);
    void historyChanged(); // a command was added, or the latest one's response grew
    void contextChanged();
    void variablesChanged();
    void stackChanged();

private:
    void appendCommand(const DebugCommand& command);
    void readAnswer(const QString& command, const QString& answer);

    const QUuid m_id;
    const DebugSessionInfo m_info;
    const QDateTime m_createdAt;
    std::atomic<bool> m_active{true};
    mutable std::mutex m_pipeMutex;
    std::shared_ptr<DebugPipe> m_inputPipe;
    QList<DebugCommand> m_history;
    QList<DebugCommand> m_inFlight;
    QString m_context;
    QList<DebugVariable> m_variables;
    QList<DebugStackFrame> m_stack;
};

// Keeps the last `limit` characters of `text` after appending `more`.
void appendBounded(QString& text, const QString& more, qsizetype limit);

} // namespace velmora::debug
