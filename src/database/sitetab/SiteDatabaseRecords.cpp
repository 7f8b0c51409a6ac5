/*
 * Turns what a Rails project and its tools provide as text, namely migration file names, the
 * status report and config/database.yml, into plain records, and gives the fixed texts and symbol
 * names for the enums. Files of db/migrate start with unknown status; the parsed report holds a
 * state per version, and withStatus joins the two by the version string. The database settings
 * take a separate path on which a failure yields default values, not an error. filterTables and
 * defaultSchema return pointers into their argument, which must outlive them.
 */
#include "database/sitetab/SiteDatabaseRecords.h"
#include "platform/TextReading.h"
#include "sites/rails/DatabaseYaml.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace velmora::database::sitetab {

namespace {

// Lower-cases the rest of each word too, so "add API keys" becomes "Add Api Keys". Empty parts
// between doubled spaces are kept, which preserves the spacing.
QString capitalised(const QString& words) {
    QStringList parts = words.split(QLatin1Char(' '));
    for (QString& part : parts) {
        if (!part.isEmpty())
            part = part.left(1).toUpper() + part.mid(1).toLower();
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Unknown shares the return after the switch with values outside the enum. Without a default
// label, compilers can warn when a new enumerator is not handled.
QString badgeText(MigrationRunStatus status) {
    switch (status) {
    case MigrationRunStatus::Up: return QStringLiteral("Applied");
    case MigrationRunStatus::Down: return QStringLiteral("Pending");
    case MigrationRunStatus::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

QString badgeSymbol(MigrationRunStatus status) {
    switch (status) {
    case MigrationRunStatus::Up: return QStringLiteral("checkmark.circle.fill");
    case MigrationRunStatus::Down: return QStringLiteral("clock.fill");
    case MigrationRunStatus::Unknown: break;
    }
    return QStringLiteral("questionmark.circle.fill");
}

QString tabText(DatabaseTab tab) {
    switch (tab) {
    case DatabaseTab::Management: return QStringLiteral("Management");
    case DatabaseTab::Schema: return QStringLiteral("Schema");
    case DatabaseTab::QueryBuilder: return QStringLiteral("Query Builder");
    case DatabaseTab::Browser: break;
    }
    return QStringLiteral("Database Browser");
}

QString tabSymbol(DatabaseTab tab) {
    switch (tab) {
    case DatabaseTab::Management: return QStringLiteral("externaldrive.fill");
    case DatabaseTab::Schema: return QStringLiteral("cylinder.fill");
    case DatabaseTab::QueryBuilder: return QStringLiteral("function");
    case DatabaseTab::Browser: break;
    }
    return QStringLiteral("tablecells");
}

// The display texts double as lookup keys, compared exactly and with letter case, so renaming a
// tab in tabText also changes which text is accepted here.
std::optional<DatabaseTab> databaseTabFromText(const QString& text) {
    for (DatabaseTab tab : kAllDatabaseTabs) {
        if (tabText(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString viewModeText(SchemaViewMode mode) {
    return mode == SchemaViewMode::List ? QStringLiteral("List") : QStringLiteral("Diagram");
}

QString viewModeSymbol(SchemaViewMode mode) {
    return mode == SchemaViewMode::List ? QStringLiteral("list.bullet") : QStringLiteral("circle.hexagongrid");
}

// These literals repeat those of viewModeText and must change together with them, or a mode's text
// no longer leads back to the mode.
std::optional<SchemaViewMode> viewModeFromText(const QString& text) {
    if (text == QStringLiteral("List"))
        return SchemaViewMode::List;
    if (text == QStringLiteral("Diagram"))
        return SchemaViewMode::Diagram;
    return std::nullopt;
}

// "00000000000012_create_users.rb" gives the version "00000000000012" and the name "Create Users".
// Only the length of the version part is tested, not that it holds digits. Without an underscore
// the name stays empty.
std::optional<RailsMigration> migrationFromFileName(const QString& fileName) {
    QString stem = fileName;
    stem.remove(QStringLiteral(".rb"));
    QStringList parts = stem.split(QLatin1Char('_'));
    // split() returns at least one part even for an empty string, so first() has an element to
    // read.
    if (parts.first().size() < 14)
        return std::nullopt;
    RailsMigration migration;
    migration.timestamp = parts.takeFirst();
    migration.name = capitalised(parts.join(QLatin1Char(' ')));
    migration.filename = fileName;
    return migration;
}

MigrationListing readMigrations(const QString& projectPath) {
    const QString folder = QDir(projectPath).filePath(QStringLiteral("db/migrate"));
    const QFileInfo info(folder);
    // A project without migrations is a normal case, so it must be told apart from a folder that
    // exists but fails the checks below.
    if (!info.exists())
        return {};
    QDir dir(folder);
    if (!info.isDir() || !info.isReadable() || !dir.isReadable())
        return {{}, QStringLiteral("The folder “%1” could not be listed.").arg(folder)};
    QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) { return !name.endsWith(QStringLiteral(".rb")); }),
                names.end());
    // Names are compared as text in descending order. This puts the newest first as long as the
    // versions have the same number of digits.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return b < a; });
    MigrationListing listing;
    for (const QString& name : names) {
        if (auto migration = migrationFromFileName(name))
            listing.migrations.push_back(std::move(*migration));
    }
    return listing;
}

// A row such as "up 00000000000012 Create users" counts as applied and is stored under its
// version. Sections for several databases are added together in the counts, while a version found
// in more than one keeps the state read last.
MigrationReport parseMigrationStatus(const QString& text) {
    MigrationReport report;
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString row = text::trimmedBlanks(line);
        if (row.isEmpty() || row.startsWith(QStringLiteral("database:")) || row.startsWith(QStringLiteral("Status")) ||
            row.startsWith(QStringLiteral("--")))
            continue;
        const QStringList fields = row.split(blanks, Qt::SkipEmptyParts);
        // A row needs a state, a version and at least one word of a name; shorter lines are taken
        // for other output.
        if (fields.size() < 3)
            continue;
        const QString state = fields[0].toLower();
        const QString& version = fields[1];
        if (state == QStringLiteral("up")) {
            ++report.status.upCount;
            report.versions.insert(version, MigrationRunStatus::Up);
        } else if (state == QStringLiteral("down")) {
            ++report.status.downCount;
            report.status.pendingMigrations.append(version);
            report.versions.insert(version, MigrationRunStatus::Down);
        }
    }
    // With no row recognised both counts are zero, so an empty text also yields needsSetup.
    report.status.needsSetup = report.status.upCount == 0 && report.status.downCount == 0;
    return report;
}

// The last test needs both phrases, since "does not exist" alone could also be about a table or a
// column. Of the phrases, only "could not find your database" is matched regardless of letter
// case.
bool reportsMissingDatabase(const QString& output) {
    return output.contains(QStringLiteral("Schema migrations table does not exist yet")) ||
           output.contains(QStringLiteral("NoDatabaseError")) ||
           output.contains(QStringLiteral("could not find your database"), Qt::CaseInsensitive) ||
           (output.contains(QStringLiteral("database")) && output.contains(QStringLiteral("does not exist")));
}

DatabaseInfo parseDatabaseConfig(const QString& text) {
    DatabaseInfo info;
    const YamlNode root = readDatabaseYaml(text).root;
    const std::vector<EnvironmentDatabase> databases = environmentDatabases(root, QStringLiteral("development"));
    if (databases.empty())
        return info;
    // A missing, non-scalar or empty value gives nothing, so value_or below keeps the record's
    // default, "Unknown" for adapter and database.
    auto field = [](const YamlNode& section, const QString& key) -> std::optional<QString> {
        const YamlNode* node = section.value(key);
        if (node && node->isScalar() && !node->scalar.isEmpty())
            return node->scalar;
        return std::nullopt;
    };
    const YamlNode& primary = *databases.front().section;
    info.name = databases.front().name;
    info.adapter = field(primary, QStringLiteral("adapter")).value_or(info.adapter);
    info.database = field(primary, QStringLiteral("database")).value_or(info.database);
    info.host = field(primary, QStringLiteral("host"));
    // A port that is not a whole decimal number in the range of int leaves info.port unset: "5432"
    // is stored, "abc" is not.
    if (const auto port = field(primary, QStringLiteral("port"))) {
        bool ok = false;
        const int number = port->toInt(&ok, 10);
        if (ok)
            info.port = number;
    }
    // Starts at 1 because the first database already fills the main fields; with a single database
    // the list stays empty.
    for (size_t i = 1; i < databases.size(); ++i) {
        AdditionalDatabase more{databases[i].name};
        more.adapter = field(*databases[i].section, QStringLiteral("adapter")).value_or(more.adapter);
        more.database = field(*databases[i].section, QStringLiteral("database")).value_or(more.database);
        info.additionalDatabases.push_back(std::move(more));
    }
    return info;
}

DatabaseInfo readDatabaseInfo(const QString& projectPath) {
    QFile file(QDir(projectPath).filePath(QStringLiteral("config/database.yml")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder converts only when its result becomes a QString. Naming the type here makes that
    // happen before hasError() is asked and while the bytes from readAll() still exist; auto would
    // break both.
    const QString text = decoder(file.readAll());
    if (decoder.hasError())
        return {};
    return parseDatabaseConfig(text);
}

std::vector<RailsMigration> withStatus(const std::vector<RailsMigration>& migrations, const MigrationReport& report) {
    std::vector<RailsMigration> result;
    result.reserve(migrations.size());
    for (const RailsMigration& migration : migrations) {
        RailsMigration copy = migration;
        // The copy would otherwise carry the id of its source record.
        copy.id = QUuid::createUuid();
        // The lookup uses the exact version string, so the file name and the report must write it
        // alike, leading zeros included.
        copy.status = report.versions.value(migration.timestamp, MigrationRunStatus::Unknown);
        result.push_back(std::move(copy));
    }
    return result;
}

// A match on one column brings in the whole table, not just that column. Changing the schema's
// table vector makes the returned pointers invalid.
std::vector<const DatabaseTable*> filterTables(const SchemaFile* schema, const QString& search) {
    std::vector<const DatabaseTable*> result;
    if (!schema)
        return result;
    // Only an empty search has a result size known beforehand, namely every table.
    if (search.isEmpty())
        result.reserve(schema->tables.size());
    for (const DatabaseTable& table : schema->tables) {
        const bool matches =
            search.isEmpty() || table.name.contains(search, Qt::CaseInsensitive) ||
            std::any_of(table.columns.begin(), table.columns.end(), [&search](const TableColumn& c) {
                return c.name.contains(search, Qt::CaseInsensitive);
            });
        if (matches)
            result.push_back(&table);
    }
    return result;
}

// Both name and path must match, so a schema.rb in another folder is not preferred; it can still
// be chosen as the first entry.
const SchemaFile* defaultSchema(const std::vector<SchemaFile>& files) {
    for (const SchemaFile& file : files) {
        if (file.name == QStringLiteral("schema.rb") && file.relativePath == QStringLiteral("db/schema.rb"))
            return &file;
    }
    return files.empty() ? nullptr : &files.front();
}

} // namespace velmora::database::sitetab
