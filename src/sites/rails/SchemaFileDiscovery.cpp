#include "sites/rails/SchemaFileDiscovery.h"

#include "platform/SystemLog.h"
#include "platform/TextReading.h"
#include "sites/rails/SchemaParser.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringMatcher>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <dirent.h>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// The names in a folder, "." and ".." left out, in the order the file system gives them. The
// error is the system's own description: a folder without read permission, or a path that names
// a file rather than a folder, cannot be listed.
Result<QStringList, QString> listFolder(const QString& folder) {
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return Result<QStringList, QString>::failure(QString::fromLocal8Bit(std::strerror(errno)));
    QStringList names;
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != u"." && name != u"..")
            names << name;
    }
    closedir(dir);
    return names;
}

// Lists one folder of the project and parses the schema file that `candidate` names for each
// entry (an empty name skips the entry). A missing folder gives nothing; one that cannot be listed
// gives nothing and a log line. Hidden entries count: a schema file is one whatever its name.
std::vector<SchemaFile>
scanFolder(const QString& projectPath, const QString& folderName, const QString& failurePrefix,
           const std::function<QString(const QString& folder, const QString& entry)>& candidate) {
    std::vector<SchemaFile> files;
    const QString folder = text::joinPath(projectPath, folderName);
    if (!QFileInfo::exists(folder))
        return files;
    const Result<QStringList, QString> entries = listFolder(folder);
    if (!entries) {
        SystemLog::log(failurePrefix + entries.error() + u": " + folder);
        return files;
    }
    for (const QString& entry : entries.value()) {
        const QString path = candidate(folder, entry);
        if (path.isEmpty())
            continue;
        if (std::optional<SchemaFile> file = SchemaFileDiscovery::parseSchemaFile(path, projectPath))
            files.push_back(std::move(*file));
    }
    return files;
}

// Every pattern below begins with these words, so a pattern's first match in a text is its first
// match anchored at one of their places: the patterns run there only, not over the whole text.
constexpr QStringView schemaMarker = u"ActiveRecord::Schema";

// `decoded` says that the text was decoded from UTF-8 here, so it is valid UTF-16 and the matcher
// need not check the whole text again on every call (a check that costs more than the parse).
QRegularExpression::MatchOptions markerMatchOptions(const QString& text, bool decoded) {
    QRegularExpression::MatchOptions options = QRegularExpression::AnchorAtOffsetMatchOption;
    if (decoded || text.isValidUtf16())
        options |= QRegularExpression::DontCheckSubjectStringMatchOption;
    return options;
}

// Calls `matches` with each place of the marker in the text, in order, until it returns true.
template <typename Matches> bool anyMarker(const QString& text, Matches&& matches) {
    static const QStringMatcher marker(schemaMarker);
    for (qsizetype at = marker.indexIn(text); at >= 0; at = marker.indexIn(text, at + 1))
        if (matches(at))
            return true;
    return false;
}

QRegularExpressionMatch firstMatchAtMarker(const QString& text, const QRegularExpression& pattern, bool decoded) {
    const QRegularExpression::MatchOptions options = markerMatchOptions(text, decoded);
    QRegularExpressionMatch found;
    anyMarker(text, [&](qsizetype at) {
        found = pattern.match(text, at, QRegularExpression::NormalMatch, options);
        return found.hasMatch();
    });
    return found;
}

// Of a text decoded from UTF-8. Both forms are tried at each place of the marker, so that the
// text is searched once, not once per form (the first place has the define call of every schema
// the dumper writes).
bool definesSchema(const QString& text) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(u"ActiveRecord::Schema\\.define"_s),
        QRegularExpression(u"ActiveRecord::Schema\\[[^\\]]+\\]\\.define"_s),
    };
    const QRegularExpression::MatchOptions options = markerMatchOptions(text, true);
    return anyMarker(text, [&](qsizetype at) {
        return std::any_of(std::begin(patterns), std::end(patterns), [&](const QRegularExpression& pattern) {
            return pattern.isValid() &&
                   pattern.match(text, at, QRegularExpression::NormalMatch, options).hasMatch();
        });
    });
}

