/*
 * Turns the wizard's choices into a `rails new` command, its preview, its environment and the text
 * shown around the run. The preview and the real command both take their flags from
 * railsNewOptions, so they agree on them. No process is started here: railsNewRun returns plain
 * data for a caller to execute, and appendRailsOutput later folds the result into the output text.
 * railsNewRun passes the name on as given; invalidRailsNameMessage is the separate check to make
 * before it.
 */
#include "sites/sheets/AddSiteRailsCommand.h"

#include "models/RuntimeEnvironment.h"
#include "platform/CommandExecutor.h"

#include <QFileInfo>

namespace velmora::sites::sheets {
namespace {

// An empty result means that no CSS flag is to be passed, which is how None is expressed.
QString cssOption(CSSFramework css) {
    switch (css) {
    case CSSFramework::None:
        return {};
    case CSSFramework::Tailwind:
        return QStringLiteral("--css=tailwind");
    case CSSFramework::Bootstrap:
        return QStringLiteral("--css=bootstrap");
    case CSSFramework::Bulma:
        return QStringLiteral("--css=bulma");
    case CSSFramework::Postcss:
        return QStringLiteral("--css=postcss");
    case CSSFramework::Sass:
        return QStringLiteral("--css=sass");
    }
    return {};
}

// Each enumerator has a flag, Importmap included, so the caller adds the result without testing
// for empty.
QString jsOption(JSFramework js) {
    switch (js) {
    case JSFramework::Importmap:
        return QStringLiteral("--javascript=importmap");
    case JSFramework::Bun:
        return QStringLiteral("--javascript=bun");
    case JSFramework::Webpack:
        return QStringLiteral("--javascript=webpack");
    case JSFramework::Esbuild:
        return QStringLiteral("--javascript=esbuild");
    case JSFramework::Rollup:
        return QStringLiteral("--javascript=rollup");
    }
    return {};
}

} // namespace

// Example: Minimal with CSS None, Bun and no git gives --minimal --javascript=bun --skip-git.
// Standard has no flag of its own.
QStringList railsNewOptions(const RailsChoices& choices) {
    QStringList options;
    if (choices.configuration == RailsConfiguration::Api)
        options << QStringLiteral("--api");
    else if (choices.configuration == RailsConfiguration::Minimal)
        options << QStringLiteral("--minimal");
    // The choices may still hold CSS and JavaScript picks when the type is Api; they are ignored
    // here, not reset.
    if (choices.configuration != RailsConfiguration::Api) {
        // An empty string in the list would reach the command as an argument of its own, so it is
        // left out.
        if (const QString css = cssOption(choices.css); !css.isEmpty())
            options << css;
        options << jsOption(choices.js);
    }
    if (!choices.initializeGit)
        options << QStringLiteral("--skip-git");
    return options;
}

// With default choices and no name this gives "rails new myapp --css=tailwind
// --javascript=importmap".
QString railsCommandPreview(const RailsChoices& choices, const QString& typedName) {
    QString command =
        QStringLiteral("rails new ") + (typedName.isEmpty() ? QStringLiteral("myapp") : typedName);
    const QStringList options = railsNewOptions(choices);
    if (!options.isEmpty())
        command += u' ' + options.join(u' ');
    return command;
}

// Purely a text test that never touches the disk. Two dots are refused anywhere, so "my..app"
// fails too, while "my.app" passes; an empty name is not refused here.
std::optional<QString> invalidRailsNameMessage(const QString& name) {
    const bool unsafe = name.startsWith(u'-') || name.contains(u'/') || name.contains(u'\\') ||
                        name.contains(QStringLiteral("..")) || name == QStringLiteral(".");
    if (!unsafe)
        return std::nullopt;
    return QStringLiteral("Invalid project name: ") + name;
}

// Has three outcomes: none without a binary folder, a run with only RUBY_VERSION set when there is
// no gem home, and otherwise a run with the full set of variables.
std::optional<RailsNewRun> railsNewRun(const QString& name, const RuntimeEnvironment& ruby,
                                       const QString& installRoot, const RailsChoices& choices,
                                       const QString& inheritedPath) {
    const std::optional<QString> binPath = ruby.binPath(installRoot);
    if (!binPath)
        return std::nullopt;
    RailsNewRun run;
    // Ruby is started by its full path, and -S makes it search for the `rails` script, PATH
    // included. The name is a list element of its own, so spaces in it need no quoting.
    run.command << *binPath + QStringLiteral("/ruby") << QStringLiteral("-S") << QStringLiteral("rails")
                << QStringLiteral("new") << name << railsNewOptions(choices);
    run.environment.insert(QStringLiteral("RUBY_VERSION"), ruby.version());
    const std::optional<QString> gemHome = ruby.gemHome(installRoot);
    if (!gemHome)
        return run;
    run.hasFullEnvironment = true;
    // The binary folder goes in front of the inherited PATH so that the chosen Ruby's programs are
    // found first. RUBY_ROOT is the parent of that folder: /opt/r/bin gives /opt/r.
    const auto set = [&run](const char* key, const QString& value) {
        run.environment.insert(QString::fromLatin1(key), value);
    };
    set("RUBY_ROOT", QFileInfo(*binPath).path());
    set("RUBY_BIN_PATH", *binPath);
    set("GEM_HOME", *gemHome);
    set("GEM_PATH", *gemHome);
    set("PATH", *binPath + u':' + inheritedPath);
    set("RUBYOPT", QStringLiteral("-W0"));
    set("TERM", QStringLiteral("xterm-256color"));
    set("FORCE_COLOR", QStringLiteral("1"));
    set("IRB_USE_AUTOCOMPLETE", QStringLiteral("false"));
    set("DISABLE_SPRING", QStringLiteral("1"));
    return run;
}

// A variable missing from the run prints as "not set", even if the application's own environment
// has it. Without a gem home, only RUBY_VERSION shows a value.
QStringList railsEnvironmentLogLines(const RailsNewRun& run) {
    const auto value = [&run](const char* key) {
        return run.environment.value(QString::fromLatin1(key), QStringLiteral("not set"));
    };
    return {QStringLiteral("🔧 Ruby Environment Setup:"),
            QStringLiteral("   RUBY_VERSION: ") + value("RUBY_VERSION"),
            QStringLiteral("   RUBY_ROOT: ") + value("RUBY_ROOT"),
            QStringLiteral("   RUBY_BIN_PATH: ") + value("RUBY_BIN_PATH"),
            QStringLiteral("   GEM_HOME: ") + value("GEM_HOME"),
            QStringLiteral("   PATH: ") + value("PATH")};
}

QString railsOutputStartLine() {
    return QStringLiteral("🚀 Starting Rails project creation...\n\n");
}

// The marker depends only on standard error having text, not on whether the run failed, so
// warnings from a successful run appear under it too.
QString appendRailsOutput(const QString& output, const ExecutionResult& result) {
    QString text = output + u'\n' + result.standardOutput;
    if (!result.standardError.isEmpty())
        text += QStringLiteral("\n--- ERRORS ---\n") + result.standardError;
    return text;
}

} // namespace velmora::sites::sheets
