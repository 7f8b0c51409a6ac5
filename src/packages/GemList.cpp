/*
 * Joins a project's Gemfile.lock and Gemfile into one sorted gem list: the lock decides which gems
 * appear, and the Gemfile tells which are direct and gives their constraints and line numbers.
 * Trouble with the lock is handed back as a message beside the list, while a Gemfile that exists
 * but cannot be read fails the whole call; a missing file counts as empty. The result of an
 * outdated check is laid over single gems afterwards, and the filters test the flags set by these
 * two steps.
 */
#include "packages/GemList.h"

#include "packages/TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace velmora::packages {

namespace {

// Exactly four spaces mark a locked gem: "    rails (7.1.0)" counts, while "      rack (>= 2.2)"
// with six is a dependency of the gem above it. This needs the line untrimmed.
bool isSpecLine(const QString& line) {
    return line.size() > 4 && line.startsWith(QLatin1String("    ")) && line[4] != QLatin1Char(' ');
}

// "rake (13.0.6)" is stored as rake with "13.0.6"; a name that comes again replaces the earlier
// version.
void readSpecLine(const QString& trimmed, QMap<QString, QString>& locked) {
    static const QRegularExpression spec(QStringLiteral("^([a-zA-Z0-9_-]+)\\s+\\(([^)]+)\\)"));
    const QRegularExpressionMatch match = spec.match(trimmed);
    if (match.hasMatch() && match.capturedStart(1) >= 0 && match.capturedStart(2) >= 0)
        locked.insert(match.captured(1), match.captured(2));
}

// `error` may be null; it is set only when the result is empty.
std::optional<QString> readFileText(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("The file \"%1\" couldn't be opened: %2")
                         .arg(QFileInfo(path).fileName(), file.errorString());
        return std::nullopt;
    }
    auto text = decodeUtf8Exact(file.readAll());
    if (!text && error)
        *error = QStringLiteral("The file \"%1\" couldn't be opened because the text encoding of its contents "
                                "can't be determined.")
                     .arg(QFileInfo(path).fileName());
    return text;
}

// Compares UTF-16 units without regard to locale, so all capitals A to Z sort before the small
// letters: "RedCloth" comes before "actionpack".
bool byCodePoints(const GemInfo& a, const GemInfo& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
}

} // namespace

QMap<QString, QString> parseGemfileLock(const QString& text) {
    QMap<QString, QString> locked;
    bool inSpecs = false;
    for (const QString& line : splitLines(text)) {
        const QString trimmed = trimHorizontal(line);
        if (trimmed == QLatin1String("GEM"))
            continue;
        // Sections are not told apart, so gems under the specs of a GIT or PATH section are taken
        // in as well as those under GEM.
        if (trimmed == QLatin1String("specs:"))
            inSpecs = true;
        else if (!inSpecs)
            continue;
        else if (line.startsWith(QLatin1String("  ")) || trimmed.isEmpty()) {
            // Blank and indented lines keep the section open; an unindented heading such as
            // PLATFORMS closes it until the next "specs:".
            if (isSpecLine(line))
                readSpecLine(trimmed, locked);
        } else
            inSpecs = false;
    }
    return locked;
}

GemfileDeclarations parseGemfile(const QString& text) {
    // "gem 'rails', '~> 7.1'" gives the name and "~> 7.1"; "gem 'pg'" gives a name without a
    // requirement.
    static const QRegularExpression declaration(
        QStringLiteral("gem\\s+['\"]([^'\"]+)['\"](?:\\s*,\\s*['\"]([^'\"]+)['\"])?"));
    GemfileDeclarations result;
    const QStringList lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = trimHorizontal(lines[i]);
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = declaration.match(trimmed);
        if (!match.hasMatch() || match.capturedStart(1) < 0)
            continue;
        const QString name = match.captured(1);
        // For a gem declared twice, the later declaration's requirement and line number replace
        // the earlier ones.
        result.declared.insert(name);
        result.requirements.insert(name, match.capturedStart(2) >= 0 ? std::optional(match.captured(2))
                                                                     : std::nullopt);
        result.lineNumbers.insert(name, int(i + 1));
    }
    return result;
}

// A gem that is declared but not locked does not appear in the list.
QList<GemInfo> buildGemList(const QMap<QString, QString>& locked, const GemfileDeclarations& declarations) {
    QList<GemInfo> gems;
    gems.reserve(locked.size());
    for (auto it = locked.begin(); it != locked.end(); ++it) {
        GemInfo gem;
        // Ids are new on every call, so they cannot be used to match gems between two reads.
        gem.id = QUuid::createUuid();
        gem.name = it.key();
        gem.versionConstraint = declarations.requirements.value(it.key());
        gem.installedVersion = it.value();
        const bool direct = declarations.declared.contains(it.key());
        // Zero means the Gemfile has no line for this gem; real line numbers start at 1.
        gem.lineNumber = direct ? declarations.lineNumbers.value(it.key()) : 0;
        gem.isTransitiveDependency = !direct;
        gems.append(gem);
    }
    std::sort(gems.begin(), gems.end(), byCodePoints);
    return gems;
}

