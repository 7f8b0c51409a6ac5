#pragma once

#include "serving/CaddyManagerError.h"
#include "serving/ServingPaths.h"
#include "serving/ServingSettings.h"

#include <functional>

namespace velmora {
class CommandExecutor;
}

namespace velmora::serving {

using Progress = std::function<void(const QString& message, double fraction)>;

// Downloads, checks and installs the managed Caddy executable. Blocking: runs on a worker.
// Nothing unchecked ever stands at the managed path: the archive must match its pinned SHA-256,
// and the executable is copied under a temporary name, run once with "version", and only then
// renamed into place.
class CaddyInstaller {
public:
    CaddyInstaller(const ServingPaths& paths, const ServingSettings& settings, CommandExecutor& executor);

    CaddyOutcome perform(const Progress& progress);

    // "arm64" or "x86_64" for the running machine; the second form for a given machine name.
    static QString detectArchitecture();
    static QString architectureFor(const QString& machine);

private:
    CaddyOutcome fromArchive(const QString& workDir, const QString& architecture, const Progress& progress);
    CaddyOutcome placeVerified(const QString& source);

    const ServingPaths& m_paths;
    const ServingSettings& m_settings;
    CommandExecutor& m_executor;
};

// Copies `source` to `destination` through a temporary name beside it, runs `verify` on the copy
// and renames it into place only when that passes; a copy that fails is removed.
Result<void, QString> installExecutable(const QString& source, const QString& destination,
                                        const std::function<Result<void, QString>(const QString&)>& verify);
// Whether the file's SHA-256 equals the pinned hexadecimal digest (an empty pin never matches).
Result<void, QString> checkSha256(const QString& file, const QString& pinned);

} // namespace velmora::serving
