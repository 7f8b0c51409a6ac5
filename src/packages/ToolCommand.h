#pragma once

#include "platform/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace velmora::packages {

// One run of a project tool: the first argument is the program, looked up on the given
// environment's PATH, run in the project folder with the whole environment given. Nothing is read as shell text.
struct ToolRequest {
    QString projectPath;
    QStringList arguments;
    QMap<QString, QString> environment;
};

// How the run ended; a text is absent when the bytes were not valid UTF-8.
struct ToolOutcome {
    int exitStatus = -1;
    std::optional<QString> standardOutput;
    std::optional<QString> standardError;
    std::optional<QString> combined; // standard output followed by standard error
};

using Cancelled = std::shared_ptr<const std::atomic<bool>>;

// Runs the tool to its end on the calling thread (a worker), both pipes drained. Fails with a
// readable text when it cannot start, when it was stopped, and when there is no
// program of that name on the PATH (it then says which command is missing, so that an absent package
// manager is not mistaken for a clean report).
Result<ToolOutcome, QString> runTool(const ToolRequest& request, const Cancelled& cancelled = nullptr);

// Runs the tool; any exit status but 0 fails with the combined output (see combinedOrUnknown).
Result<void, QString> runToSuccess(const ToolRequest& request, const Cancelled& cancelled = nullptr);

// `current` with `binPath` and a colon in front of PATH (binPath alone without a PATH).
QMap<QString, QString> withBinPathFirst(QMap<QString, QString> current, const std::optional<QString>& binPath);

// The description of a failed install or update: the combined output, or "Unknown error" when it
// was not valid UTF-8.
QString combinedOrUnknown(const ToolOutcome& outcome);

} // namespace velmora::packages
