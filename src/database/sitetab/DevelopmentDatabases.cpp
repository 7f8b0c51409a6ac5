/*
 * Finds the development databases of a Rails project and works out the migration state of each.
 * readDevelopmentDatabases lists them from config/database.yml, statusSections counts the rows of
 * a status report, and mergeStatus writes those counts into the list in place. needsSetup and
 * existingDatabases then judge the list. Nothing is kept between calls: the caller carries the
 * list from one step to the next.
 */
#include "database/sitetab/DevelopmentDatabases.h"

#include "platform/TextReading.h"
#include "sites/rails/DatabaseYaml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace velmora::database::sitetab {

namespace {

// A missing key and a value that is not a scalar both give an empty string, so callers have one
// case to test.
QString scalar(const YamlNode& section, const QString& key) {
    const YamlNode* node = section.value(key);
    return node && node->isScalar() ? node->scalar : QString();
}

DatabaseState stateOf(const QString& name, const YamlNode& section, const QDir& project) {
    DatabaseState state;
    state.name = name;
    state.database = scalar(section, QStringLiteral("database"));
    const QString adapter = scalar(section, QStringLiteral("adapter")).toLower();
    // Only a path that can be looked up counts as a file. An in-memory database has none, and a
    // value with "<%" is a template whose result is known only once Ruby runs it. For these
    // `exists` keeps its default, true.
    state.isFile = adapter.startsWith(QStringLiteral("sqlite")) && !state.database.isEmpty() &&
                   state.database != QStringLiteral(":memory:") && !state.database.contains(QStringLiteral("<%"));
    // SQLite makes an empty file when a report opens a database that is not there; an empty file
    // holds nothing to lose and still needs setting up.
    if (state.isFile) {
        // With the project in /srv/shop, "db/development.sqlite3" becomes
        // /srv/shop/db/development.sqlite3; an absolute path stays as it is.
        const QFileInfo file(project.absoluteFilePath(state.database));
        state.exists = file.isFile() && file.size() > 0;
    }
    return state;
}

} // namespace

std::vector<DatabaseState> readDevelopmentDatabases(const QString& projectPath) {
    const QDir project(projectPath);
    QFile file(project.filePath(QStringLiteral("config/database.yml")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Reads at most 1 << 20 bytes (1 MiB). Text that is not valid UTF-8 gives no databases rather
    // than damaged names.
    const QString text = decoder(file.read(1 << 20));
    if (decoder.hasError())
        return {};
    const YamlNode root = readDatabaseYaml(text).root;
    const YamlNode* development = root.value(QStringLiteral("development"));
    if (!development || !development->isMapping())
        return {};
    // A section naming its database directly is a single database; else each of its mappings is
    // one database of a multi-database application.
    if (development->value(QStringLiteral("database")) || development->value(QStringLiteral("adapter")))
        return {stateOf(QStringLiteral("primary"), *development, project)};
    std::vector<DatabaseState> databases;
    // Keys and children run in parallel. With the mappings `primary` and `cache` under development
    // this gives two databases with those names; plain values beside them are skipped.
    for (size_t i = 0; i < development->children.size(); ++i)
        if (development->children[i].isMapping())
            databases.push_back(stateOf(development->keys.value(int(i)), development->children[i], project));
    return databases;
}

// Goes line by line: a heading opens a section, and the rows below count towards it until the next
// heading.
std::vector<StatusSection> statusSections(const QString& text) {
    std::vector<StatusSection> sections;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString row = text::trimmedBlanks(line);
        if (row.startsWith(QStringLiteral("database:"))) {
            // 9 is the length of "database:".
            sections.push_back({text::trimmedBlanks(row.mid(9)), 0, 0});
            continue;
        }
        const QString state = row.section(QLatin1Char(' '), 0, 0).toLower();
        if (state != QStringLiteral("up") && state != QStringLiteral("down"))
            continue;
        // A migration row has at least a state, an id and a name: "up 001 Create users" splits
        // into four words and counts, while a line with "down" alone does not.
        if (row.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() < 3)
            continue;
        // Rows before any heading go into a section without a name.
        if (sections.empty())
            sections.push_back({});
        (state == QStringLiteral("up") ? sections.back().upCount : sections.back().downCount) += 1;
    }
    return sections;
}

void mergeStatus(std::vector<DatabaseState>& databases, const std::vector<StatusSection>& sections,
                 const std::optional<QString>& failure) {
    for (const StatusSection& section : sections) {
        DatabaseState* target = nullptr;
        for (DatabaseState& database : databases) {
            // The report may give a full path where the file has a relative one:
            // "/srv/shop/db/development.sqlite3" ends with "/db/development.sqlite3". The added
            // slash makes the match start at a folder name, so "olddb/development.sqlite3" does
            // not match.
            const bool named = !section.database.isEmpty() &&
                               (database.database == section.database ||
                                QDir::cleanPath(database.database) == QDir::cleanPath(section.database) ||
                                section.database.endsWith(QLatin1Char('/') + QDir::cleanPath(database.database)));
            // An unnamed section is given to the database only if there is just one; with two it
            // could belong to either.
            if (named || (section.database.isEmpty() && databases.size() == 1)) {
                target = &database;
                break;
            }
        }
        // A section that matches no database gets an entry of its own, so its counts are still
        // shown. The pointer is taken after push_back, which may move the elements.
        if (!target) {
            databases.push_back({});
            target = &databases.back();
            target->name = section.database;
            target->database = section.database;
        }
        target->reported = true;
        // Set, not added: a later section for the same database replaces the counts.
        target->upCount = section.upCount;
        target->downCount = section.downCount;
    }
    if (failure)
        for (DatabaseState& database : databases)
            if (!database.reported)
                database.error = failure;
}

// Prefers standard error. Otherwise it drops blank lines, headings, rulers and migration rows from
// standard output and keeps the rest, with a fixed sentence if nothing is left.
QString statusFailureText(const QString& standardOutput, const QString& standardError) {
    if (!standardError.trimmed().isEmpty())
        return standardError.trimmed();
    // Rails prints some failures (a migrations table not there yet) after the rows, on standard
    // output: the lines that are no part of a report.
    QStringList lines;
    for (const QString& line : standardOutput.split(QLatin1Char('\n'))) {
        const QString row = text::trimmedBlanks(line);
        const QString state = row.section(QLatin1Char(' '), 0, 0).toLower();
        if (row.isEmpty() || row.startsWith(QStringLiteral("database:")) || row.startsWith(QStringLiteral("Status")) ||
            row.startsWith(QStringLiteral("--")) || state == QStringLiteral("up") || state == QStringLiteral("down"))
            continue;
        lines.append(row);
    }
    return lines.isEmpty() ? QStringLiteral("Failed to get migration status") : lines.join(QLatin1Char('\n'));
}

bool needsSetup(const std::vector<DatabaseState>& databases, bool reportSaysMissing, bool reportHasRows) {
    bool anyFile = false;
    for (const DatabaseState& database : databases) {
        // One missing file is enough, whatever the report said about the other databases.
        if (database.isFile && !database.exists)
            return true;
        anyFile |= database.isFile;
    }
    // Once the section has a SQLite file and none is missing, the report's words no longer count.
    return !anyFile && reportSaysMissing && !reportHasRows;
}

// Server databases are included, because `exists` stays true for them; entries without a database
// name are left out.
QStringList existingDatabases(const std::vector<DatabaseState>& databases) {
    QStringList names;
    for (const DatabaseState& database : databases)
        if (database.exists && !database.database.isEmpty())
            names.append(database.database);
    return names;
}

} // namespace velmora::database::sitetab
