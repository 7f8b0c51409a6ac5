/*
 * Turns the runtime enums into text and back through one table per enum. The tables list their
 * names in enum order, so a new case needs its name at the same position and a larger count. Raw
 * names are what gets stored, so after renaming one, values saved under the old name no longer
 * parse.
 */
#include "models/RuntimeEnums.h"

#include "platform/EnumNames.h"

namespace velmora {

namespace {
constexpr EnumNames<RuntimeType, 2> kRuntimeTypes({u"ruby", u"nodejs"});
constexpr EnumNames<VersionManager, 1> kVersionManagers({u"velmora"});
constexpr EnumNames<InstallationStatus, 5> kStatuses({u"pending", u"installing", u"installed", u"failed",
                                                      u"verifying"});
constexpr EnumNames<PackageManager, 3> kPackageManagers({u"npm", u"yarn", u"pnpm"});
// Differs from the raw names only in "Yarn"; being a separate table, it can change without
// affecting stored values.
constexpr EnumNames<PackageManager, 3> kPackageManagerDisplayNames({u"npm", u"Yarn", u"pnpm"});
constexpr EnumNames<InstallationPhase, 6> kPhases({u"downloading", u"extracting", u"configuring",
                                                   u"compiling", u"installing", u"verifying"});

} // namespace

QString rawValue(RuntimeType v) {
    return kRuntimeTypes.raw(v);
}
QString rawValue(VersionManager v) {
    return kVersionManagers.raw(v);
}
QString rawValue(InstallationStatus v) {
    return kStatuses.raw(v);
}
QString rawValue(PackageManager v) {
    return kPackageManagers.raw(v);
}
QString rawValue(InstallationPhase v) {
    return kPhases.raw(v);
}

std::optional<RuntimeType> runtimeTypeFromRaw(const QString& raw) {
    return kRuntimeTypes.parse(raw);
}
std::optional<VersionManager> versionManagerFromRaw(const QString& raw) {
    return kVersionManagers.parse(raw);
}
std::optional<InstallationStatus> installationStatusFromRaw(const QString& raw) {
    return kStatuses.parse(raw);
}
std::optional<PackageManager> packageManagerFromRaw(const QString& raw) {
    return kPackageManagers.parse(raw);
}
std::optional<InstallationPhase> installationPhaseFromRaw(const QString& raw) {
    return kPhases.parse(raw);
}

QList<InstallationStatus> allInstallationStatuses() {
    return kStatuses.list();
}
QList<InstallationPhase> allInstallationPhases() {
    return kPhases.list();
}
QList<PackageManager> allPackageManagers() {
    return kPackageManagers.list();
}

// For display only: "Yarn" does not parse back, because packageManagerFromRaw() is exact and knows
// "yarn".
QString displayName(PackageManager v) {
    return kPackageManagerDisplayNames.raw(v);
}

} // namespace velmora
