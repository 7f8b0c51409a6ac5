#pragma once

#include "platform/CommandExecutor.h"
#include "platform/Result.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {
class RuntimeEnvironment;
}

namespace velmora::sites {

enum class RailsTemplate { Basic, Api, Minimal, FullStack };

QString rawValue(RailsTemplate t); // "basic", "api", "minimal", "full-stack"
std::optional<RailsTemplate> railsTemplateFromRaw(const QString& raw);
QList<RailsTemplate> allRailsTemplates();
QString displayName(RailsTemplate t); // "Basic Rails App", ...
QString description(RailsTemplate t);
QStringList railsNewOptions(RailsTemplate t);
QStringList extraGems(RailsTemplate t);
QString procfileDevText(RailsTemplate t);
bool createsDatabase(RailsTemplate t);

struct RailsGeneratorError {
    enum class Kind {
        DirectoryExists,
        CommandFailed,
        ProcessStartFailed,
        InvalidProjectName,
        InvalidParentDirectory,
        GenerationInProgress,
        GemfileNotFound,
        ActiveEnvironmentNotFound,
        InvalidActiveEnvironment,
        Executor, // a run of the command executor failed: its own message
        FileError // a read or write failed: the platform's message
    };
    Kind kind;
    QString detail;
    int exitCode = 0;

    QString message() const;
};

// The active Ruby environment, read from ~/.velmora/config/active-environment.
struct ActiveEnvironmentInfo {
    QString environment;
    QString version;
    QString root;
    QString binPath;
    QString gemHome;
    QString gemPath;

    QString ruby() const { return binPath + QStringLiteral("/ruby"); }
};

// The values the active-environment file holds for a stored Ruby environment installed under
// `installRoot`; none for a Node.js environment.
std::optional<ActiveEnvironmentInfo> rubyEnvironmentInfo(const RuntimeEnvironment& environment,
                                                         const QString& installRoot);

// KEY="value" lines; a line that does not split into exactly two pieces at "=" is skipped.
Result<ActiveEnvironmentInfo, RailsGeneratorError> parseActiveEnvironment(const QString& text);
// The search path for Ruby commands: the environment's bin folder first, then the process's
// PATH without the system Ruby framework and the shim folders.
QString rubySearchPath(const QString& processPath, const QString& binPath);
QMap<QString, QString> rubyCommandEnvironment(const ActiveEnvironmentInfo& info, const QString& processPath);

// The sheet's checks: the message of the first broken rule, or none.
std::optional<QString> validateProjectName(const QString& name);
std::optional<QString> validateParentDirectory(const QString& path);
// A name that could be read as an option or leave the parent folder.
bool isUnsafeProjectName(const QString& name);

} // namespace velmora::sites
