#include "models/RuntimeEnums.h"

namespace velmora {

namespace {
template <typename E, typename List> std::optional<E> fromRaw(const QString& raw, const List& all) {
    for (E v : all)
        if (rawValue(v) == raw)
            return v;
    return std::nullopt;
}
} // namespace

QString rawValue(RuntimeType v) {
    return v == RuntimeType::Ruby ? QStringLiteral("ruby") : QStringLiteral("nodejs");
}
QString rawValue(VersionManager) {
    return QStringLiteral("velmora");
}

QString rawValue(InstallationStatus v) {
    switch (v) {
    case InstallationStatus::Pending:
        return QStringLiteral("pending");
    case InstallationStatus::Installing:
        return QStringLiteral("installing");
    case InstallationStatus::Installed:
        return QStringLiteral("installed");
    case InstallationStatus::Failed:
        return QStringLiteral("failed");
    case InstallationStatus::Verifying:
        break;
    }
    return QStringLiteral("verifying");
}

QString rawValue(PackageManager v) {
    switch (v) {
    case PackageManager::Npm:
        return QStringLiteral("npm");
    case PackageManager::Yarn:
        return QStringLiteral("yarn");
    case PackageManager::Pnpm:
        break;
    }
    return QStringLiteral("pnpm");
}

QString rawValue(InstallationPhase v) {
    switch (v) {
    case InstallationPhase::Downloading:
        return QStringLiteral("downloading");
    case InstallationPhase::Extracting:
        return QStringLiteral("extracting");
    case InstallationPhase::Configuring:
        return QStringLiteral("configuring");
    case InstallationPhase::Compiling:
        return QStringLiteral("compiling");
    case InstallationPhase::Installing:
        return QStringLiteral("installing");
    case InstallationPhase::Verifying:
        break;
    }
    return QStringLiteral("verifying");
}

QList<InstallationStatus> allInstallationStatuses() {
    return {InstallationStatus::Pending, InstallationStatus::Installing, InstallationStatus::Installed,
            InstallationStatus::Failed, InstallationStatus::Verifying};
}

QList<InstallationPhase> allInstallationPhases() {
    return {InstallationPhase::Downloading, InstallationPhase::Extracting, InstallationPhase::Configuring,
            InstallationPhase::Compiling,   InstallationPhase::Installing, InstallationPhase::Verifying};
}

QList<PackageManager> allPackageManagers() {
    return {PackageManager::Npm, PackageManager::Yarn, PackageManager::Pnpm};
}

std::optional<RuntimeType> runtimeTypeFromRaw(const QString& raw) {
    return fromRaw<RuntimeType>(raw, QList<RuntimeType>{RuntimeType::Ruby, RuntimeType::NodeJs});
}
std::optional<VersionManager> versionManagerFromRaw(const QString& raw) {
    return fromRaw<VersionManager>(raw, QList<VersionManager>{VersionManager::Velmora});
}
std::optional<InstallationStatus> installationStatusFromRaw(const QString& raw) {
    return fromRaw<InstallationStatus>(raw, allInstallationStatuses());
}
std::optional<PackageManager> packageManagerFromRaw(const QString& raw) {
    return fromRaw<PackageManager>(raw, allPackageManagers());
}
std::optional<InstallationPhase> installationPhaseFromRaw(const QString& raw) {
    return fromRaw<InstallationPhase>(raw, allInstallationPhases());
}

QString displayName(PackageManager v) {
    switch (v) {
    case PackageManager::Npm:
        return QStringLiteral("npm");
    case PackageManager::Yarn:
        return QStringLiteral("Yarn");
    case PackageManager::Pnpm:
        break;
    }
    return QStringLiteral("pnpm");
}

} // namespace velmora
