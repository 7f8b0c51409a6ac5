#pragma once

#include "platform/CommandExecutor.h"

#include <QList>
#include <QPointer>

namespace velmora::test {

// Records each run and finishes it when the test says so, as the real runner would: on the
// receiver's thread, and not at all when the receiver is gone.
class RecordingCommandExecutor : public CommandExecutor {
public:
    struct Call {
        QStringList command;
        ExecutionConfig config;
        QPointer<QObject> receiver;
        Completion done;
    };
    QList<Call> calls;

    Outcome execute(const QStringList& command, const ExecutionConfig& config) override {
        calls.append({command, config, nullptr, {}});
        return ExecutionResult{};
    }
    void executeAsync(const QStringList& command, const ExecutionConfig& config, QObject* receiver,
                      Completion done) override {
        calls.append({command, config, receiver, std::move(done)});
    }
    void finish(int index, const Outcome& outcome) {
        if (calls[index].receiver && calls[index].done)
            calls[index].done(outcome);
    }
};

} // namespace velmora::test
