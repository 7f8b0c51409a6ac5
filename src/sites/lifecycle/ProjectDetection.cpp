/*
 * Decides whether a folder is a project worth proposing as a site and which installed Ruby and
 * Node.js should run it. The work is split in two: readProjectFacts does the disk access and
 * returns plain values, and the select functions then choose from those values and a list of
 * environments without touching the disk. Version ordering rests on compareNumerically, which
 * newestFirst uses to find the fallback when no wanted version is installed. The watched folders
 * come from parseDiscoveryPaths and the proposed domain from discoveredDomain. Nothing is stored
 * between calls.
 */
#include "sites/lifecycle/ProjectDetection.h"

#include "models/DomainAlias.h"
#include "models/ProjectVersionFiles.h"
#include "models/RuntimeEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace velmora::sites {

namespace {

bool anyExists(const QString& path, std::initializer_list<const char*> markers) {
    for (const char* marker : markers)
        if (QFileInfo::exists(path + QLatin1Char('/') + QLatin1String(marker)))
            return true;
    return false;
}

// Returns the first match in list order, so the caller's ordering decides between several
// candidates. Null means that none passed the test.
RuntimeEnvironment* firstWith(const QList<RuntimeEnvironment*>& list,
                              const std::function<bool(const QString&)>& test) {
    for (RuntimeEnvironment* env : list)
        if (test(env->version()))
            return env;
    return nullptr;
}

} // namespace

// The narrower kind must be tested first: a Rails application also has a Gemfile and would
// otherwise count as plain Ruby. A folder with both a Gemfile and a Procfile is Ruby, and one with
// only a package.json is None.
DiscoveredKind detectProjectKind(const QString& path) {
    if (anyExists(path, {"config/application.rb", "config/environment.rb",
                         "app/controllers/application_controller.rb"}))
        return DiscoveredKind::Rails;
    if (anyExists(path, {"Gemfile", ".ruby-version", "Rakefile", "config.ru"}))
        return DiscoveredKind::Ruby;
    if (anyExists(path, {"Procfile", "Procfile.dev"}))
        return DiscoveredKind::Procfile;
    return DiscoveredKind::None;
}

ProjectFacts readProjectFacts(const QString& path) {
    ProjectFacts facts;
    facts.path = path;
    // Expects a path without a trailing slash, since fileName() is empty for "/work/shop/" but
    // "shop" for "/work/shop".
    facts.folder = QFileInfo(path).fileName();
    facts.kind = detectProjectKind(path);
    if (facts.kind == DiscoveredKind::None)
        return facts; // nothing more is read for a folder that is no project
    facts.rubyVersionFile = project_versions::readRubyVersionFile(path);
    facts.gemfileRubyVersion = project_versions::readGemfileRubyVersion(path);
    facts.hasNodeMarker = anyExists(path, {"package.json", ".nvmrc", "yarn.lock", "package-lock.json"});
    facts.nvmrc = project_versions::readNodeVersionFile(path);
    return facts;
}

// Returns -1, 0 or 1. For "3.10.0" and "3.9.9" the first two characters agree, then the runs "10"
// and "9" differ in length, so the result is 1. Runs are never converted to integers, so a very
// long one cannot overflow.
int compareNumerically(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Digit runs compare by value: drop leading zeros, then the longer run is greater.
            QStringView ra = QStringView(a).mid(i, ei - i), rb = QStringView(b).mid(j, ej - j);
            // One digit is always kept, so "00" becomes "0" and equals "0" instead of turning into
            // an empty run.
            while (ra.size() > 1 && ra.front() == QLatin1Char('0'))
                ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == QLatin1Char('0'))
                rb = rb.mid(1);
            if (ra.size() != rb.size())
                return ra.size() < rb.size() ? -1 : 1;
            // Both runs have the same length here, so comparing them as text gives the same order
            // as comparing their values.
            if (const int c = ra.compare(rb); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one text is used up here. The one with characters left is greater, so "3.3" sorts
    // before "3.3.0".
    return (a.size() - i) == (b.size() - j) ? 0 : ((a.size() - i) < (b.size() - j) ? -1 : 1);
}

// The list is taken by value, so the caller's own order stays as it was. The select functions
// depend on that, as they search the original list for matches.
QList<RuntimeEnvironment*> newestFirst(QList<RuntimeEnvironment*> environments) {
    std::stable_sort(environments.begin(), environments.end(),
                     [](RuntimeEnvironment* a, RuntimeEnvironment* b) {
                         return compareNumerically(a->version(), b->version()) > 0;
                     });
    return environments;
}

RuntimeChoice selectRubyRuntime(const ProjectFacts& facts, const QList<RuntimeEnvironment*>& rubies) {
    if (const auto& v = facts.rubyVersionFile) {
        if (auto* env = firstWith(rubies, [&](const QString& version) { return version == *v; }))
            return {env, QStringLiteral("🎯 Found exact Ruby version match: ") + *v};
        const QStringList pieces = v->split(QLatin1Char('.'));
        // A version without a dot, such as "3", has no minor part to build a prefix from and goes
        // straight on to the Gemfile's version. For "3.3.1" the prefix is "3.3", which accepts an
        // installed 3.3.5.
        if (pieces.size() >= 2) {
            const QString prefix = pieces[0] + QLatin1Char('.') + pieces[1];
            if (auto* env =
                    firstWith(rubies, [&](const QString& version) { return version.startsWith(prefix); }))
                return {env, QStringLiteral("🔄 Found compatible Ruby version: ") + env->version() +
                                 QStringLiteral(" for required ") + *v};
        }
    }
    if (const auto& g = facts.gemfileRubyVersion)
        if (auto* env = firstWith(rubies, [&](const QString& version) { return version == *g; }))
            return {env, QStringLiteral("📦 Found Gemfile Ruby version match: ") + *g};
    // Also reached when a wanted version is not installed, so a Ruby is chosen whenever there is
    // one. An empty list gives a null environment and no log line.
    const auto sorted = newestFirst(rubies);
    if (sorted.isEmpty())
        return {};
    return {sorted.first(),
            QStringLiteral("⬆️ Using latest available Ruby version: ") + sorted.first()->version()};
}

// Only an exact .nvmrc match counts, with no prefix step as for Ruby: "20" does not match an
// installed "20.11.0" and falls through to the newest.
RuntimeChoice selectNodeRuntime(const ProjectFacts& facts, const QList<RuntimeEnvironment*>& nodes) {
    if (!facts.hasNodeMarker)
        return {};
    if (const auto& v = facts.nvmrc)
        if (auto* env = firstWith(nodes, [&](const QString& version) { return version == *v; }))
            return {env, QStringLiteral("📦 Found .nvmrc Node.js version match: ") + *v};
    const auto sorted = newestFirst(nodes);
    if (sorted.isEmpty())
        return {};
    return {sorted.first(),
            QStringLiteral("⬆️ Using latest available Node.js version: ") + sorted.first()->version()};
}

QStringList parseDiscoveryPaths(const QString& setting, const QString& home) {
    QStringList folders;
    for (const QString& piece : setting.split(QLatin1Char(','))) {
        QString path = piece.trimmed();
        if (path.isEmpty())
            continue;
        // Only the user's own home is expanded. With the home "/home/me", "~/code" becomes
        // "/home/me/code" because mid(1) keeps the slash, while "~other/code" stays unchanged.
        if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
            path = home + path.mid(1);
        folders << path;
    }
    return folders;
}

Result<QString, QString> discoveredDomain(const QString& folder) {
    return domainFromName(folder);
}

} // namespace velmora::sites
