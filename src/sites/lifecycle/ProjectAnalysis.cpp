/*
 * Looks for well-known marker files in a project folder and turns them into a description of its
 * runtimes, framework, package manager and Procfile. analyzeProject gathers the whole description,
 * and the detect functions can also be called alone since they need nothing but the folder. The
 * result then feeds summary for display and suggestEnvironments, which matches it against the
 * environments it is given. One constant table ties each framework to its stored and displayed
 * names. No mutable state is kept, so every call looks at the disk afresh.
 */
#include "sites/lifecycle/ProjectAnalysis.h"

#include "models/ProjectVersionFiles.h"
#include "models/RuntimeEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora::sites {

namespace {

struct FrameworkName {
    ProjectFramework framework;
    const char* raw;
    const char* display;
};

// The row order is also the order allProjectFrameworks returns. A new enum value needs a row here,
// or it takes the names of the first row and cannot be found by its raw text.
constexpr FrameworkName kFrameworks[] = {
    {ProjectFramework::Rails, "rails", "Ruby on Rails"},
    {ProjectFramework::Sinatra, "sinatra", "Sinatra"},
    {ProjectFramework::NextJs, "nextjs", "Next.js"},
    {ProjectFramework::React, "react", "React"},
    {ProjectFramework::Vue, "vue", "Vue.js"},
    {ProjectFramework::Express, "express", "Express.js"},
    {ProjectFramework::Nuxt, "nuxt", "Nuxt.js"},
    {ProjectFramework::Gatsby, "gatsby", "Gatsby"},
    {ProjectFramework::Svelte, "svelte", "Svelte"},
    {ProjectFramework::Django, "django", "Django"},
    {ProjectFramework::Flask, "flask", "Flask"},
    {ProjectFramework::FastApi, "fastapi", "FastAPI"},
};

const FrameworkName& entry(ProjectFramework framework) {
    for (const auto& e : kFrameworks)
        if (e.framework == framework)
            return e;
    // Reached only for a value without a row. The first row stands in so that the returned
    // reference is always valid.
    return kFrameworks[0];
}

bool exists(const QString& folder, const char* marker) {
    return QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(marker));
}

// The order of the list decides, not the order in the JSON: with next listed before react, a
// project that depends on both is reported as NextJs. Only the key is looked at, so the version
// range beside it does not matter.
std::optional<ProjectFramework>
firstDependency(const QJsonObject& dependencies,
                std::initializer_list<std::pair<const char*, ProjectFramework>> order) {
    for (const auto& [name, framework] : order)
        if (dependencies.contains(QLatin1String(name)))
            return framework;
    return std::nullopt;
}

