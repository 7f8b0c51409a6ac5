/*
 * Deletes the folder of one installed runtime version, in steps the caller joins together.
 * versionFolder() builds the path from the text alone, and checkFolderRemoval() returns that path
 * only if no installation is under way for it and no other environment shares it.
 * removeVersionFolder() then deletes whatever path it is given without repeating those checks, so
 * they have to come first.
 */
#include "runtimes/InstallationRemoval.h"

#include "models/ModelContext.h"
#include "models/RuntimeEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::runtimes {

namespace {
FolderRemovalFailure failure(FolderRemovalError kind, const QString& message) {
    return {kind, message};
}
using PathResult = Result<QString, FolderRemovalFailure>;
using RemoveResult = Result<bool, FolderRemovalFailure>;

// Type and version alone determine the folder, so two environments that agree in both share one
// installation on disk.
bool sameInstallation(const RuntimeEnvironment& a, const RuntimeEnvironment& b) {
    return a.runtimeType() == b.runtimeType() && a.version() == b.version();
}
QString runtimeName(RuntimeType type) {
    return type == RuntimeType::Ruby ? QStringLiteral("Ruby") : QStringLiteral("Node.js");
}
} // namespace

Result<QString, FolderRemovalFailure> versionFolder(const QString& installRoot, RuntimeType type,
                                                    const QString& version) {
    // The version must be exactly one path component, because the result may be deleted
    // recursively: an empty text would name the folder holding all versions of the runtime, and
    // ".." the one above it. With the root "/opt/rt", Ruby "3.3.0" gives
    // "/opt/rt/versions/ruby/3.3.0".
    const bool plain = !version.isEmpty() && version != QLatin1String(".") &&
                       version != QLatin1String("..") && !version.contains(QLatin1Char('/')) &&
                       !version.contains(QLatin1Char('\\')) && !version.contains(QChar(0));
    // An empty root is refused too, since the path would then start at "/versions" in the file
    // system's root.
    if (!plain || installRoot.isEmpty())
        return PathResult::failure(
            failure(FolderRemovalError::BadVersion,
                    QStringLiteral("The version \"%1\" does not name a version folder.").arg(version)));
    const QString kind = type == RuntimeType::Ruby ? QStringLiteral("ruby") : QStringLiteral("node");
    return PathResult(QDir::cleanPath(installRoot) + QStringLiteral("/versions/") + kind + QLatin1Char('/') +
                      version);
}

Result<QString, FolderRemovalFailure>
checkFolderRemoval(const ModelContext& context, const RuntimeEnvironment& environment,
                   const QString& installRoot,
                   const std::function<bool(const QUuid&)>& isInstallationRunning) {
    auto folder = versionFolder(installRoot, environment.runtimeType(), environment.version());
    if (!folder)
        return folder;
    const QString runtime = runtimeName(environment.runtimeType()) + QLatin1Char(' ') + environment.version();
    for (RuntimeEnvironment* other : context.fetch<RuntimeEnvironment>()) {
        if (!sameInstallation(*other, environment))
            continue;
        // Tested before the id is compared, so it covers the environment itself as well as those
        // sharing its version. Pending counts as running, because that installation would still
        // write to the folder. The callback may be empty; the stored status then decides alone.
        if (other->isInstalling() || other->installationStatus() == InstallationStatus::Pending ||
            (isInstallationRunning && isInstallationRunning(other->id())))
            return PathResult::failure(
                failure(FolderRemovalError::InstallationRunning,
                        QStringLiteral("An installation of %1 is running. Try again when it has ended.")
                            .arg(runtime)));
        // Reached only for an entry that is not installing; the environment being removed does not
        // block itself.
        if (other->id() != environment.id())
            return PathResult::failure(
                failure(FolderRemovalError::FolderInUse,
                        QStringLiteral("The environment \"%1\" also uses %2, so its installation stays.")
                            .arg(other->name(), runtime)));
    }
    return folder;
}

Result<bool, FolderRemovalFailure> removeVersionFolder(const QString& folder) {
    const QFileInfo info(folder);
    // Links come first because exists() follows them and would report a dangling link as absent.
    // Only the link is removed; the folder it points to keeps its contents.
    if (info.isSymLink()) {
        if (!QFile::remove(folder))
            return RemoveResult::failure(failure(FolderRemovalError::RemoveFailed,
                                                 QStringLiteral("Could not remove the link ") + folder));
        return RemoveResult(true);
    }
    // Nothing to delete is a success with the value false, distinct from both true (something was
    // removed) and a failure.
    if (!info.exists())
        return false;
    // A plain file in the folder's place is removed as a file. When a recursive removal fails,
    // part of the contents may already be gone.
    if (!info.isDir() ? !QFile::remove(folder) : !QDir(folder).removeRecursively())
        return RemoveResult::failure(
            failure(FolderRemovalError::RemoveFailed, QStringLiteral("Could not remove ") + folder));
    return true;
}

} // namespace velmora::runtimes
