#include "process/ShellScripts.h"

#include "process/ProcessLaunch.h"

#include <QStringList>

namespace velmora::shell {

QByteArray keyValueLines(const QList<QPair<QString, QString>>& pairs) {
    QStringList lines;
    for (const auto& [key, value] : pairs)
        lines << key + QStringLiteral("=\"") + doubleQuoted(value) + QLatin1Char('"');
    return lines.join(QLatin1Char('\n')).toUtf8();
}

namespace {

// csh cannot escape inside double quotes; a path with a character it would read goes into
// single quotes. There a history "!" and a line break still need a backslash, and a backslash or
// a single quote is written outside them (closing and reopening). The old PATH is taken with :q,
// which keeps it one word even when it holds a line break.
QString cshQuoted(const QString& path) {
    static const QString special = QStringLiteral("\"$`!\\'\n\r");
    bool plain = true;
    for (QChar c : path)
        plain = plain && !special.contains(c);
    if (plain)
        return QLatin1Char('"') + path + QStringLiteral(":$PATH\"");
    QString quoted = QStringLiteral("'");
    for (QChar c : path) {
        if (c == QLatin1Char('\''))
            quoted += QStringLiteral("'\\''");
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("'\\\\'");
        else if (c == QLatin1Char('!') || c == QLatin1Char('\n'))
            quoted += QLatin1Char('\\') + c;
        else
            quoted += c;
    }
    return quoted + QStringLiteral(":'$PATH:q");
}

// fish reads no escapes but \\ and \' between single quotes, and nothing else there is special.
QString fishQuoted(const QString& path) {
    QString quoted = path;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString rawValue(SupportedShell shell) {
    switch (shell) {
    case SupportedShell::Bash:
        return QStringLiteral("bash");
    case SupportedShell::Zsh:
        return QStringLiteral("zsh");
    case SupportedShell::Fish:
        return QStringLiteral("fish");
    case SupportedShell::Tcsh:
        return QStringLiteral("tcsh");
    }
    return {};
}

SupportedShell detectShell(const std::optional<QString>& shellVariable) {
    if (!shellVariable)
        return SupportedShell::Zsh;
    const QString name = shellVariable->section(QLatin1Char('/'), -1);
    for (SupportedShell shell :
         {SupportedShell::Bash, SupportedShell::Zsh, SupportedShell::Fish, SupportedShell::Tcsh})
        if (rawValue(shell) == name)
            return shell;
    return SupportedShell::Zsh;
}

QString configFileName(SupportedShell shell, Platform platform) {
    switch (shell) {
    case SupportedShell::Bash:
        return platform == Platform::Linux ? QStringLiteral(".bashrc") : QStringLiteral(".bash_profile");
    case SupportedShell::Zsh:
        return QStringLiteral(".zshrc");
    case SupportedShell::Fish:
        return QStringLiteral(".config/fish/config.fish");
    case SupportedShell::Tcsh:
        return QStringLiteral(".tcshrc");
    }
    return {};
}

Platform currentPlatform() {
#ifdef Q_OS_MACOS
    return Platform::MacOS;
#else
    return Platform::Linux;
#endif
}

QString blockMarker(Runtime runtime) {
    return runtime == Runtime::Ruby ? QStringLiteral("Velmora.app Configuration")
                                    : QStringLiteral("Velmora.app Node.js Configuration");
}

QString doubleQuoted(const QString& value) {
    QString result;
    result.reserve(value.size());
    for (QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

QString pathLine(SupportedShell shell, const QString& shimsDir) {
    if (shell == SupportedShell::Tcsh)
        return QStringLiteral("setenv PATH ") + cshQuoted(shimsDir);
    if (shell == SupportedShell::Fish)
        return QStringLiteral("set -gx PATH ") + fishQuoted(shimsDir) + QStringLiteral(" $PATH");
    return QStringLiteral("export PATH=\"") + doubleQuoted(shimsDir) + QStringLiteral(":$PATH\"");
}

std::optional<QString> withShimsBlock(const QString& text, Runtime runtime, SupportedShell shell,
                                      const QString& shimsDir) {
    const QString line = pathLine(shell, shimsDir);
    const QString marker = blockMarker(runtime);
    if (text.contains(line) || text.contains(marker))
        return std::nullopt;
    const QString eol = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    return text + eol + eol + QStringLiteral("# ") + marker + QStringLiteral(" - DO NOT EDIT") + eol + line +
           eol + QStringLiteral("# End ") + marker;
}

std::optional<QByteArray> rubyActiveEnvironment(const RuntimeSnapshot& r) {
    if (r.runtimeType != RuntimeType::Ruby || !r.binPath || !r.gemHome)
        return std::nullopt;
    return keyValueLines({{QStringLiteral("RUBY_APP_ENVIRONMENT"), r.name},
                          {QStringLiteral("RUBY_APP_VERSION"), r.version},
                          {QStringLiteral("RUBY_ROOT"), launch::parentFolder(*r.binPath)},
                          {QStringLiteral("RUBY_BIN_PATH"), *r.binPath},
                          {QStringLiteral("GEM_HOME"), *r.gemHome},
                          {QStringLiteral("GEM_PATH"), *r.gemHome}});
}

std::optional<QByteArray> nodeActiveEnvironment(const RuntimeSnapshot& r) {
    if (r.runtimeType != RuntimeType::NodeJs || !r.nodeBinPath || !r.nodeModulesPath)
        return std::nullopt;
    const QString manager = velmora::rawValue(r.packageManager.value_or(PackageManager::Npm));
    return keyValueLines(
        {{QStringLiteral("NODE_APP_ENVIRONMENT"), r.name},
         {QStringLiteral("NODE_APP_VERSION"), r.version},
         {QStringLiteral("NODE_ROOT"), launch::parentFolder(*r.nodeBinPath)},
         {QStringLiteral("NODE_BIN_PATH"), *r.nodeBinPath},
         {QStringLiteral("NPM_GLOBAL_PATH"), *r.nodeModulesPath},
         {QStringLiteral("NPM_GLOBAL_BIN_PATH"), *r.nodeModulesPath + QStringLiteral("/bin")},
         {QStringLiteral("PACKAGE_MANAGER"), manager},
         {QStringLiteral("PACKAGE_MANAGER_BIN_PATH"),
          r.packageManagerPath.value_or(*r.nodeBinPath + QLatin1Char('/') + manager)}});
}

} // namespace velmora::shell
