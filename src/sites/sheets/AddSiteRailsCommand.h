#pragma once

#include "sites/sheets/AddSiteOptions.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {
class RuntimeEnvironment;
struct ExecutionResult;
} // namespace velmora

namespace velmora::sites::sheets {

// The choices of the framework step that shape `rails new`.
struct RailsChoices {
    RailsConfiguration configuration = RailsConfiguration::Standard;
    CSSFramework css = CSSFramework::Tailwind;
    JSFramework js = JSFramework::Importmap;
    bool initializeGit = true;
};

// The options after the name: the type, then (not for an API app) the CSS and JavaScript options,
// then --skip-git when no repository is wanted.
QStringList railsNewOptions(const RailsChoices& choices);

// The command the configuration step previews: the name as typed ("myapp" when empty), unquoted.
QString railsCommandPreview(const RailsChoices& choices, const QString& typedName);

// A name that `rails new` could read as an option, or that would leave the parent folder, is
// refused with a message; none for a plain folder name.
std::optional<QString> invalidRailsNameMessage(const QString& name);

// One run of `rails new` with the chosen Ruby installation.
struct RailsNewRun {
    QStringList command;
    QMap<QString, QString> environment; // laid over the application's own environment
    bool hasFullEnvironment = false;    // every Ruby variable could be set
};

// None when the environment has no Ruby binary folder. `inheritedPath` is the application's PATH.
std::optional<RailsNewRun> railsNewRun(const QString& name, const RuntimeEnvironment& ruby,
                                       const QString& installRoot, const RailsChoices& choices,
                                       const QString& inheritedPath);

// The log lines that describe the Ruby variables of a run.
QStringList railsEnvironmentLogLines(const RailsNewRun& run);

QString railsOutputStartLine();
// The output sheet's text after the run: the start line, the standard output and, when there is
// any, the standard error under a marker.
QString appendRailsOutput(const QString& output, const ExecutionResult& result);

} // namespace velmora::sites::sheets
