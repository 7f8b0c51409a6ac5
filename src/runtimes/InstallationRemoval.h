#pragma once

#include "models/RuntimeEnums.h"
#include "platform/Result.h"

#include <QString>
#include <QUuid>

#include <functional>

namespace velmora {
class ModelContext;
class RuntimeEnvironment;
} // namespace velmora

// The removal of a runtime version's installation folder, after the person chose to remove it
// with its environment.
namespace velmora::runtimes {

enum class FolderRemovalError { BadVersion, InstallationRunning, FolderInUse, RemoveFailed };
struct FolderRemovalFailure {
    FolderRemovalError kind;
    QString message;
};

// `installRoot`/versions/ruby|node/`version`. The version must be one plain path component (not
// empty, not "." or "..", no slash or backslash, no NUL), so the folder is always that version's own.
Result<QString, FolderRemovalFailure> versionFolder(const QString& installRoot, RuntimeType type,
                                                    const QString& version);

// Whether the version folder of `environment` may go now: refused while an installation of the same
// runtime and version runs (`isInstallationRunning` asks the installation service by environment
// id) or while another stored environment uses the same runtime and version.
Result<QString, FolderRemovalFailure>
checkFolderRemoval(const ModelContext& context, const RuntimeEnvironment& environment,
                   const QString& installRoot,
                   const std::function<bool(const QUuid&)>& isInstallationRunning);

// Removes the folder: a link is removed itself (its target stays), a real folder with everything in
// it. Nothing at the path is fine and removes nothing. Returns whether something was removed.
Result<bool, FolderRemovalFailure> removeVersionFolder(const QString& folder);

} // namespace velmora::runtimes