std::optional<QString> schemaVersionOf(const QString& text, bool decoded) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(
            u"ActiveRecord::Schema\\[([^\\]]+)\\]\\.define\\s*\\(\\s*version:\\s*([^)]+)\\s*\\)"_s),
        QRegularExpression(u"ActiveRecord::Schema\\.define\\s*\\(\\s*version:\\s*([^)]+)\\s*\\)"_s),
    };
    for (int position = 0; position < 2; ++position) {
        const QRegularExpression& pattern = patterns[position];
        if (!pattern.isValid()) {
            SystemLog::log(u"Failed to extract schema version with pattern "_s + QString::number(position) +
                           u": " + pattern.errorString());
            continue;
        }
        const QRegularExpressionMatch match = firstMatchAtMarker(text, pattern, decoded);
        if (!match.hasMatch())
            continue;
        if (position == 0 && match.hasCaptured(1) && match.hasCaptured(2))
            return text::trimmedOf(match.captured(2), u"\"' \t\n") + u" (Rails " + match.captured(1) + u')';
        if (position == 1)
            return text::trimmedOf(match.captured(1), u"\"' \t\n");
    }
    return std::nullopt;
}

bool hasSchemaFileName(const QString& path) {
    return path.endsWith(u".rb") && QFileInfo(path).isFile();
}

// The record without tables for a schema file whose text has been read: name, paths,
// modification date and version.
SchemaFile metadataOf(const QString& path, const QString& projectPath, const QString& contents) {
    SchemaFile file;
    const QFileInfo info(path);
    file.name = info.fileName();
    file.path = path;
    // joinPath drops a trailing separator of the project folder, so the cut must too, or a
    // project path written with a trailing "/" would lose the first letter of "db".
    QString base = projectPath;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    file.relativePath = path.size() > base.size() + 1 ? path.sliced(base.size() + 1) : QString();

    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) {
        file.lastModified = QDateTime::currentDateTime();
        return file;
    }
    file.lastModified = modified;
    file.schemaVersion = schemaVersionOf(contents, true);
    return file;
}

// The file's text when it is a readable schema file: a regular ".rb" file that defines a schema.
std::optional<QString> schemaFileText(const QString& path) {
    if (!hasSchemaFileName(path))
        return std::nullopt;
    Result<QString, QString> contents = text::readUtf8File(path);
    if (!contents || !definesSchema(contents.value()))
        return std::nullopt;
    return std::move(contents).value();
}

} // namespace

std::vector<SchemaFile> SchemaFileDiscovery::discoverSchemaFiles(const QString& projectPath) {
    std::vector<SchemaFile> files = scanDbDirectory(projectPath);
    std::vector<SchemaFile> engines = scanEngines(projectPath);
    files.insert(files.end(), std::make_move_iterator(engines.begin()),
                 std::make_move_iterator(engines.end()));
    std::stable_sort(files.begin(), files.end(),
                     [](const SchemaFile& a, const SchemaFile& b) { return a.name < b.name; });
    return files;
}

std::vector<SchemaFile> SchemaFileDiscovery::scanDbDirectory(const QString& projectPath) {
    return scanFolder(projectPath, u"db"_s, u"Failed to scan db directory for schema files: "_s,
                      [](const QString& folder, const QString& entry) {
                          const bool schemaName = entry == u"schema.rb" || entry.endsWith(u"_schema.rb");
                          return schemaName ? text::joinPath(folder, entry) : QString();
                      });
}

std::vector<SchemaFile> SchemaFileDiscovery::scanEngines(const QString& projectPath) {
    return scanFolder(projectPath, u"engines"_s, u"Failed to scan engines directory: "_s,
                      [](const QString& folder, const QString& entry) {
                          const QString schema = text::joinPath(folder, entry + u"/db/schema.rb");
                          return QFileInfo::exists(schema) ? schema : QString();
                      });
}

std::optional<SchemaFile> SchemaFileDiscovery::parseSchemaFile(const QString& path,
                                                               const QString& projectPath) {
    // The file is read once: the check, the version and the tables all come from the same text.
    const std::optional<QString> contents = schemaFileText(path);
    if (!contents)
        return std::nullopt;
    SchemaFile file = metadataOf(path, projectPath, *contents);
    SchemaParseResult parsed = SchemaParser::parse(*contents);
    file.tables = std::move(parsed.tables);
    file.errors = std::move(parsed.errors);
    if (parsed.schemaVersion)
        file.schemaVersion = parsed.schemaVersion;
    return file;
}

std::optional<SchemaFile> SchemaFileDiscovery::readSchemaFileMetadata(const QString& path,
                                                                      const QString& projectPath) {
    const std::optional<QString> contents = schemaFileText(path);
    if (!contents)
        return std::nullopt;
    return metadataOf(path, projectPath, *contents);
}

bool SchemaFileDiscovery::isValidSchemaFile(const QString& path) {
    return schemaFileText(path).has_value();
}

std::optional<QString> SchemaFileDiscovery::extractSchemaVersionWithRails(const QString& text) {
    return schemaVersionOf(text, false);
}

} // namespace velmora
