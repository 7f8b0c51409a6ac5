#pragma once

#include "models/RuntimeEnums.h"
#include "platform/Result.h"

#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace velmora::node {

// The category of a package.json script; the raw value is the badge's label.
enum class ScriptType { Development, Build, Test, Lint, Format, Deploy, Custom };

const QList<ScriptType>& allScriptTypes();
QString rawValue(ScriptType type);
std::optional<ScriptType> scriptTypeFromRaw(const QString& raw);
QString symbol(ScriptType type);

// One member of the "scripts" object; every load gives each a new id.
struct PackageScript {
    QUuid id;
    QString name;
    QString command;
    ScriptType type = ScriptType::Custom;
};

// The category from keywords in the name and the command (first match wins: test, build,
// development, lint, format, deploy; else custom).
ScriptType determineScriptType(const QString& name, const QString& command);

inline constexpr char kPackageJsonNotFound[] = "package.json not found in project directory";

// The parsed `<projectPath>/package.json`; a missing, unreadable or invalid file is an error with
// a readable message.
Result<QJsonDocument, QString> readPackageJson(const QString& projectPath);
// The same for the text of a package.json.
Result<QJsonDocument, QString> parsePackageJson(const QByteArray& json);

// The scripts of `<projectPath>/package.json`, sorted by name (code points after canonical
// normalisation, so "B" < "a" < "b"). A missing, unreadable or invalid file is an error; a file
// without a "scripts" object of strings gives the empty list.
Result<QList<PackageScript>, QString> loadPackageScripts(const QString& projectPath);
// The scripts of the text of a package.json.
Result<QList<PackageScript>, QString> parsePackageScripts(const QByteArray& json);

// The entries whose name or command contains `search`, ignoring case; all for an empty search.
QList<PackageScript> filterScripts(const QList<PackageScript>& scripts, const QString& search);

// The package manager's words before the script name: "npm run", "yarn", "pnpm run".
QStringList runWords(PackageManager manager);
// The command line shown in a row: "npm run build".
QString commandPreview(PackageManager manager, const QString& name);

} // namespace velmora::node
