/*
 * Runs a project tool as a child process and turns its end into a result or a readable failure.
 * runTool finds the program, waits for the child and decodes what it wrote; runToSuccess builds on
 * it and also fails on a nonzero status. withBinPathFirst prepares an environment map, so it
 * belongs before the request is run.
 */
#include "packages/ToolCommand.h"

#include "node/ScriptRun.h"
#include "platform/ChildProcess.h"

namespace velmora::packages {

Result<ToolOutcome, QString> runTool(const ToolRequest& request, const Cancelled& cancelled) {
    using Out = Result<ToolOutcome, QString>;
    // The program is looked up on the PATH the tool gets and run itself: never through a word that
    // another program reads as an assignment or an option.
    const QString program = request.arguments.value(0);
    SpawnOptions options;
    options.program = findProgram(program, request.environment, request.projectPath);
    // An empty argument list gives an empty program through value(0) and ends here, before a child
    // is started.
    if (program.isEmpty() || options.program.isEmpty())
        return Out::failure(QStringLiteral("The command \"%1\" was not found. Install %1 or set up the site's "
                                           "runtime, then try again.")
                                .arg(program));
    options.arguments = request.arguments.mid(1);
    options.environment = request.environment;
    options.workingDirectory = request.projectPath;
    auto ran = node::runChildToEnd(options, cancelled);
    if (!ran)
        return Out::failure(ran.error());
    const node::ChildOutput& output = ran.value();
    // Tested before the outcome is built, so a stopped run fails whatever its exit status.
    if (output.stopped)
        return Out::failure(QStringLiteral("The command was stopped."));
    ToolOutcome outcome;
    outcome.exitStatus = output.exitStatus;
    outcome.standardOutput = node::decodeUtf8(output.standardOutput);
    outcome.standardError = node::decodeUtf8(output.standardError);
    // The raw bytes are joined before decoding, so invalid bytes in either stream leave this text
    // absent, even when the other stream decodes.
    outcome.combined = node::decodeUtf8(output.standardOutput + output.standardError);
    return outcome;
}

Result<void, QString> runToSuccess(const ToolRequest& request, const Cancelled& cancelled) {
    auto ran = runTool(request, cancelled);
    if (!ran)
        return Result<void, QString>::failure(ran.error());
    // Only the status decides: a tool that writes warnings to standard error and exits with 0
    // succeeds.
    if (ran.value().exitStatus != 0)
        return Result<void, QString>::failure(combinedOrUnknown(ran.value()));
    return {};
}

QMap<QString, QString> withBinPathFirst(QMap<QString, QString> current, const std::optional<QString>& binPath) {
    if (!binPath || binPath->isEmpty())
        return current;
    const auto path = current.constFind(QStringLiteral("PATH"));
    // The joined value is built before insert replaces the old one: "/opt/ruby/bin" and a PATH of
    // "/usr/bin" give "/opt/ruby/bin:/usr/bin".
    current.insert(QStringLiteral("PATH"),
                   path == current.constEnd() ? *binPath : *binPath + QLatin1Char(':') + *path);
    return current;
}

QString combinedOrUnknown(const ToolOutcome& outcome) {
    return outcome.combined.value_or(QStringLiteral("Unknown error"));
}

} // namespace velmora::packages