std::optional<ProjectFramework> javaScriptFramework(const QString& folder) {
    QFile file(folder + QStringLiteral("/package.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Malformed JSON, or a top level that is not an object, gives an empty object here. Both
    // lookups below then find nothing and the result is "no framework" instead of an error.
    const QJsonObject package = QJsonDocument::fromJson(file.readAll()).object();
    using F = ProjectFramework;
    const QJsonValue deps = package.value(QStringLiteral("dependencies"));
    if (deps.isObject())
        if (auto f = firstDependency(deps.toObject(), {{"next", F::NextJs},
                                                       {"react", F::React},
                                                       {"vue", F::Vue},
                                                       {"express", F::Express},
                                                       {"nuxt", F::Nuxt},
                                                       {"gatsby", F::Gatsby},
                                                       {"svelte", F::Svelte}}))
            return f;
    // Reached only when the regular dependencies named no known framework, so a match there
    // outranks one found here.
    const QJsonValue dev = package.value(QStringLiteral("devDependencies"));
    if (dev.isObject())
        return firstDependency(dev.toObject(), {{"next", F::NextJs},
                                                {"react", F::React},
                                                {"vue", F::Vue},
                                                {"gatsby", F::Gatsby},
                                                {"svelte", F::Svelte}});
    return std::nullopt;
}

// Returns a pointer out of the given list, or null when the runtime is unused or has no
// environment of its type. With 3.2.2 and 3.3.0 listed, a wanted 3.3.0 gives the second, while a
// wanted 3.1.0 or no version at all gives the first.
RuntimeEnvironment* choose(bool used, RuntimeType type, const std::optional<QString>& version,
                           const QList<RuntimeEnvironment*>& environments) {
    if (!used)
        return nullptr;
    RuntimeEnvironment* first = nullptr;
    for (RuntimeEnvironment* env : environments) {
        if (env->runtimeType() != type)
            continue;
        if (version && env->version() == *version)
            return env;
        // Remembered as the fallback, but the loop goes on because an exact match may still
        // follow.
        if (!first)
            first = env;
    }
    return first;
}

} // namespace

QString rawValue(ProjectFramework framework) {
    return QLatin1String(entry(framework).raw);
}
QString displayName(ProjectFramework framework) {
    return QLatin1String(entry(framework).display);
}

// The comparison is exact and case-sensitive: "nextjs" is found, "NextJS" is not.
std::optional<ProjectFramework> projectFrameworkFromRaw(const QString& raw) {
    for (const auto& e : kFrameworks)
        if (raw == QLatin1String(e.raw))
            return e.framework;
    return std::nullopt;
}

QList<ProjectFramework> allProjectFrameworks() {
    QList<ProjectFramework> all;
    for (const auto& e : kFrameworks)
        all << e.framework;
    return all;
}

// The parts keep a fixed order with the framework last. A project with package.json,
// requirements.txt and Express but no version file reads "Node.js Unknown, Python, (Express.js)".
// The fallback text appears only when no runtime flag and no framework is set.
QString ProjectRuntimeInfo::summary() const {
    const QString unknown = QStringLiteral("Unknown");
    QStringList parts;
    if (hasRuby)
        parts << QStringLiteral("Ruby ") + rubyVersion.value_or(unknown);
    if (hasNodeJS)
        parts << QStringLiteral("Node.js ") + nodeVersion.value_or(unknown);
    if (hasPython)
        parts << QStringLiteral("Python");
    if (hasGo)
        parts << QStringLiteral("Go");
    if (framework)
        parts << QLatin1Char('(') + displayName(*framework) + QLatin1Char(')');
    return parts.isEmpty() ? QStringLiteral("Unknown runtime") : parts.join(QStringLiteral(", "));
}

// The versions are read whether or not the runtime's marker exists, so rubyVersion can be set
// while hasRuby is false. Users of the result must test the flag first, as summary and
// suggestEnvironments do.
ProjectRuntimeInfo analyzeProject(const QString& folder) {
    ProjectRuntimeInfo info;
    info.hasRuby = exists(folder, "Gemfile");
    info.rubyVersion = project_versions::readRubyVersionFile(folder);
    info.hasNodeJS = exists(folder, "package.json");
    info.nodeVersion = project_versions::readNodeVersionFile(folder);
    info.hasPython =
        exists(folder, "requirements.txt") || exists(folder, "pyproject.toml") || exists(folder, "Pipfile");
    info.hasGo = exists(folder, "go.mod");
    info.framework = detectFramework(folder);
    info.packageManager = detectPackageManager(folder);
    info.procfileType = detectProcfileType(folder);
    return info;
}

// The first match wins, so the order matters. Rails is tested first because a Rails application
// normally has a config.ru as well, and would otherwise end up as Sinatra.
std::optional<ProjectFramework> detectFramework(const QString& folder) {
    if (exists(folder, "config/application.rb"))
        return ProjectFramework::Rails;
    // A package.json without a known framework does not end the search: a Django project that
    // keeps one for its assets still reaches the manage.py test.
    if (exists(folder, "package.json"))
        if (auto f = javaScriptFramework(folder))
            return f;
    if (exists(folder, "manage.py"))
        return ProjectFramework::Django;
    if (exists(folder, "config.ru"))
        return ProjectFramework::Sinatra;
    return std::nullopt;
}

// When several lock files lie side by side, the first test that succeeds decides: yarn.lock with
// package-lock.json gives Yarn.
std::optional<PackageManager> detectPackageManager(const QString& folder) {
    if (exists(folder, "yarn.lock"))
        return PackageManager::Yarn;
    if (exists(folder, "pnpm-lock.yaml"))
        return PackageManager::Pnpm;
    if (exists(folder, "package-lock.json"))
        return PackageManager::Npm;
    return std::nullopt;
}

std::optional<ProcfileType> detectProcfileType(const QString& folder) {
    if (exists(folder, "Procfile.dev"))
        return ProcfileType::ProcfileDev;
    if (exists(folder, "Procfile"))
        return ProcfileType::Procfile;
    return std::nullopt;
}

// The Ruby environment comes first in the pair and the Node.js one second. Either can be null
// independently of the other.
std::pair<RuntimeEnvironment*, RuntimeEnvironment*>
suggestEnvironments(const ProjectRuntimeInfo& info, const QList<RuntimeEnvironment*>& environments) {
    return {choose(info.hasRuby, RuntimeType::Ruby, info.rubyVersion, environments),
            choose(info.hasNodeJS, RuntimeType::NodeJs, info.nodeVersion, environments)};
}

} // namespace velmora::sites
