/*
 * Plays back prepared outcomes and keeps a list of the commands asked for, without starting a
 * process. Tests fill the table through the answer methods; execute() records the call and
 * searches the table, and executeAsync() takes its outcome from execute() and delivers it through
 * the receiver's event loop. One mutex guards both lists, so calls may come from several threads.
 */
#include "support/RecordingCommandExecutor.h"

#include <QMetaObject>
#include <QPointer>

namespace velmora::test {

void RecordingCommandExecutor::answer(const QStringList& prefix, Outcome outcome) {
    QMutexLocker lock(&m_mutex);
    m_answers.append({prefix, std::move(outcome)});
}

void RecordingCommandExecutor::answerOutput(const QStringList& prefix, const QString& standardOutput) {
    answer(prefix, ExecutionResult{0, standardOutput, QString(), true, false, {}});
}

void RecordingCommandExecutor::answerFailure(const QStringList& prefix, int exitCode,
                                             const QString& standardError) {
    answer(prefix, Outcome::failure(ExecutionError::commandFailed(prefix.join(QLatin1Char(' ')), exitCode,
                                                                  standardError)));
}

CommandExecutor::Outcome RecordingCommandExecutor::execute(const QStringList& command,
                                                           const ExecutionConfig& config) {
    QMutexLocker lock(&m_mutex);
    // Recorded before the checks, so empty and unanswered commands appear in calls() too.
    m_calls.append({command, config});
    if (command.isEmpty())
        return Outcome::failure(ExecutionError::invalidCommand(QStringLiteral("Empty command")));
    const QPair<QStringList, Outcome>* best = nullptr;
    for (const auto& entry : m_answers) {
        const bool matches =
            entry.first.size() <= command.size() && command.mid(0, entry.first.size()) == entry.first;
        // With answers for "git" and "git status", the command "git status -s" takes the second.
        // Between equal prefixes the strict comparison keeps the one added first.
        if (matches && (!best || entry.first.size() > best->first.size()))
            best = &entry;
    }
    if (best)
        return best->second;
    const QString line = command.join(QLatin1Char(' '));
    return Outcome::failure(ExecutionError::commandFailed(
        line, 127,
        QStringLiteral("env: '") + command.first() + QStringLiteral("': No such file or directory\n")));
}

void RecordingCommandExecutor::executeAsync(const QStringList& command, const ExecutionConfig& config,
                                            QObject* receiver, Completion done) {
    // The call is recorded at once on the caller's thread, even without a receiver; done is then
    // never called.
    Outcome outcome = execute(command, config);
    QPointer<QObject> guard(receiver);
    if (!receiver)
        return;
    // Queued even when the receiver lives on this thread, so done never runs inside this call.
    QMetaObject::invokeMethod(
        receiver,
        [guard, done = std::move(done), outcome = std::move(outcome)]() mutable {
            if (guard)
                done(std::move(outcome));
        },
        Qt::QueuedConnection);
}

QList<RecordingCommandExecutor::Call> RecordingCommandExecutor::calls() const {
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<QStringList> RecordingCommandExecutor::commands() const {
    QMutexLocker lock(&m_mutex);
    QList<QStringList> result;
    for (const Call& call : m_calls)
        result.append(call.command);
    return result;
}

void RecordingCommandExecutor::clear() {
    QMutexLocker lock(&m_mutex);
    // The prepared answers stay.
    m_calls.clear();
}

} // namespace velmora::test
