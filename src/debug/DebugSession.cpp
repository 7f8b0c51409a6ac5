#include "debug/DebugSession.h"

#include "debug/DebuggerAnswers.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>

namespace velmora::debug {

void appendBounded(QString& text, const QString& more, qsizetype limit) {
    if (more.size() >= limit) {
        text = more.right(limit);
        return;
    }
    text.append(more);
    if (text.size() > limit)
        text.remove(0, text.size() - limit);
}

DebugSession::DebugSession(const DebugSessionInfo& info, std::shared_ptr<DebugPipe> inputPipe)
    : m_id(QUuid::createUuid())
    , m_info(info)
    , m_createdAt(QDateTime::currentDateTime())
    , m_inputPipe(std::move(inputPipe)) {
    // Made wherever a process starts; its signals belong to the main thread.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

std::shared_ptr<DebugPipe> DebugSession::inputPipe() const {
    std::lock_guard lock(m_pipeMutex);
    return m_inputPipe;
}

void DebugSession::addCommand(const QString& text) {
    DebugCommand command{QUuid::createUuid(), text, QDateTime::currentDateTime(), std::nullopt};
    postToMain(QPointer<DebugSession>(this), [this, command] { appendCommand(command); });
}

void DebugSession::appendCommand(const DebugCommand& command) {
    m_history.append(command);
    emit historyChanged();
    emit changed();
}

void DebugSession::beginCommand(const QString& text) {
    m_inFlight.append(DebugCommand{QUuid::createUuid(), text, QDateTime::currentDateTime(), std::nullopt});
}

void DebugSession::commitCommand() {
    if (!m_inFlight.isEmpty())
        appendCommand(m_inFlight.takeFirst());
}

void DebugSession::dropCommand() {
    if (m_inFlight.isEmpty())
        return;
    const DebugCommand dropped = m_inFlight.takeFirst();
    // What the process wrote meanwhile still belongs somewhere: to what was current before.
    if (dropped.response)
        appendOutput(*dropped.response);
}

void DebugSession::close() {
    std::shared_ptr<DebugPipe> pipe;
    {
        std::lock_guard lock(m_pipeMutex);
        pipe = std::move(m_inputPipe);
    }
    if (pipe)
        if (const auto failed = pipe->close())
            SystemLog::log(QStringLiteral("Error closing input pipe for session ") +
                           m_id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(": ") +
                           failed->description);
    // The output is read by the process's own reading thread, which ends with the process.
    if (m_active.exchange(false))
        QMetaObject::invokeMethod(this, [this] { emit activeChanged(false); emit changed(); });
}

void DebugSession::appendOutput(const QString& text, std::optional<quint64> writtenCommands) {
    if (text.isEmpty())
        return;
    const qsizetype all = m_history.size() + m_inFlight.size();
    const qsizetype number = writtenCommands ? qsizetype(std::min<quint64>(*writtenCommands, quint64(all))) : all;
    if (number == 0) {
        appendBounded(m_context, text, kMaxTextSize);
        emit contextChanged();
        emit changed();
        return;
    }
    // Commands enter the history in the order written; those whose write is still being confirmed
    // follow in the same order.
    const bool inHistory = number <= m_history.size();
    DebugCommand& command = inHistory ? m_history[number - 1] : m_inFlight[number - 1 - m_history.size()];
    std::optional<QString>& response = command.response;
    appendBounded(response ? *response : response.emplace(), text, kMaxTextSize);
    readAnswer(command.command, *response);
    if (inHistory) {
        emit historyChanged();
        emit changed();
    }
}

// The Variables and Stack tabs are filled from the debugger's answer to `info locals` and `bt`,
// read again as the answer grows (a short text: a long one is not such an answer).
void DebugSession::readAnswer(const QString& command, const QString& answer) {
    if (answer.size() > kMaxAnswerToRead)
        return;
    if (asksForLocals(command)) {
        if (QList<DebugVariable> variables = readLocals(answer); !variables.isEmpty())
            setVariables(std::move(variables));
    } else if (asksForBacktrace(command)) {
        if (QList<DebugStackFrame> frames = readBacktrace(answer); !frames.isEmpty())
            setStackTrace(std::move(frames));
    }
}

void DebugSession::setCurrentContext(const QString& context) {
    m_context = context;
    emit contextChanged();
    emit changed();
}

void DebugSession::setVariables(QList<DebugVariable> variables) {
    m_variables = std::move(variables);
    emit variablesChanged();
    emit changed();
}

void DebugSession::setStackTrace(QList<DebugStackFrame> frames) {
    m_stack = std::move(frames);
    emit stackChanged();
    emit changed();
}

} // namespace velmora::debug
