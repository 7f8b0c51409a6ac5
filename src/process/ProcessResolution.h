#pragma once

#include "models/ProjectType.h"
#include "models/RuntimeEnums.h"
#include "platform/Result.h"
#include "process/ProcessManagerError.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

// Turning a project folder into the processes of a site, and giving its web processes ports.
namespace resolution {

// The processes of a Procfile text, in line order; lines without ":" are skipped.
QList<ProjectProcess> parseProcfile(const QString& text);

// Procfile.dev (isDev) or Procfile of the folder.
Result<QList<ProjectProcess>, ProcessManagerError> loadProcfile(const QString& projectPath, bool isDev);

// The "scripts" object of the folder's package.json.
Result<PackageScripts, ProcessManagerError> loadPackageJsonScripts(const QString& projectPath);

// The port a command names (-p 3000, --port=3000, PORT=3000 ...), if any.
std::optional<int> detectPort(const QString& command);

struct Resolved {
    QList<ProjectProcess> processes;
    std::optional<ProcfileType> procfileType; // set when a Procfile was read
};

// Procfile.dev, else Procfile; without either, a Node.js project asks for a package.json script
// to be chosen and any other project is refused.
Result<Resolved, ProcessManagerError> resolveProcesses(const QString& projectPath,
                                                       const QString& projectTypeRawValue);

// Gives every web process without a port one: the port its command names, else the site's
// HTTP port for the first web process, else a fresh one from `allocate`. `httpPort` follows a
// port named by the first web process. Ports handed out before a failure stay handed out.
using PortAllocator = std::function<Result<int, QString>()>;
Result<void, ProcessManagerError> assignPorts(QList<ProjectProcess>& processes, int& httpPort,
                                              const PortAllocator& allocate);

// The command line that runs a package.json script with the environment's package manager.
// `packageManager` is the Node.js part of a Node.js environment's configuration, if any.
QString scriptRunCommand(const QString& scriptName, std::optional<RuntimeType> runtimeType,
                         std::optional<PackageManager> packageManager);

// "Rails", "Node.js", "Rails + Node.js" or "Generic" (also for a raw value that names no type).
QString projectKindName(const QString& projectTypeRawValue);

// Spaces and tabs (and the other non-line-breaking blanks) off both ends.
QString trimBlanks(const QString& text);
// Splits at every line-break character (LF, CR, VT, FF, NEL, LS, PS); CR LF gives an empty piece.
QStringList splitLines(const QString& text);

} // namespace resolution
} // namespace velmora
