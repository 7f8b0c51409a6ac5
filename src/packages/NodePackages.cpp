/*
 * Lists the packages a package.json declares and runs the package manager to install, check and
 * update them. Records from packagesOf start unmarked; runOutdatedCheck runs the tool and parses
 * its report into a map, and applyOutdated merges that map into copies of the records. The
 * argument builders put the manager's name first and are shared by the run functions. The filter
 * functions at the end decide which records a list shows. Nothing here keeps state between calls
 * apart from constant tables.
 */
#include "packages/NodePackages.h"

#include "node/PackageScripts.h"
#include "packages/TextLines.h"
#include "platform/ChildProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace velmora::packages {

namespace {

void appendSection(const QJsonObject& root, const char* key, bool dev, QList<PackageInfo>& into) {
    const QJsonValue section = root.value(QLatin1String(key));
    if (!section.isObject())
        return;
    const QJsonObject object = section.toObject();
    // Checked in a pass of its own before anything is appended, so a bad value late in the section
    // cannot leave half of it in the list.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return;
    // Positional initialisation in the field order of PackageInfo: the two flags are opposites
    // here, and latest version, description and outdated mark start empty. Reordering the struct's
    // fields would break this line.
    for (auto it = object.begin(); it != object.end(); ++it)
        into.append({QUuid::createUuid(), it.key(), it.value().toString(), std::nullopt, QString(), !dev, dev, false});
}

// Compares code points, not QString's UTF-16 units: U+1F600 sorts after U+FF41 here, but before it
// by units, since its first surrogate is 0xD83D. Composed and decomposed spellings of a name
// compare equal.
bool byPackageName(const PackageInfo& a, const PackageInfo& b) {
    const QList<uint> left = a.name.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.name.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

void readOutdatedObject(const QJsonObject& object, OutdatedPackages& into) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QJsonValue current = entry.value(QStringLiteral("current"));
        const QJsonValue latest = entry.value(QStringLiteral("latest"));
        // An entry lacking either version is skipped, so an object such as
        // {"error":{"code":"E404"}} adds no package.
        if (it.value().isObject() && current.isString() && latest.isString())
            into.insert(it.key(), {it.key(), current.toString(), latest.toString()});
    }
}

// Yarn 1: {"type":"table","data":{"head":["Package","Current","Wanted","Latest",...],"body":[[...]]}}
void readYarnTable(const QJsonObject& line, OutdatedPackages& into) {
    const QJsonObject data = line.value(QStringLiteral("data")).toObject();
    const QJsonArray head = data.value(QStringLiteral("head")).toArray();
    // Columns are found by heading, not position. With the head Package, Current, Wanted, Latest
    // the indexes are 0, 1 and 3, so the row a, 1.0.0, 1.1.0, 2.0.0 gives current 1.0.0 and latest
    // 2.0.0.
    qsizetype name = -1, current = -1, latest = -1;
    for (qsizetype i = 0; i < head.size(); ++i) {
        const QString column = head[i].toString();
        if (column == QLatin1String("Package"))
            name = i;
        else if (column == QLatin1String("Current"))
            current = i;
        else if (column == QLatin1String("Latest"))
            latest = i;
    }
    if (name < 0 || current < 0 || latest < 0)
        return;
    for (const QJsonValue& value : data.value(QStringLiteral("body")).toArray()) {
        const QJsonArray row = value.toArray();
        // Reading past the end of a QJsonArray gives an undefined value, which is not a string, so
        // short rows are skipped.
        if (row.at(name).isString() && row.at(current).isString() && row.at(latest).isString())
            into.insert(row.at(name).toString(), {row.at(name).toString(), row.at(current).toString(),
                                                  row.at(latest).toString()});
    }
}

// Gives a fresh list at each call, which the argument builders then extend.
QStringList managerWords(PackageManager manager) {
    return {rawValue(manager)};
}

} // namespace

QList<PackageInfo> packagesOf(const QJsonDocument& document) {
    QList<PackageInfo> packages;
    if (!document.isObject())
        return packages;
    appendSection(document.object(), "dependencies", false, packages);
    appendSection(document.object(), "devDependencies", true, packages);
    // Stability matters for a name found in both sections: its "dependencies" entry was appended
    // first and stays first.
    std::stable_sort(packages.begin(), packages.end(), byPackageName);
    return packages;
}

Result<QList<PackageInfo>, QString> readProjectPackages(const QString& projectPath) {
    auto document = node::readPackageJson(projectPath);
    if (!document)
        return Result<QList<PackageInfo>, QString>::failure(document.error());
    return packagesOf(document.value());
}

OutdatedPackages parseOutdatedJson(const QString& text) {
    OutdatedPackages outdated;
    // Several JSON documents on separate lines do not parse as one, so such text gives a null
    // document here and falls through to the reading by line.
    const QJsonDocument whole = QJsonDocument::fromJson(text.toUtf8());
    if (whole.isObject()) {
        readOutdatedObject(whole.object(), outdated);
        return outdated;
    }
    for (const QString& line : splitLines(text)) {
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
        // Lines that are not JSON, and objects of another type, are passed over. If several tables
        // name the same package, the last one wins.
        if (document.isObject() && document.object().value(QStringLiteral("type")).toString() == QLatin1String("table"))
            readYarnTable(document.object(), outdated);
    }
    return outdated;
}

// Being listed in the report is what marks a package; the versions are not compared. A package
// without an entry loses any earlier mark and latest version, so a newer report can be applied to
// records already marked.
PackageInfo applyOutdated(const PackageInfo& package, const OutdatedPackages& outdated) {
    PackageInfo copy = package;
    const auto entry = outdated.constFind(package.name);
    copy.isOutdated = entry != outdated.constEnd();
    copy.latestVersion = copy.isOutdated ? std::optional(entry->latestVersion) : std::nullopt;
    return copy;
}

