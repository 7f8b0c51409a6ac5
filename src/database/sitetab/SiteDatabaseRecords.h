#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmora::database::sitetab {

// The state of one migration in the development database.
enum class MigrationRunStatus { Up, Down, Unknown };

QString badgeText(MigrationRunStatus status);   // "Applied", "Pending", "Unknown"
QString badgeSymbol(MigrationRunStatus status); // checkmark.circle.fill, clock.fill, questionmark.circle.fill

// One Ruby file of db/migrate. `id` is new each time a record is built.
struct RailsMigration {
    QUuid id = QUuid::createUuid();
    QString timestamp; // the migration version
    QString name;      // the rest of the file name, word by word capitalised
    QString filename;  // with its .rb extension
    MigrationRunStatus status = MigrationRunStatus::Unknown;
};

// A summary of one run of the status report.
struct MigrationStatus {
    int upCount = 0;
    int downCount = 0;
    QStringList pendingMigrations;
    bool needsSetup = false;

    friend bool operator==(const MigrationStatus&, const MigrationStatus&) = default;
};

// The status report read: the summary and, per version, its state.
struct MigrationReport {
    MigrationStatus status;
    QHash<QString, MigrationRunStatus> versions;
};

// A further database of a multi-database section, by its name there (animals).
struct AdditionalDatabase {
    QString name;
    QString adapter = QStringLiteral("Unknown");
    QString database = QStringLiteral("Unknown");

    friend bool operator==(const AdditionalDatabase&, const AdditionalDatabase&) = default;
};

// The development database as config/database.yml describes it: the primary one, and the others
// of a multi-database section in file order.
struct DatabaseInfo {
    QString adapter = QStringLiteral("Unknown");
    QString database = QStringLiteral("Unknown");
    std::optional<QString> host;
    std::optional<int> port;
    std::vector<AdditionalDatabase> additionalDatabases;
    QString name = QStringLiteral("primary"); // its name in a multi-database section

    friend bool operator==(const DatabaseInfo&, const DatabaseInfo&) = default;
};

// The tab's sub-tabs, in the order the bar shows them.
enum class DatabaseTab { Management, Schema, QueryBuilder, Browser };
inline constexpr DatabaseTab kAllDatabaseTabs[] = {DatabaseTab::Management, DatabaseTab::Schema,
                                                   DatabaseTab::QueryBuilder, DatabaseTab::Browser};
QString tabText(DatabaseTab tab);
QString tabSymbol(DatabaseTab tab);
std::optional<DatabaseTab> databaseTabFromText(const QString& text);

// How the schema browser shows the tables.
enum class SchemaViewMode { List, Diagram };
QString viewModeText(SchemaViewMode mode);
QString viewModeSymbol(SchemaViewMode mode);
std::optional<SchemaViewMode> viewModeFromText(const QString& text);

// The migration a file name stands for; none when the version part is shorter than 14 characters.
std::optional<RailsMigration> migrationFromFileName(const QString& fileName);
// The .rb files of a project's db/migrate as migrations, newest first, all of unknown status. A
// missing folder gives none; a folder that cannot be listed is an error with the reason.
struct MigrationListing {
    std::vector<RailsMigration> migrations;
    std::optional<QString> error;
};
MigrationListing readMigrations(const QString& projectPath);

// Reads the text of `db:migrate:status`.
MigrationReport parseMigrationStatus(const QString& text);
// True when a failing status report says the database or its migrations table is not there yet.
bool reportsMissingDatabase(const QString& output);

// Reads the development section of config/database.yml through the one database.yml reader (anchors,
// merge keys and ERB lines as Rails reads them, a multi-database section's databases primary first).
DatabaseInfo parseDatabaseConfig(const QString& text);
// The database information of the project; "Unknown" values when the file is missing or unreadable.
DatabaseInfo readDatabaseInfo(const QString& projectPath);

// The migrations with their state from the report (unknown when the report does not list them).
std::vector<RailsMigration> withStatus(const std::vector<RailsMigration>& migrations, const MigrationReport& report);

// The tables of `schema` whose name, or one of whose columns' names, holds `search` (letter case
// ignored); all of them for an empty search, none without a file. They point into `schema`.
std::vector<const DatabaseTable*> filterTables(const SchemaFile* schema, const QString& search);

// The file a fresh discovery selects: db/schema.rb, else the first one, else none.
const SchemaFile* defaultSchema(const std::vector<SchemaFile>& files);

} // namespace velmora::database::sitetab
