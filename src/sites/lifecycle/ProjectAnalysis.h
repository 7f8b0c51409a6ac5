#pragma once

#include "models/ProjectType.h"
#include "models/RuntimeEnums.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmora {
class RuntimeEnvironment;
}

namespace velmora::sites {

enum class ProjectFramework {
    Rails,
    Sinatra,
    NextJs,
    React,
    Vue,
    Express,
    Nuxt,
    Gatsby,
    Svelte,
    Django,
    Flask,
    FastApi
};

QString rawValue(ProjectFramework framework); // "rails", "nextjs", ...
std::optional<ProjectFramework> projectFrameworkFromRaw(const QString& raw);
QString displayName(ProjectFramework framework); // "Ruby on Rails", "Next.js", ...
QList<ProjectFramework> allProjectFrameworks();

// What a freshly cloned project holds, read from its marker files.
struct ProjectRuntimeInfo {
    bool hasRuby = false;
    bool hasNodeJS = false;
    bool hasPython = false;
    bool hasGo = false;
    std::optional<QString> rubyVersion;
    std::optional<QString> nodeVersion;
    std::optional<PackageManager> packageManager;
    std::optional<ProjectFramework> framework;
    std::optional<ProcfileType> procfileType;

    // "Ruby 3.3.0, (Ruby on Rails)", or "Unknown runtime".
    QString summary() const;
};

// Reading a project never fails: unreadable files count as absent.
ProjectRuntimeInfo analyzeProject(const QString& folder);
std::optional<ProjectFramework> detectFramework(const QString& folder);
std::optional<PackageManager> detectPackageManager(const QString& folder);
std::optional<ProcfileType> detectProcfileType(const QString& folder);

// The Ruby and Node.js environments to propose: an exact version match, else the first of its
// kind in the given order; none for a runtime the project does not use.
std::pair<RuntimeEnvironment*, RuntimeEnvironment*>
suggestEnvironments(const ProjectRuntimeInfo& info, const QList<RuntimeEnvironment*>& environments);

} // namespace velmora::sites
