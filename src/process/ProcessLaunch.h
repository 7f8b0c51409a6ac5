#pragma once

#include "models/ProjectType.h"
#include "models/RuntimeEnums.h"
#include "models/RuntimeEnvironment.h"
#include "process/EnvFileLoader.h"

#include <QMap>
#include <QString>

#include <optional>

namespace velmora {

class RuntimeEnvironment;

// The values of a runtime environment that a launch needs, read once on the thread that owns the
// record so that the launch itself works on plain values.

namespace launch {

// The path without its last component ("/a/b" gives "/a", "/a" gives "/", "" stays "").
QString parentFolder(const QString& path);

// The whole environment of a site process: the application's own, the project's dotenv
// variables over it, the runtime's variables, PATH with the shims taken out and the runtime's
// bin folder first, the terminal variables and, for a web process with a port, PORT.
QMap<QString, QString> processEnvironment(QMap<QString, QString> base, const dotenv::Variables& dotenv,
                                          const RuntimeSnapshot& runtime, const ProjectProcess& process);

// The command as bash runs it: a Rails server gets its port option, and a leading npm, yarn,
// node, ruby, rails, bundle, rake or gem is pointed at the runtime's own executable.
QString resolvedCommand(const ProjectProcess& process, const RuntimeSnapshot& runtime);

} // namespace launch
} // namespace velmora
