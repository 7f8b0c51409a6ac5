/*
 * Works out which processes a project folder asks for and which ports they use. resolveProcesses
 * prefers a Procfile and otherwise looks at the project type: a Node.js project yields an error
 * that carries its package.json scripts, so that the caller can ask for a choice, and the other
 * types fail. assignPorts then fills in ports, reading them from the command text where it can and
 * calling the allocator where it must. The functions keep no state between calls except compiled
 * expressions.
 */
#include "process/ProcessResolution.h"

#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <array>

namespace velmora::resolution {

namespace {

using Error = ProcessManagerError;
using Kind = ProcessManagerError::Kind;

// Tab and the Unicode space separators, which include the no-break space U+00A0. Line breaks are
// not blanks here; splitLines deals with them.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString projectKindName(const QString& projectTypeRawValue) {
    // A raw value that is not a known project type is named "Generic", the same fallback that
    // resolveProcesses uses.
    switch (projectTypeFromRaw(projectTypeRawValue).value_or(ProjectType::Generic)) {
    case ProjectType::Rails:
        return QStringLiteral("Rails");
    case ProjectType::NodeJs:
        return QStringLiteral("Node.js");
    case ProjectType::Mixed:
        return QStringLiteral("Rails + Node.js");
    case ProjectType::Generic:
        break;
    }
    return QStringLiteral("Generic");
}

namespace {

Result<QByteArray, Error> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QByteArray, Error>::failure(
            Error::make(Kind::FileError, QStringLiteral("The file ") + path +
                                             QStringLiteral(" couldn't be read: ") + file.errorString()));
    return file.readAll();
}

// For the log only: nothing here changes the outcome. A missing folder is logged and the caller
// goes on to report the missing package.json.
void logDirectoryContents(const QString& projectPath) {
    const QDir dir(projectPath);
    if (!dir.exists()) {
        SystemLog::log(QStringLiteral("Error reading directory contents: The folder ") + projectPath +
                       QStringLiteral(" doesn't exist."));
        return;
    }
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    SystemLog::log(QStringLiteral("Directory contents: [") + quoted.join(QStringLiteral(", ")) +
                   QLatin1Char(']'));
    SystemLog::log(QStringLiteral("Contains package.json: ") + (names.contains(QStringLiteral("package.json"))
                                                                    ? QStringLiteral("true")
                                                                    : QStringLiteral("false")));
}

// Has no success result, because a package.json does not say which script to run. The good case is
// NodeScriptSelectionRequired with the scripts attached, and the caller starts the chosen one as a
// single process. An empty `scripts` object also ends there, with an empty list.
Result<Resolved, Error> resolveNodeProject(const QString& projectPath) {
    const QString path = projectPath + QStringLiteral("/package.json");
    const bool exists = QFileInfo::exists(path);
    SystemLog::log(QStringLiteral("Checking for package.json at path: ") + path);
    SystemLog::log(QStringLiteral("Project path: ") + projectPath);
    SystemLog::log(QStringLiteral("File exists: ") +
                   (exists ? QStringLiteral("true") : QStringLiteral("false")));
    logDirectoryContents(projectPath);
    if (!exists) {
        SystemLog::log(QStringLiteral("package.json not found at: ") + path);
        return Result<Resolved, Error>::failure(Error::make(Kind::PackageJsonNotFound, path));
    }
    auto scripts = loadPackageJsonScripts(projectPath);
    if (!scripts)
        return Result<Resolved, Error>::failure(scripts.error());
    SystemLog::log(QStringLiteral("Found ") + QString::number(scripts.value().size()) +
                   QStringLiteral(" scripts in package.json"));
    Error selection = Error::make(Kind::NodeScriptSelectionRequired, {});
    selection.scripts = scripts.value();
    return Result<Resolved, Error>::failure(selection);
}

} // namespace

// On text of nothing but blanks the first loop runs up to the end, the second does not run, and
// the result is empty.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QStringList splitLines(const QString& text) {
    // Each break character splits by itself, so "a\r\nb" gives "a", "" and "b". parseProcfile
    // skips the empty piece, which makes Windows line ends harmless there.
    static const QRegularExpression breaks(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    return text.split(breaks);
}