// Gives the first problem found, or nothing when the lock looks complete. It only reports:
// parseGemfileLock works on its own and does not depend on this check.
std::optional<QString> gemfileLockProblem(const QString& text) {
    static const QRegularExpression spec(QStringLiteral("^([a-zA-Z0-9_.-]+)\\s+\\(([^)]+)\\)$"));
    const QString prefix = QStringLiteral("Gemfile.lock could not be read whole: ");
    // Splits at LF alone and takes off a CR by hand, so a CR LF counts as one line in the reported
    // numbers.
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool inSpecs = false;
    bool dependencies = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].endsWith(QLatin1Char('\r')) ? lines[i].chopped(1) : lines[i];
        const QString where = QStringLiteral(" at line %1").arg(i + 1);
        for (const char* marker : {"<<<<<<<", "=======", ">>>>>>>"})
            if (line.startsWith(QLatin1String(marker)))
                return prefix + QStringLiteral("it holds a merge conflict") + where + QLatin1Char('.');
        if (trimHorizontal(line) == QLatin1String("specs:"))
            inSpecs = true;
        else if (!line.startsWith(QLatin1Char(' ')))
            inSpecs = false;
        if (line == QLatin1String("DEPENDENCIES"))
            dependencies = true;
        if (inSpecs && isSpecLine(line) && !spec.match(trimHorizontal(line)).hasMatch())
            return prefix + QStringLiteral("\"%1\"%2 is no gem and version.").arg(trimHorizontal(line), where);
    }
    if (!dependencies && !trimHorizontal(text).isEmpty())
        return prefix + QStringLiteral("it ends at line %1 before its DEPENDENCIES section.")
                            .arg(lines.size() - (text.endsWith(QLatin1Char('\n')) ? 1 : 0));
    return std::nullopt;
}

Result<QList<GemInfo>, QString> readProjectGems(const QString& projectPath, QString* lockProblem) {
    const QDir project(projectPath);
    QMap<QString, QString> locked;
    const QString lockPath = project.filePath(QStringLiteral("Gemfile.lock"));
    if (QFileInfo::exists(lockPath)) {
        QString error;
        const auto text = readFileText(lockPath, &error);
        // The lock is parsed even when a problem is reported, so the gems that can be read still
        // show.
        if (text)
            locked = parseGemfileLock(*text);
        const QString problem = text ? gemfileLockProblem(*text).value_or(QString()) : error;
        // Set to an empty text when the lock is fine, but left alone when there is no lock, so the
        // caller should pass in an empty string.
        if (lockProblem)
            *lockProblem = problem;
    }
    GemfileDeclarations declarations;
    const QString gemfilePath = project.filePath(QStringLiteral("Gemfile"));
    if (QFileInfo::exists(gemfilePath)) {
        QString error;
        auto text = readFileText(gemfilePath, &error);
        if (!text)
            return Result<QList<GemInfo>, QString>::failure(error);
        declarations = parseGemfile(*text);
    }
    return buildGemList(locked, declarations);
}

// A gem missing from `outdated` has its earlier latest and requested versions cleared, so applying
// a newer result leaves nothing stale. Whether it is transitive is overwritten only when an entry
// was found.
GemInfo applyOutdatedInfo(const GemInfo& gem, const OutdatedGems& outdated) {
    GemInfo copy = gem;
    const auto entry = outdated.constFind(gem.name);
    const bool found = entry != outdated.constEnd();
    copy.latestVersion = found ? std::optional(entry->newestVersion) : std::nullopt;
    copy.isOutdated = found;
    copy.requestedVersion = found ? entry->requestedVersion : std::nullopt;
    if (found)
        copy.isTransitiveDependency = entry->isTransitiveDependency;
    return copy;
}

// gemFilterFromRaw searches this list, so a filter left out here cannot be found by its raw text.
const QList<GemFilter>& allGemFilters() {
    static const QList<GemFilter> all{GemFilter::All, GemFilter::Direct, GemFilter::Transitive, GemFilter::Outdated};
    return all;
}

QString rawValue(GemFilter filter) {
    switch (filter) {
    case GemFilter::All: return QStringLiteral("all");
    case GemFilter::Direct: return QStringLiteral("direct");
    case GemFilter::Transitive: return QStringLiteral("transitive");
    case GemFilter::Outdated: return QStringLiteral("outdated");
    }
    return {};
}

// Looks up through rawValue, so both directions agree; the match is exact, and "All" gives
// nothing.
std::optional<GemFilter> gemFilterFromRaw(const QString& raw) {
    for (GemFilter filter : allGemFilters())
        if (rawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

QString label(GemFilter filter) {
    switch (filter) {
    case GemFilter::All: return QStringLiteral("All Gems");
    case GemFilter::Direct: return QStringLiteral("Direct Dependencies");
    case GemFilter::Transitive: return QStringLiteral("Transitive Dependencies");
    case GemFilter::Outdated: return QStringLiteral("Outdated Gems");
    }
    return {};
}

bool passes(const GemInfo& gem, GemFilter filter) {
    switch (filter) {
    case GemFilter::All: return true;
    case GemFilter::Direct: return !gem.isTransitiveDependency;
    case GemFilter::Transitive: return gem.isTransitiveDependency;
    case GemFilter::Outdated: return gem.isOutdated;
    }
    // Reached only for a value outside the enumerators; such a filter lets no gem through.
    return false;
}

} // namespace velmora::packages
