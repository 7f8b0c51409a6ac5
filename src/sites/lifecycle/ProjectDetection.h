#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {
class RuntimeEnvironment;
}

namespace velmora::sites {

// What a folder is for discovery, by its marker files; the first kind that matches wins.
enum class DiscoveredKind { None, Rails, Ruby, Procfile };

// The facts discovery reads from one sub-folder of a watched folder, away from the main thread.
struct ProjectFacts {
    QString path;
    QString folder; // the last path component
    DiscoveredKind kind = DiscoveredKind::None;
    std::optional<QString> rubyVersionFile; // .ruby-version, trimmed
    std::optional<QString> gemfileRubyVersion;
    bool hasNodeMarker = false;
    std::optional<QString> nvmrc; // .nvmrc, trimmed
};

ProjectFacts readProjectFacts(const QString& path);
DiscoveredKind detectProjectKind(const QString& path);

// A choice of environment with the line it is logged with (empty: nothing is logged).
struct RuntimeChoice {
    RuntimeEnvironment* environment = nullptr;
    QString logLine;
};

// Ruby environments in name order: exact .ruby-version, then the same major.minor prefix, then the
// Gemfile's version, then the newest.
RuntimeChoice selectRubyRuntime(const ProjectFacts& facts, const QList<RuntimeEnvironment*>& rubies);
// Node.js environments in name order: exact .nvmrc, else the newest; none without a Node.js marker.
RuntimeChoice selectNodeRuntime(const ProjectFacts& facts, const QList<RuntimeEnvironment*>& nodes);
// Compares digit runs by their numeric value and other characters one by one (no locale).
int compareNumerically(const QString& a, const QString& b);
// Newest first by numeric comparison of digit runs (3.10.0 before 3.9.9); stable.
QList<RuntimeEnvironment*> newestFirst(QList<RuntimeEnvironment*> environments);

// The watched folders of the setting: comma-separated, trimmed, empty pieces dropped, "~"
// expanded with the given home folder.
QStringList parseDiscoveryPaths(const QString& setting, const QString& home);
// "My App" -> "my-app.test", "my_app" -> "my-app.test"; fails when the folder's name has no
// letters or digits.
Result<QString, QString> discoveredDomain(const QString& folder);

} // namespace velmora::sites
