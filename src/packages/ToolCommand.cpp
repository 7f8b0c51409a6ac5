#include "packages/ToolCommand.h"

#include "node/ScriptRun.h"
#include "platform/ChildProcess.h"

namespace velmora::packages {

namespace {

// "/usr/bin/env" exits with 127 when it finds no program of the name.
constexpr int kCommandNotFound = 127;

} // namespace

Result<ToolOutcome, QString> runTool(const ToolRequest& request, const Cancelled& cancelled) {
    using Out = Result<ToolOutcome, QString>;
    SpawnOptions options;
    options.program = QStringLiteral("/usr/bin/env");
    options.arguments = request.arguments;
    options.environment = request.environment;
    options.workingDirectory = request.projectPath;
    auto ran = node::runChildToEnd(options, cancelled);
    if (!ran)
        return Out::failure(ran.error());
    const node::ChildOutput& output = ran.value();
    if (output.stopped)
        return Out::failure(QStringLiteral("The command was stopped."));
    const QString program = request.arguments.value(0);
    if (output.exitStatus == kCommandNotFound &&
        output.standardError.contains(QStringLiteral("No such file or directory").toUtf8()))
        return Out::failure(QStringLiteral("The command \"%1\" was not found. Install %1 or set up the site's "
                                           "runtime, then try again.")
                                .arg(program));
    ToolOutcome outcome;
    outcome.exitStatus = output.exitStatus;
    outcome.standardOutput = node::decodeUtf8(output.standardOutput);
    outcome.standardError = node::decodeUtf8(output.standardError);
    outcome.combined = node::decodeUtf8(output.standardOutput + output.standardError);
    return outcome;
}

Result<void, QString> runToSuccess(const ToolRequest& request, const Cancelled& cancelled) {
    auto ran = runTool(request, cancelled);
    if (!ran)
        return Result<void, QString>::failure(ran.error());
    if (ran.value().exitStatus != 0)
        return Result<void, QString>::failure(combinedOrUnknown(ran.value()));
    return {};
}

QMap<QString, QString> withBinPathFirst(QMap<QString, QString> current, const std::optional<QString>& binPath) {
    if (!binPath || binPath->isEmpty())
        return current;
    const auto path = current.constFind(QStringLiteral("PATH"));
    current.insert(QStringLiteral("PATH"),
                   path == current.constEnd() ? *binPath : *binPath + QLatin1Char(':') + *path);
    return current;
}

QString combinedOrUnknown(const ToolOutcome& outcome) {
    return outcome.combined.value_or(QStringLiteral("Unknown error"));
}

} // namespace velmora::packages
