#pragma once

#include "models/RuntimeEnums.h"
#include "platform/ChildProcess.h"
#include "platform/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace velmora::node {

// What one run of a package.json script needs, copied on the main thread from the site.
struct ScriptRunRequest {
    QString projectPath;
    QString scriptName;
    PackageManager packageManager = PackageManager::Npm;
    std::optional<QString> nodeBinPath; // put in front of PATH when present
};

// How a run ended: `text` is what the output sheet shows under "Error: " or as it is.
struct ScriptRunOutcome {
    bool success = false;
    int exitStatus = -1;
    QString text;

    // The sheet's text: the output, or "Error: " and the failure.
    QString shownText() const { return success ? text : QStringLiteral("Error: ") + text; }
};

// The command: the package manager's words and the name as one argument. The package manager is
// found on the PATH of the run's environment.
QStringList runCommand(const ScriptRunRequest& request);
// The child's environment: `current` with the Node.js bin folder in front of PATH.
QMap<QString, QString> runEnvironment(const ScriptRunRequest& request, const QMap<QString, QString>& current);
// Standard output and standard error, each left out when empty, joined by "\n---\n".
QString combinedOutput(const QString& standardOutput, const QString& standardError);

// What a child wrote and how it ended, read to the end of both pipes.
struct ChildOutput {
    bool stopped = false; // the run was cancelled and its process group stopped
    int exitStatus = -1;  // 128 + the signal for a child ended by a signal
    QByteArray standardOutput;
    QByteArray standardError;
    // With a tail limit: what was dropped from the front of standard output and error, or empty.
    QString droppedOutputNote;
    QString droppedErrorNote;
};

// How long a stopped child's group has after SIGTERM before it gets SIGKILL.
inline constexpr int kStopGraceMs = 2000;

// Starts the child and reads both pipes until the child and everything it started have closed
// them, then reaps it. The error is the platform's reason the child could not start. When
// `cancelled` turns true the child's process group gets SIGTERM, and SIGKILL kStopGraceMs later
// unless its leader ended by then; the result says it was stopped. With `tailLines` only the last
// lines of each stream are kept (see OutputTail), so an output without end stays bounded.
Result<ChildOutput, QString> runChildToEnd(const SpawnOptions& options,
                                           const std::shared_ptr<const std::atomic<bool>>& cancelled = nullptr,
                                           std::optional<qsizetype> tailLines = std::nullopt);

// The bytes as UTF-8 text; nothing when they are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// Runs the script to its end on the calling thread (a worker): both pipes are read until the child
// and everything it started have closed them, also after the child exited; the last 10,000 lines
// of each are kept, after a note of what was dropped. A name that begins
// with "-" is refused before anything runs, since the package manager would read it as an
// option. When `cancelled` turns true (the screen went away) the child's process group is
// stopped.
ScriptRunOutcome runScript(const ScriptRunRequest& request,
                           std::shared_ptr<const std::atomic<bool>> cancelled = nullptr);

} // namespace velmora::node