QList<ProjectProcess> parseProcfile(const QString& text) {
    QList<ProjectProcess> processes;
    for (const QString& raw : splitLines(text)) {
        const QString line = trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        ProjectProcess process;
        process.name = trimBlanks(line.left(colon));
        process.command = trimBlanks(line.mid(colon + 1));
        // Any name that contains "web" in any case counts, so `webhooks` is a web process as well
        // and will be given a port.
        process.isWebProcess = process.name.toLower().contains(QStringLiteral("web"));
        processes.append(process);
    }
    return processes;
}

Result<QList<ProjectProcess>, Error> loadProcfile(const QString& projectPath, bool isDev) {
    const QString path =
        projectPath + QLatin1Char('/') + fileName(isDev ? ProcfileType::ProcfileDev : ProcfileType::Procfile);
    // Checked apart from reading, so that an absent file gives ProcfileNotFound and an unreadable
    // one gives FileError with the system's reason.
    if (!QFileInfo::exists(path))
        return Result<QList<ProjectProcess>, Error>::failure(Error::make(Kind::ProcfileNotFound, path));
    auto bytes = readFile(path);
    if (!bytes)
        return Result<QList<ProjectProcess>, Error>::failure(bytes.error());
    return parseProcfile(QString::fromUtf8(bytes.value()));
}

Result<PackageScripts, Error> loadPackageJsonScripts(const QString& projectPath) {
    const QString path = projectPath + QStringLiteral("/package.json");
    if (!QFileInfo::exists(path))
        return Result<PackageScripts, Error>::failure(Error::make(Kind::PackageJsonNotFound, path));
    auto bytes = readFile(path);
    if (!bytes)
        return Result<PackageScripts, Error>::failure(bytes.error());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.value(), &parseError);
    // Text that is not valid JSON is a FileError with the parser's message; valid JSON of the
    // wrong shape is InvalidPackageJson below.
    if (parseError.error != QJsonParseError::NoError)
        return Result<PackageScripts, Error>::failure(
            Error::make(Kind::FileError,
                        QStringLiteral("The data couldn't be read because it isn't in the correct format: ") +
                            parseError.errorString()));
    // One answer for several cases: the top level is not an object or is empty, `scripts` is
    // missing or not an object, or a script is not a string. A single bad entry rejects them all,
    // so {"dev": "node app.js", "n": 1} gives no scripts.
    const auto invalid = Result<PackageScripts, Error>::failure(
        Error::make(Kind::InvalidPackageJson, QStringLiteral("No scripts found in package.json")));
    const QJsonObject top = doc.object();
    if (!doc.isObject() || top.isEmpty() || !top.value(QStringLiteral("scripts")).isObject())
        return invalid;
    const QJsonObject scripts = top.value(QStringLiteral("scripts")).toObject();
    PackageScripts result;
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
        if (!it.value().isString())
            return invalid;
        result.append({it.key(), it.value().toString()});
    }
    return result;
}

std::optional<int> detectPort(const QString& command) {
    // Compiled once, before any thread matches them (a site starts off the main thread, and
    // compiling the five anew cost each start some tenths of a millisecond).
    static const std::array<QRegularExpression, 5> expressions = [] {
        std::array<QRegularExpression, 5> compiled{
            QRegularExpression(QStringLiteral("-p\\s*(\\d+)")), QRegularExpression(QStringLiteral("--port\\s*(\\d+)")),
            QRegularExpression(QStringLiteral("--port=(\\d+)")), QRegularExpression(QStringLiteral("-p(\\d+)")),
            QRegularExpression(QStringLiteral("PORT=(\\d+)"))};
        // The options are set before optimize, because changing them afterwards would discard the
        // compiled pattern.
        for (QRegularExpression& re : compiled) {
            re.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
            re.optimize();
        }
        return compiled;
    }();
    // The order of the expressions decides, not the position in the command: `PORT=4000 rails s -p
    // 3000` gives 3000, because the `-p` form is tried first. `-p $PORT` has no digits to capture
    // and matches none of them, which leaves the choice of port to assignPorts.
    for (const QRegularExpression& re : expressions) {
        const auto match = re.match(command);
        if (!re.isValid() || !match.hasMatch())
            continue;
        bool ok = false;
        // Digits too many for an int make the conversion fail, and the next expression is tried.
        const int port = match.captured(1).toInt(&ok);
        if (!ok)
            continue;
        SystemLog::log(QStringLiteral("Detected port ") + QString::number(port) +
                       QStringLiteral(" from command: ") + command);
        return port;
    }
    if (command.contains(QStringLiteral("$PORT")))
        SystemLog::log(QStringLiteral("Command uses $PORT environment variable: ") + command);
    else
        SystemLog::log(QStringLiteral("No port detected in command: ") + command);
    return std::nullopt;
}

