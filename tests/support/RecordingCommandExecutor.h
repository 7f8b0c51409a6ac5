#pragma once

#include "platform/CommandExecutor.h"

#include <QList>
#include <QMutex>

namespace velmora::test {

// A command executor for tests of callers: answers each command from a table set up in advance
// and records every call. Nothing is run.
class RecordingCommandExecutor : public CommandExecutor {
public:
    struct Call {
        QStringList command;
        ExecutionConfig config;
    };

    // The answer to a command whose first elements equal `prefix` (the longest matching prefix
    // wins). Unanswered commands fail with exit status 127, as env does for an unknown program.
    void answer(const QStringList& prefix, Outcome outcome);
    void answerOutput(const QStringList& prefix, const QString& standardOutput);
    void answerFailure(const QStringList& prefix, int exitCode, const QString& standardError);

    Outcome execute(const QStringList& command, const ExecutionConfig& config) override;
    void executeAsync(const QStringList& command, const ExecutionConfig& config, QObject* receiver,
                      Completion done) override;

    QList<Call> calls() const;
    QList<QStringList> commands() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<QPair<QStringList, Outcome>> m_answers;
    QList<Call> m_calls;
};

} // namespace velmora::test
