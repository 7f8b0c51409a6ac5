#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

enum class RuntimeType { Ruby, NodeJs };
enum class VersionManager { Velmora };
enum class InstallationStatus { Pending, Installing, Installed, Failed, Verifying };
enum class PackageManager { Npm, Yarn, Pnpm };
enum class InstallationPhase { Downloading, Extracting, Configuring, Compiling, Installing, Verifying };

// Raw strings (as stored and encoded) and the reverse look-ups, which are exact and yield no value
// for a string that names no case.
QString rawValue(RuntimeType v);
QString rawValue(VersionManager v);
QString rawValue(InstallationStatus v);
QString rawValue(PackageManager v);
QString rawValue(InstallationPhase v);

std::optional<RuntimeType> runtimeTypeFromRaw(const QString& raw);
std::optional<VersionManager> versionManagerFromRaw(const QString& raw);
std::optional<InstallationStatus> installationStatusFromRaw(const QString& raw);
std::optional<PackageManager> packageManagerFromRaw(const QString& raw);
std::optional<InstallationPhase> installationPhaseFromRaw(const QString& raw);

QList<InstallationStatus> allInstallationStatuses();
QList<InstallationPhase> allInstallationPhases();
QList<PackageManager> allPackageManagers();

// "npm", "Yarn", "pnpm"
QString displayName(PackageManager v);

} // namespace velmora
