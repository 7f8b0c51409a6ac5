/*
 * Turns the text of a package.json into a sorted, categorised list of scripts and supplies the
 * words that run one of them. Text comes from disk or from the caller, goes through the one JSON
 * parser, and then through scriptsOf, which builds, classifies and sorts the entries. Reading and
 * syntax problems travel back as error text, while valid JSON of an unexpected shape yields an
 * empty list. Nothing is cached between calls, so each load parses afresh.
 */
#include "node/PackageScripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace velmora::node {

// scriptTypeFromRaw searches this list, so a new enumerator has to be added here as well as in the
// switches; otherwise its raw value cannot be turned back into a type.
const QList<ScriptType>& allScriptTypes() {
    static const QList<ScriptType> all{ScriptType::Development, ScriptType::Build,  ScriptType::Test,
                                       ScriptType::Lint,        ScriptType::Format, ScriptType::Deploy,
                                       ScriptType::Custom};
    return all;
}

QString rawValue(ScriptType type) {
    switch (type) {
    case ScriptType::Development: return QStringLiteral("Development");
    case ScriptType::Build: return QStringLiteral("Build");
    case ScriptType::Test: return QStringLiteral("Test");
    case ScriptType::Lint: return QStringLiteral("Lint");
    case ScriptType::Format: return QStringLiteral("Format");
    case ScriptType::Deploy: return QStringLiteral("Deploy");
    case ScriptType::Custom: return QStringLiteral("Custom");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new type is not handled.
    return {};
}

// Inverts rawValue by comparing against each type's own text, so the two cannot drift apart. The
// match is exact and case-sensitive: "Build" is found, "build" gives nullopt.
std::optional<ScriptType> scriptTypeFromRaw(const QString& raw) {
    for (ScriptType type : allScriptTypes())
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

QString symbol(ScriptType type) {
    switch (type) {
    case ScriptType::Development: return QStringLiteral("play.circle.fill");
    case ScriptType::Build: return QStringLiteral("hammer.circle.fill");
    case ScriptType::Test: return QStringLiteral("checkmark.circle.fill");
    case ScriptType::Lint: return QStringLiteral("magnifyingglass.circle.fill");
    case ScriptType::Format: return QStringLiteral("textformat.alt");
    case ScriptType::Deploy: return QStringLiteral("arrow.up.circle.fill");
    case ScriptType::Custom: return QStringLiteral("gear.circle.fill");
    }
    return {};
}

// Keywords match as substrings, so "prebuild" counts as a build script.
ScriptType determineScriptType(const QString& name, const QString& command) {
    struct Rule {
        bool onName;
        const char* keyword;
        ScriptType type;
    };
    // The order of the rows decides between several matches. A script "start" with the command
    // "webpack serve" becomes Build, because the webpack row stands before the "start" row; moving
    // rows changes categories.
    static const Rule rules[] = {
        {true, "test", ScriptType::Test},           {false, "jest", ScriptType::Test},
        {false, "mocha", ScriptType::Test},         {true, "build", ScriptType::Build},
        {false, "webpack", ScriptType::Build},      {false, "vite", ScriptType::Build},
        {true, "dev", ScriptType::Development},     {true, "start", ScriptType::Development},
        {false, "nodemon", ScriptType::Development}, {true, "lint", ScriptType::Lint},
        {false, "eslint", ScriptType::Lint},        {true, "format", ScriptType::Format},
        {false, "prettier", ScriptType::Format},    {true, "deploy", ScriptType::Deploy},
    };
    const QString lowerName = name.toLower();
    const QString lowerCommand = command.toLower();
    for (const Rule& rule : rules)
        if ((rule.onName ? lowerName : lowerCommand).contains(QLatin1String(rule.keyword)))
            return rule.type;
    return ScriptType::Custom;
}

namespace {

// Normalising makes a composed and a decomposed "é" compare as equal. Going to UCS-4 matters for
// characters beyond U+FFFF: their UTF-16 surrogates would sort before U+E000 to U+FFFF, although
// their code points are higher.
bool byCodePoints(const PackageScript& a, const PackageScript& b) {
    const QList<uint> left = a.name.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.name.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QList<PackageScript> scriptsOf(const QJsonDocument& document) {
    if (!document.isObject())
        return {};
    const QJsonValue scripts = document.object().value(QStringLiteral("scripts"));
    if (!scripts.isObject())
        return {};
    QList<PackageScript> list;
    const QJsonObject object = scripts.toObject();
    // Ids are made here, so a selection kept by id does not survive a reload; the name is what
    // stays the same.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {}; // one value of another kind empties the whole list
        const QString command = it.value().toString();
        list.append({QUuid::createUuid(), it.key(), command, determineScriptType(it.key(), command)});
    }
    std::sort(list.begin(), list.end(), byCodePoints);
    return list;
}

} // namespace

Result<QJsonDocument, QString> readPackageJson(const QString& projectPath) {
    using Out = Result<QJsonDocument, QString>;
    // cleanPath folds the double slash left by a trailing one: "/work/app/" becomes
    // "/work/app/package.json". An empty project path would point at the file system root.
    const QString path = QDir::cleanPath(projectPath + QStringLiteral("/package.json"));
    // Tested apart from open() so that a missing file gets its own fixed message, while one that
    // exists but cannot be opened reports the system's reason.
    if (!QFileInfo::exists(path))
        return Out::failure(QString::fromLatin1(kPackageJsonNotFound));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Out::failure(QStringLiteral("The file \"package.json\" couldn't be read: ") + file.errorString());
    return parsePackageJson(file.readAll());
}

Result<QJsonDocument, QString> parsePackageJson(const QByteArray& json) {
    using Out = Result<QJsonDocument, QString>;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Only syntax is judged here. A top-level array passes and is later turned into an empty list
    // by scriptsOf.
    if (error.error != QJsonParseError::NoError)
        return Out::failure(QStringLiteral("The data couldn't be read because it isn't in the correct format (") +
                            error.errorString() + QStringLiteral(" at offset ") +
                            QString::number(error.offset) + QStringLiteral(")."));
    return document;
}

Result<QList<PackageScript>, QString> parsePackageScripts(const QByteArray& json) {
    auto document = parsePackageJson(json);
    if (!document)
        return Result<QList<PackageScript>, QString>::failure(document.error());
    return scriptsOf(document.value());
}

Result<QList<PackageScript>, QString> loadPackageScripts(const QString& projectPath) {
    auto document = readPackageJson(projectPath);
    if (!document)
        return Result<QList<PackageScript>, QString>::failure(document.error());
    return scriptsOf(document.value());
}

// Keeps the order and the ids of the entries. The search text is taken literally, spaces included:
// "run b" finds the command "npm run build", but "run  b" with two spaces does not.
QList<PackageScript> filterScripts(const QList<PackageScript>& scripts, const QString& search) {
    if (search.isEmpty())
        return scripts;
    QList<PackageScript> matching;
    for (const PackageScript& script : scripts)
        if (script.name.contains(search, Qt::CaseInsensitive) || script.command.contains(search, Qt::CaseInsensitive))
            matching.append(script);
    return matching;
}

// Both the command that is run and its preview are built from these words, so a change here
// reaches both.
QStringList runWords(PackageManager manager) {
    switch (manager) {
    case PackageManager::Npm: return {QStringLiteral("npm"), QStringLiteral("run")};
    case PackageManager::Yarn: return {QStringLiteral("yarn")};
    case PackageManager::Pnpm: return {QStringLiteral("pnpm"), QStringLiteral("run")};
    }
    return {};
}

// For display: the name is joined without quoting, so the result is not fit to be handed to a
// shell.
QString commandPreview(PackageManager manager, const QString& name) {
    return runWords(manager).join(QLatin1Char(' ')) + QLatin1Char(' ') + name;
}

} // namespace velmora::node