Result<Resolved, Error> resolveProcesses(const QString& projectPath, const QString& projectTypeRawValue) {
    std::optional<ProcfileType> kind;
    // Procfile.dev wins over Procfile, and either wins over the project type, so a Node.js project
    // with a Procfile is run from that. If the chosen file cannot be read the call fails; it does
    // not fall back to the other one.
    if (QFileInfo::exists(projectPath + QStringLiteral("/Procfile.dev")))
        kind = ProcfileType::ProcfileDev;
    else if (QFileInfo::exists(projectPath + QStringLiteral("/Procfile")))
        kind = ProcfileType::Procfile;
    if (kind) {
        auto processes = loadProcfile(projectPath, *kind == ProcfileType::ProcfileDev);
        if (!processes)
            return Result<Resolved, Error>::failure(processes.error());
        return Resolved{processes.value(), kind};
    }
    const ProjectType type = projectTypeFromRaw(projectTypeRawValue).value_or(ProjectType::Generic);
    SystemLog::log(QStringLiteral("Site project type: ") + rawValue(type));
    if (type == ProjectType::NodeJs)
        return resolveNodeProject(projectPath);
    return Result<Resolved, Error>::failure(Error::make(
        Kind::ProcfileNotFound, QStringLiteral("No Procfile found for ") +
                                    projectKindName(projectTypeRawValue) + QStringLiteral(" project")));
}

// Only web processes without a port are handled. With httpPort 3000, `web: rails s` gets 3000, a
// second web process with no port in its command gets one from the allocator, and `worker` gets
// none. If the first command says `-p 4000`, both that process and httpPort become 4000.
Result<void, Error> assignPorts(QList<ProjectProcess>& processes, int& httpPort,
                                const PortAllocator& allocate) {
    QString firstWebName;
    bool hasWeb = false;
    for (const ProjectProcess& p : processes)
        if (p.isWebProcess && !hasWeb) {
            firstWebName = p.name;
            hasWeb = true;
        }
    for (ProjectProcess& process : processes) {
        // A port that is already set is kept and its command is not searched, so httpPort does not
        // change for it either.
        if (!process.isWebProcess || process.port)
            continue;
        const bool isFirst = process.name == firstWebName;
        if (const auto detected = detectPort(process.command)) {
            process.port = *detected;
            if (isFirst)
                httpPort = *detected;
        } else if (isFirst) {
            process.port = httpPort;
        } else {
            auto port = allocate();
            if (!port)
                return Result<void, Error>::failure(Error::make(Kind::PortAllocation, port.error()));
            process.port = port.value();
        }
    }
    return {};
}

QString scriptRunCommand(const QString& scriptName, std::optional<RuntimeType> runtimeType,
                         std::optional<PackageManager> packageManager) {
    QString prefix = QStringLiteral("npm run ");
    // An empty optional equals no value, so an unknown runtime or package manager ends with npm.
    // Yarn and pnpm count only for a Node.js runtime. The script `dev` becomes `yarn dev`, `pnpm
    // run dev` or `npm run dev`.
    if (runtimeType == RuntimeType::NodeJs && packageManager == PackageManager::Yarn)
        prefix = QStringLiteral("yarn ");
    else if (runtimeType == RuntimeType::NodeJs && packageManager == PackageManager::Pnpm)
        prefix = QStringLiteral("pnpm run ");
    return prefix + scriptName;
}

} // namespace velmora::resolution
