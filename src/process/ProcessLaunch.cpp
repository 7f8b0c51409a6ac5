/*
 * Turns a site process and its runtime snapshot into what a launch needs: an environment map and a
 * command line. The environment is built in layers, each replacing equal names from the ones
 * before, so the order of the steps decides which value wins. The command is matched as plain
 * text, without shell parsing, and one that matches nothing comes back unchanged. Both functions
 * work on the values passed in and keep no state.
 */
#include "process/ProcessLaunch.h"

#include "models/RuntimeEnvironment.h"

namespace velmora {

namespace launch {

namespace {

void setRuntimeVariables(QMap<QString, QString>& env, const RuntimeSnapshot& runtime) {
    if (runtime.runtimeType == RuntimeType::Ruby) {
        const QString bin = runtime.binPath.value_or(QString());
        const QString gems = runtime.gemHome.value_or(QString());
        env[QStringLiteral("RUBY_APP_ENVIRONMENT")] = runtime.name;
        env[QStringLiteral("RUBY_APP_VERSION")] = runtime.version;
        // The installation root is the parent of the bin folder: "/opt/ruby/bin" gives
        // "/opt/ruby".
        env[QStringLiteral("RUBY_ROOT")] = parentFolder(bin);
        env[QStringLiteral("RUBY_BIN_PATH")] = bin;
        env[QStringLiteral("RUBY_VERSION")] = runtime.version;
        env[QStringLiteral("GEM_HOME")] = gems;
        env[QStringLiteral("GEM_PATH")] = gems;
        env[QStringLiteral("RUBYOPT")] = QStringLiteral("-W0");
        env[QStringLiteral("IRB_USE_AUTOCOMPLETE")] = QStringLiteral("false");
        env[QStringLiteral("DISABLE_SPRING")] = QStringLiteral("1");
    } else {
        env[QStringLiteral("NODE_ENV")] = QStringLiteral("development");
        env[QStringLiteral("NODE_VERSION")] = runtime.version;
        env[QStringLiteral("NODE_PATH")] = runtime.nodeModulesPath.value_or(QString());
        env[QStringLiteral("NPM_CONFIG_COLOR")] = QStringLiteral("always");
    }
}

QString runtimeBin(const RuntimeSnapshot& runtime) {
    return (runtime.runtimeType == RuntimeType::Ruby ? runtime.binPath : runtime.nodeBinPath)
        .value_or(QString());
}

// With bin "/opt/ruby/bin", the path "/home/u/.velmora/shims:/usr/bin" becomes
// "/opt/ruby/bin:/usr/bin"; the entries kept stay in their order.
QString pathWithoutShims(const QString& path, const QString& bin) {
    QStringList kept;
    for (const QString& entry : path.split(QLatin1Char(':')))
        if (!entry.contains(QStringLiteral("/System/Library/Frameworks/Ruby.framework")) &&
            !entry.contains(QStringLiteral("/.velmora/shims")))
            kept << entry;
    return bin + QLatin1Char(':') + kept.join(QLatin1Char(':'));
}

} // namespace

QString parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QMap<QString, QString> processEnvironment(QMap<QString, QString> env, const dotenv::Variables& dotenv,
                                          const RuntimeSnapshot& runtime, const ProjectProcess& process) {
    for (auto it = dotenv.cbegin(); it != dotenv.cend(); ++it)
        env.insert(it.key(), it.value());
    // Runs after the dotenv merge, so a NODE_ENV or GEM_HOME from the project's file gives way to
    // the runtime's value.
    setRuntimeVariables(env, runtime);
    // Reads PATH from the merged map, so a PATH set by dotenv is the one that gets filtered.
    env[QStringLiteral("PATH")] = pathWithoutShims(env.value(QStringLiteral("PATH")), runtimeBin(runtime));
    env[QStringLiteral("TERM")] = QStringLiteral("xterm-256color");
    env[QStringLiteral("FORCE_COLOR")] = QStringLiteral("1");
    // For any other process, a PORT from the base environment or dotenv stays as it is.
    if (process.isWebProcess && process.port)
        env[QStringLiteral("PORT")] = QString::number(*process.port);
    return env;
}

QString resolvedCommand(const ProjectProcess& process, const RuntimeSnapshot& runtime) {
    QString command = process.command;
    const bool railsServer =
        command.contains(QStringLiteral("rails server")) || command.contains(QStringLiteral("rails s"));
    const bool hasPortOption =
        command.contains(QStringLiteral("-p")) || command.contains(QStringLiteral("--port"));
    // A port option already in the command wins; otherwise "rails server" with port 3001 becomes
    // "rails server -p 3001".
    if (process.isWebProcess && process.port && railsServer && !hasPortOption)
        command += QStringLiteral(" -p ") + QString::number(*process.port);

    const QString bin = runtimeBin(runtime);
    if (runtime.runtimeType == RuntimeType::NodeJs) {
        for (const QString& tool : {QStringLiteral("npm"), QStringLiteral("yarn"), QStringLiteral("node")}) {
            // The trailing space keeps longer names apart: "npm run dev" is rewritten, "npmx run"
            // is not.
            const QString word = tool + QLatin1Char(' ');
            if (command.startsWith(word))
                return command.replace(word, bin + QLatin1Char('/') + tool + QLatin1Char(' '));
        }
        return command;
    }
    // These tools are scripts, so the runtime's ruby runs them; -S makes it look the script up in
    // PATH, where processEnvironment() puts the runtime's bin folder first.
    for (const QString& tool : {QStringLiteral("rails "), QStringLiteral("bundle "), QStringLiteral("rake "),
                                QStringLiteral("gem ")})
        if (command.startsWith(tool))
            return bin + QStringLiteral("/ruby -S ") + command;
    if (command.startsWith(QStringLiteral("ruby ")))
        return command.replace(QStringLiteral("ruby "), bin + QStringLiteral("/ruby "));
    return command;
}

} // namespace launch
} // namespace velmora
