#pragma once

#include "platform/ChildProcess.h"
#include "platform/Result.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace velmora::deploy {

// How a streamed run ended.
struct StreamedExit {
    int exitCode = 0;       // the exit status, or the signal number when a signal ended it
    bool cancelled = false; // the cancel flag was raised and the process group was signalled
};

struct StreamingOptions {
    // Raised by another thread to stop the run: SIGTERM to the child's process group, SIGKILL
    // kKillDelay later.
    std::shared_ptr<const std::atomic<bool>> cancelled;
    // After the child has exited, its pipes are read to their end; a grandchild that keeps them
    // open without writing is given up on after this quiet time.
    std::chrono::milliseconds drainQuietTime{2000};
};

// Runs one child to its end on the calling thread, handing every whole line of its standard output
// and standard error to `onLine` as it arrives (both streams, in arrival order). Memory stays flat
// however much the child prints. Fails only when the child cannot be started.
Result<StreamedExit, QString> runStreaming(SpawnOptions options, const std::function<void(QString)>& onLine,
                                           const StreamingOptions& streaming = {});

inline constexpr std::chrono::milliseconds kKillDelay{2000};

} // namespace velmora::deploy
