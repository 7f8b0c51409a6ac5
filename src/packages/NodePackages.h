#pragma once

#include "models/RuntimeEnums.h"
#include "packages/ToolCommand.h"
#include "platform/Result.h"

#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace velmora::packages {

// One dependency that package.json declares. A name in both sections gives two entries.
struct PackageInfo {
    QUuid id;
    QString name;
    QString version; // the requirement as written
    std::optional<QString> latestVersion;
    QString description;
    bool isDependency = false;
    bool isDevDependency = false;
    bool isOutdated = false;
};

struct OutdatedPackageInfo {
    QString name;
    QString currentVersion;
    QString latestVersion;
    bool operator==(const OutdatedPackageInfo&) const = default;
};
using OutdatedPackages = QHash<QString, OutdatedPackageInfo>;

// The "dependencies" then the "devDependencies" of the document (a section with a value that is
// not a string counts for nothing), sorted by name (code points; stable).
QList<PackageInfo> packagesOf(const QJsonDocument& document);
// Reads `<projectPath>/package.json`: a missing, unreadable or invalid file is an error.
Result<QList<PackageInfo>, QString> readProjectPackages(const QString& projectPath);

// The outdated report: one JSON object keyed by name with "current" and "latest" (npm, pnpm,
// Yarn 2+), or Yarn 1's lines of JSON, whose "table" line lists the packages.
OutdatedPackages parseOutdatedJson(const QString& text);
// The copy marked from the outdated map.
PackageInfo applyOutdated(const PackageInfo& package, const OutdatedPackages& outdated);

// True for a package name: an optional "@scope/" and then letters, digits, "-", "_", "." and "~",
// not beginning with "-" or ".".
bool isValidPackageName(const QString& name);

QStringList installArguments(PackageManager manager);
QStringList outdatedArguments(PackageManager manager);
// The manager's update words, "--" and the name: the name is never read as an option.
QStringList updateArguments(PackageManager manager, const QString& name);

// What a package command needs of the site, copied on the main thread.
struct NodeProject {
    QString projectPath;
    PackageManager manager = PackageManager::Npm;
    std::optional<QString> nodeBinPath;
};

Result<void, QString> runPackageInstall(const NodeProject& project, const Cancelled& cancelled = nullptr);
Result<OutdatedPackages, QString> runOutdatedCheck(const NodeProject& project, const Cancelled& cancelled = nullptr);
Result<void, QString> runPackageUpdate(const NodeProject& project, const QString& name,
                                       const Cancelled& cancelled = nullptr);

// The Packages tab's filters, in their order.
enum class PackageFilter { All, Dependencies, DevDependencies, Outdated };
const QList<PackageFilter>& allPackageFilters();
QString rawValue(PackageFilter filter);
std::optional<PackageFilter> packageFilterFromRaw(const QString& raw);
QString label(PackageFilter filter);
// The filter and the search (case-insensitive, in the name or the description).
bool passes(const PackageInfo& package, PackageFilter filter, const QString& search);

} // namespace velmora::packages
