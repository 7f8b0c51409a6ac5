/*
 * Builds the command lines and environment for three Bundler commands, runs them in the project's
 * folder and turns the report of outdated gems into a map keyed by gem name. Install and update go
 * through runToSuccess; the outdated check uses runTool instead, because it has to judge the exit
 * status itself and then parse the output. Arguments and environment are put together before the
 * child process starts, and nothing but compiled patterns is kept between calls.
 */
#include "packages/Bundler.h"

#include "packages/TextLines.h"
#include "platform/ChildProcess.h"

#include <QRegularExpression>

#include <cstdio>

namespace velmora::packages {

QMap<QString, QString> bundleEnvironment(const RubyProject& project, const QMap<QString, QString>& current) {
    QMap<QString, QString> environment = withBinPathFirst(current, project.binPath);
    // Without a runtime the inherited gem folders stay: set to empty text they would hide the
    // system's gems from Bundler.
    if (project.gemHome && !project.gemHome->isEmpty()) {
        // Both variables name the same folder, so gems are installed to and looked up in one
        // place; an inherited GEM_PATH would otherwise still add its own folders to the lookup.
        environment.insert(QStringLiteral("GEM_HOME"), *project.gemHome);
        environment.insert(QStringLiteral("GEM_PATH"), *project.gemHome);
    }
    return environment;
}

bool isValidGemName(const QString& name) {
    // The first character may not be "-" or ".", so "--all" fails while "rails-i18n" passes. An
    // empty name fails too, as at least one character is required.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return pattern.match(name).hasMatch();
}

QStringList bundleInstallArguments() {
    return {QStringLiteral("bundle"), QStringLiteral("install")};
}

QStringList bundleOutdatedArguments() {
    return {QStringLiteral("bundle"), QStringLiteral("outdated"), QStringLiteral("--parseable")};
}

QStringList bundleUpdateArguments(const QString& name) {
    // --conservative keeps Bundler from also updating dependencies that other gems share with this
    // one.
    return {QStringLiteral("bundle"), QStringLiteral("update"), QStringLiteral("--conservative"),
            QStringLiteral("--"), name};
}

namespace {

// The prefixes are case-sensitive: "Bundle complete" is dropped, while a line beginning with
// "bundler-audit" goes on to the patterns.
bool isNoise(const QString& line) {
    static const char* const prefixes[] = {"Fetching", "Resolving", "Bundle", "Outdated", "*", "---"};
    if (line.isEmpty())
        return true;
    for (const char* prefix : prefixes)
        if (line.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

std::optional<OutdatedGemInfo> readOutdatedLine(const QString& line) {
    // "rake (newest 13.1.0, installed 13.0.6, requested ~> 13.0)" gives the name, "13.1.0",
    // "13.0.6" and "~> 13.0"; the requested part may be absent.
    static const QRegularExpression full(QStringLiteral(
        "^([a-zA-Z0-9_-]+)\\s+\\(newest\\s+([^,]+),\\s+installed\\s+([^,)]+)(?:,\\s+requested\\s+([^)]+))?\\)"));
    // "rack (2.2.3 < 3.0.8)" gives the name and "3.0.8"; the version before "<" is matched but not
    // captured.
    static const QRegularExpression shortForm(QStringLiteral("^([a-zA-Z0-9_-]+)\\s+\\([^<]+<\\s*([^)]+)\\)"));
    if (const auto m = full.match(line); m.hasMatch()) {
        OutdatedGemInfo info{m.captured(1), trimHorizontal(m.captured(2)), trimHorizontal(m.captured(3)),
                             std::nullopt, true};
        // An optional group that took no part in the match starts at -1. That absence is what
        // marks the gem as transitive below.
        if (m.capturedStart(4) >= 0)
            info.requestedVersion = trimHorizontal(m.captured(4));
        info.isTransitiveDependency = !info.requestedVersion.has_value();
        return info;
    }
    if (const auto m = shortForm.match(line); m.hasMatch())
        return OutdatedGemInfo{m.captured(1), trimHorizontal(m.captured(2)), std::nullopt, std::nullopt, true};
    return std::nullopt;
}

} // namespace

OutdatedGems parseBundleOutdatedOutput(const QString& text) {
    OutdatedGems outdated;
    for (const QString& raw : splitLines(text)) {
        const QString line = trimHorizontal(raw);
        if (isNoise(line))
            continue;
        // A later line for the same gem replaces the earlier entry.
        if (auto info = readOutdatedLine(line))
            outdated.insert(info->name, *info);
    }
    return outdated;
}

Result<void, QString> runBundleInstall(const RubyProject& project, const Cancelled& cancelled) {
    return runToSuccess({project.projectPath, bundleInstallArguments(), bundleEnvironment(project, currentEnvironment())},
                      cancelled);
}

Result<OutdatedGems, QString> runBundleOutdated(const RubyProject& project, const Cancelled& cancelled) {
    using Out = Result<OutdatedGems, QString>;
    auto ran = runTool({project.projectPath, bundleOutdatedArguments(),
                        bundleEnvironment(project, currentEnvironment())},
                       cancelled);
    if (!ran)
        return Out::failure(ran.error());
    const ToolOutcome& outcome = ran.value();
    std::printf("Bundle outdated output: %s\nBundle outdated error: %s\nExit status: %d\n",
                qPrintable(outcome.standardOutput.value_or(QString())),
                qPrintable(outcome.standardError.value_or(QString())), outcome.exitStatus);
    // Bundler exits with 1 when it finds outdated gems, so 1 is a result here like 0. Any other
    // status is a failure, told by the error output or, when that is empty, by the status number.
    if (outcome.exitStatus != 0 && outcome.exitStatus != 1) {
        const QString error = outcome.standardError.value_or(QString());
        return Out::failure(error.isEmpty()
                                ? QStringLiteral("Bundle outdated failed with exit code %1").arg(outcome.exitStatus)
                                : error);
    }
    OutdatedGems outdated = parseBundleOutdatedOutput(outcome.standardOutput.value_or(QString()));
    std::printf("Parsed outdated gems: %lld\n", static_cast<long long>(outdated.size()));
    std::fflush(stdout);
    return outdated;
}

Result<void, QString> runBundleUpdate(const RubyProject& project, const QString& name, const Cancelled& cancelled) {
    // Checked before any process is started, so a rejected name runs nothing.
    if (!isValidGemName(name))
        return Result<void, QString>::failure(QStringLiteral("\"%1\" is not a valid gem name.").arg(name));
    return runToSuccess({project.projectPath, bundleUpdateArguments(name),
                       bundleEnvironment(project, currentEnvironment())},
                      cancelled);
}

} // namespace velmora::packages
