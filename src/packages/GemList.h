#pragma once

#include "platform/Result.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora::packages {

// What is known about one gem beyond the project's files: a summary and three links.
struct GemLinks {
    std::optional<QString> changelogURL;
    std::optional<QString> homepageURL;
    std::optional<QString> sourceCodeURL;
    std::optional<QString> summary;
    bool operator==(const GemLinks&) const = default;
};

// One gem that Gemfile.lock resolves. Later changes replace a record by a changed copy.
struct GemInfo {
    QUuid id;
    QString name;
    std::optional<QString> versionConstraint; // the Gemfile's second quoted argument
    std::optional<QString> installedVersion;  // as Gemfile.lock resolves it
    int lineNumber = 0;                       // of the Gemfile declaration; 0 for a transitive gem
    std::optional<QString> latestVersion;
    bool isOutdated = false;
    GemLinks links;
    bool isTransitiveDependency = true;
    std::optional<QString> requestedVersion;
};

// One entry of Bundler's outdated report.
struct OutdatedGemInfo {
    QString name;
    QString newestVersion;
    std::optional<QString> installedVersion;
    std::optional<QString> requestedVersion;
    bool isTransitiveDependency = true;
    bool operator==(const OutdatedGemInfo&) const = default;
};
using OutdatedGems = QHash<QString, OutdatedGemInfo>;

// The gems that Gemfile declares: names, requirements and line numbers (the last declaration of a
// name wins).
struct GemfileDeclarations {
    QSet<QString> declared;
    QHash<QString, std::optional<QString>> requirements;
    QHash<QString, int> lineNumbers;
};

// Name to version of every spec line ("    name (version)") in every "specs:" block.
QMap<QString, QString> parseGemfileLock(const QString& text);
GemfileDeclarations parseGemfile(const QString& text);
// One record per locked gem, sorted by name (code points, case-sensitive).
QList<GemInfo> buildGemList(const QMap<QString, QString>& locked, const GemfileDeclarations& declarations);

// Why a lock file's text cannot be read whole, and where: a merge conflict, a spec line that is
// no gem, or an end before Bundler's last sections (a cut file). Nothing for a whole file.
std::optional<QString> gemfileLockProblem(const QString& text);

// Reads `<projectPath>/Gemfile.lock` and `<projectPath>/Gemfile`. A missing or unreadable lock
// file gives the empty list; a Gemfile that exists but cannot be read as UTF-8 is an error. A lock
// file that is there but could not be read whole puts the reason in `lockProblem`.
Result<QList<GemInfo>, QString> readProjectGems(const QString& projectPath, QString* lockProblem = nullptr);

// The copy marked from the outdated table; a gem without an entry keeps the reader's transitive
// flag.
GemInfo applyOutdatedInfo(const GemInfo& gem, const OutdatedGems& outdated);

// The four filters of the Gems tab, in their order.
enum class GemFilter { All, Direct, Transitive, Outdated };
const QList<GemFilter>& allGemFilters();
QString rawValue(GemFilter filter);
std::optional<GemFilter> gemFilterFromRaw(const QString& raw);
QString label(GemFilter filter);
bool passes(const GemInfo& gem, GemFilter filter);

} // namespace velmora::packages