bool isValidPackageName(const QString& name) {
    // Compiled once and reused. "@types/node" passes; "@types" fails because a scope needs its
    // slash and a name, and "-g" and "../x" fail on their first character.
    static const QRegularExpression pattern(
        QStringLiteral("^(@[A-Za-z0-9_~][A-Za-z0-9._~-]*/)?[A-Za-z0-9_~][A-Za-z0-9._~-]*$"));
    return pattern.match(name).hasMatch();
}

QStringList installArguments(PackageManager manager) {
    return managerWords(manager) << QStringLiteral("install");
}

QStringList outdatedArguments(PackageManager manager) {
    // pnpm gets its JSON switch as two words, the others as one.
    if (manager == PackageManager::Pnpm)
        return managerWords(manager) << QStringLiteral("outdated") << QStringLiteral("--format")
                                     << QStringLiteral("json");
    return managerWords(manager) << QStringLiteral("outdated") << QStringLiteral("--json");
}

QStringList updateArguments(PackageManager manager, const QString& name) {
    // Only Yarn is given a different verb.
    const QString verb = manager == PackageManager::Yarn ? QStringLiteral("upgrade") : QStringLiteral("update");
    return managerWords(manager) << verb << QStringLiteral("--") << name;
}

namespace {

// Shared by install and update, whose output is not needed, only whether they succeeded. Node's
// directory goes to the front of the search path, as in the outdated check.
Result<void, QString> runChecked(const NodeProject& project, const QStringList& arguments, const Cancelled& cancelled) {
    return runToSuccess({project.projectPath, arguments, withBinPathFirst(currentEnvironment(), project.nodeBinPath)},
                        cancelled);
}

} // namespace

Result<void, QString> runPackageInstall(const NodeProject& project, const Cancelled& cancelled) {
    return runChecked(project, installArguments(project.manager), cancelled);
}

Result<OutdatedPackages, QString> runOutdatedCheck(const NodeProject& project, const Cancelled& cancelled) {
    using Out = Result<OutdatedPackages, QString>;
    // Uses runTool rather than runToSuccess because the exit status has to be judged here.
    auto ran = runTool({project.projectPath, outdatedArguments(project.manager),
                        withBinPathFirst(currentEnvironment(), project.nodeBinPath)},
                       cancelled);
    if (!ran)
        return Out::failure(ran.error());
    const ToolOutcome& outcome = ran.value();
    // These tools exit with 1 when they find outdated packages, so 1 is a result and not a
    // failure. Other statuses fail with the tool's error text, or with a fixed message if it wrote
    // none.
    if (outcome.exitStatus != 0 && outcome.exitStatus != 1) {
        const QString error = outcome.standardError.value_or(QString());
        return Out::failure(error.isEmpty() ? QStringLiteral("Outdated check failed") : error);
    }
    return parseOutdatedJson(outcome.standardOutput.value_or(QString()));
}

Result<void, QString> runPackageUpdate(const NodeProject& project, const QString& name, const Cancelled& cancelled) {
    // Tested before any process starts, so a rejected name never reaches the command line.
    if (!isValidPackageName(name))
        return Result<void, QString>::failure(QStringLiteral("\"%1\" is not a valid package name.").arg(name));
    return runChecked(project, updateArguments(project.manager, name), cancelled);
}

// packageFilterFromRaw searches this list, so a new filter must be added here as well, or its raw
// value will not be recognised.
const QList<PackageFilter>& allPackageFilters() {
    static const QList<PackageFilter> all{PackageFilter::All, PackageFilter::Dependencies,
                                          PackageFilter::DevDependencies, PackageFilter::Outdated};
    return all;
}

// These strings are also what packageFilterFromRaw compares with, so each must stay unique. The
// return after the switch serves only values outside the enum.
QString rawValue(PackageFilter filter) {
    switch (filter) {
    case PackageFilter::All: return QStringLiteral("all");
    case PackageFilter::Dependencies: return QStringLiteral("dependencies");
    case PackageFilter::DevDependencies: return QStringLiteral("devDependencies");
    case PackageFilter::Outdated: return QStringLiteral("outdated");
    }
    return {};
}

std::optional<PackageFilter> packageFilterFromRaw(const QString& raw) {
    // The match is exact and case-sensitive: "devDependencies" is found, "devdependencies" gives
    // nothing.
    for (PackageFilter filter : allPackageFilters())
        if (rawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

QString label(PackageFilter filter) {
    switch (filter) {
    case PackageFilter::All: return QStringLiteral("All Packages");
    case PackageFilter::Dependencies: return QStringLiteral("Dependencies");
    case PackageFilter::DevDependencies: return QStringLiteral("Dev Dependencies");
    case PackageFilter::Outdated: return QStringLiteral("Outdated");
    }
    return {};
}

bool passes(const PackageInfo& package, PackageFilter filter, const QString& search) {
    // Search and filter must both accept the package; an empty search accepts everything.
    if (!search.isEmpty() && !package.name.contains(search, Qt::CaseInsensitive) &&
        !package.description.contains(search, Qt::CaseInsensitive))
        return false;
    switch (filter) {
    case PackageFilter::All: return true;
    // A name declared in both sections has two records with one flag each, so it shows once under
    // either filter and twice under All.
    case PackageFilter::Dependencies: return package.isDependency;
    case PackageFilter::DevDependencies: return package.isDevDependency;
    case PackageFilter::Outdated: return package.isOutdated;
    }
    return false;
}

} // namespace velmora::packages
