/*
 * Checks the text and file readers behind a project's database tab, without starting Rails or
 * opening a window. Names of files in db/migrate become migrations, a status report's text becomes
 * counts and a map of versions, and withStatus joins the two. From config/database.yml come the
 * connection details and the list of development databases, whose need for setup is judged by the
 * files on disk and by what a report says. Tests that need files build a temporary project with
 * touch.
 */
#include "database/sitetab/DevelopmentDatabases.h"
#include "database/sitetab/SiteDatabaseRecords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database::sitetab;

namespace {

// Parent folders are made first, since QFile::open does not create them. WriteOnly truncates, so a
// second call on a path replaces its content. A failed ASSERT_TRUE returns from this helper alone;
// the calling test carries on.
void touch(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(MigrationFiles, NamesGiveVersionAndWords) {
    const auto created = migrationFromFileName(QStringLiteral("20240101000001_create_users.rb"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->timestamp, QStringLiteral("20240101000001"));
    EXPECT_EQ(created->name, QStringLiteral("Create Users"));
    EXPECT_EQ(created->filename, QStringLiteral("20240101000001_create_users.rb"));
    EXPECT_EQ(created->status, MigrationRunStatus::Unknown);
    EXPECT_FALSE(migrationFromFileName(QStringLiteral("2024010100000_create_users.rb")));
    const auto bare = migrationFromFileName(QStringLiteral("20240101000001.rb"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, QString());
    EXPECT_EQ(migrationFromFileName(QStringLiteral("20240101000001_ADD_sku.rb"))->name, QStringLiteral("Add Sku"));
}

TEST(MigrationFiles, FolderGivesRubyFilesNewestFirst) {
    QTemporaryDir project;
    EXPECT_TRUE(readMigrations(project.path()).migrations.empty());
    EXPECT_FALSE(readMigrations(project.path()).error);
    const QString folder = project.filePath(QStringLiteral("db/migrate/"));
    touch(folder + QStringLiteral("20240101000001_create_users.rb"));
    touch(folder + QStringLiteral("20240301000000_add_email.rb"));
    // Of the five files made here, three are passed over: this one has thirteen digits where a
    // version has fourteen, and the next two have no version at all.
    touch(folder + QStringLiteral("2024030100000_too_short.rb"));
    touch(folder + QStringLiteral("README"));
    touch(folder + QStringLiteral(".keep"));
    const MigrationListing listing = readMigrations(project.path());
    ASSERT_FALSE(listing.error);
    ASSERT_EQ(listing.migrations.size(), 2u);
    EXPECT_EQ(listing.migrations[0].timestamp, QStringLiteral("20240301000000"));
    EXPECT_EQ(listing.migrations[1].timestamp, QStringLiteral("20240101000001"));
    const MigrationListing again = readMigrations(project.path());
    // Two reads of one unchanged file give different ids, so an id cannot be used to find a
    // migration again after a reload; the name stays the same.
    EXPECT_NE(again.migrations[0].id, listing.migrations[0].id);
    EXPECT_EQ(again.migrations[0].name, listing.migrations[0].name);
}

TEST(MigrationStatusReport, RowsAreCountedAndMapped) {
    // Four rows go in and three are counted: the last has a version but no name, so it adds
    // neither to downCount nor to the map. The state is read without regard to case, so UP counts
    // as up, and a tab inside a name does not spoil its row.
    const QString text = QStringLiteral("\ndatabase: db/development.sqlite3\n\n Status   Migration ID    Migration Name\n"
                                        "--------------------------------------------------\n"
                                        "   up     20240101000001  Create products\n"
                                        "  down    20240101000002  Create reviews\n"
                                        "   UP     20240101000003  Add\tsku\n"
                                        "  down    20240101000004\n");
    const MigrationReport report = parseMigrationStatus(text);
    EXPECT_EQ(report.status.upCount, 2);
    EXPECT_EQ(report.status.downCount, 1);
    EXPECT_EQ(report.status.pendingMigrations, QStringList{QStringLiteral("20240101000002")});
    EXPECT_FALSE(report.status.needsSetup);
    EXPECT_EQ(report.versions.value(QStringLiteral("20240101000003")), MigrationRunStatus::Up);
    EXPECT_FALSE(report.versions.contains(QStringLiteral("20240101000004")));

    // Headings without a single row leave both counts at zero and turn needsSetup true.
    const MigrationReport empty = parseMigrationStatus(QStringLiteral(
        "database: db/development.sqlite3\n Status   Migration ID    Migration Name\n--------\n"));
    EXPECT_EQ(empty.status, (MigrationStatus{0, 0, {}, true}));

    // The first version is in the report above as down. The second is not there, so it keeps the
    // Unknown status its file name gave it.
    std::vector<RailsMigration> migrations{*migrationFromFileName(QStringLiteral("20240101000002_b.rb")),
                                           *migrationFromFileName(QStringLiteral("20990101000000_c.rb"))};
    const auto marked = withStatus(migrations, report);
    EXPECT_EQ(marked[0].status, MigrationRunStatus::Down);
    EXPECT_EQ(marked[1].status, MigrationRunStatus::Unknown);
    EXPECT_NE(marked[0].id, migrations[0].id);
}

TEST(MigrationStatusReport, AMissingDatabaseIsRecognised) {
    // Two different wordings count as a missing database. The third failure is about a command and
    // must not be taken for one.
    EXPECT_TRUE(reportsMissingDatabase(QStringLiteral("Schema migrations table does not exist yet.\n")));
    EXPECT_TRUE(reportsMissingDatabase(QStringLiteral("ActiveRecord::NoDatabaseError: FATAL:  database \"x\" does not exist")));
    EXPECT_FALSE(reportsMissingDatabase(QStringLiteral("bundler: command not found: rails")));
}

TEST(DatabaseConfig, DevelopmentSectionIsScanned) {
    struct Case {
        const char* text;
        DatabaseInfo expected;
    };
    // A missing adapter or database reads as Unknown, while a missing host or port stays empty. A
    // port may be quoted or followed by a comment, but text that is no number gives none, and a
    // later blank port wipes out an earlier 5432. With nested entries the first fills the main
    // fields and the others go to the list. ERB lines between keys are skipped, yet an ERB value
    // is kept as written.
    const Case cases[] = {
        {"default: &default\n  adapter: sqlite3\ndevelopment:\n  <<: *default\n  database: db/dev.sqlite3\n",
         {QStringLiteral("sqlite3"), QStringLiteral("db/dev.sqlite3"), std::nullopt, std::nullopt}},
        {"development:\n  adapter: postgresql\n  host: localhost\n  port: 5432\n",
         {QStringLiteral("postgresql"), QStringLiteral("Unknown"), QStringLiteral("localhost"), 5432}},
        {"development:\n  port: \"5432\"\n", {QStringLiteral("Unknown"), QStringLiteral("Unknown"), std::nullopt, 5432}},
        {"development:\n  port: 5432 # local\n", {QStringLiteral("Unknown"), QStringLiteral("Unknown"), std::nullopt, 5432}},
        {"development:\n  port: local\n", {QStringLiteral("Unknown"), QStringLiteral("Unknown"), std::nullopt, std::nullopt}},
        {"development:\n  port: 5432\n  port:\n", {QStringLiteral("Unknown"), QStringLiteral("Unknown"), std::nullopt, std::nullopt}},
        {"development:\n  primary:\n    database: one\n  cache:\n    database: two\ntest:\n  database: three\n",
         {QStringLiteral("Unknown"), QStringLiteral("one"), std::nullopt, std::nullopt,
          {{QStringLiteral("cache"), QStringLiteral("Unknown"), QStringLiteral("two")}}}},
        // As in Rails, the first database listed is the one the models use, whatever its name.
        {"development:\n  animals:\n    adapter: sqlite3\n    database: db/animals.sqlite3\n  primary:\n"
         "    adapter: sqlite3\n    database: db/primary.sqlite3\n",
         {QStringLiteral("sqlite3"), QStringLiteral("db/animals.sqlite3"), std::nullopt, std::nullopt,
          {{QStringLiteral("primary"), QStringLiteral("sqlite3"), QStringLiteral("db/primary.sqlite3")}},
          QStringLiteral("animals")}},
        {"default: &default\n  adapter: postgresql\n<% if ENV[\"DB_HOST\"] %>\n  host: db\n<% end %>\ndevelopment:\n  <<: *default\n  database: app_development\n",
         {QStringLiteral("postgresql"), QStringLiteral("app_development"), QStringLiteral("db"), std::nullopt}},
        {"development:\n  database: <%= ENV['DB'] %>\n",
         {QStringLiteral("Unknown"), QStringLiteral("<%= ENV['DB'] %>"), std::nullopt, std::nullopt}},
        {"production:\n  adapter: mysql2\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDatabaseConfig(QString::fromUtf8(c.text)), c.expected) << c.text;
    QTemporaryDir project;
    EXPECT_EQ(readDatabaseInfo(project.path()), DatabaseInfo{});
}

TEST(DatabaseTabTexts, OnlyTheExactTextsAreAccepted) {
    EXPECT_FALSE(databaseTabFromText(QStringLiteral("management")));
    EXPECT_EQ(databaseTabFromText(QStringLiteral("Query Builder")), DatabaseTab::QueryBuilder);
    EXPECT_EQ(databaseTabFromText(QStringLiteral("Database Browser")), DatabaseTab::Browser);
    EXPECT_EQ(viewModeFromText(QStringLiteral("Diagram")), SchemaViewMode::Diagram);
    EXPECT_FALSE(viewModeFromText(QStringLiteral("list")));
}

TEST(SchemaTables, SearchMatchesTableAndColumnNames) {
    SchemaFile file;
    DatabaseTable users;
    users.name = QStringLiteral("users");
    DatabaseTable posts;
    posts.name = QStringLiteral("posts");
    posts.columns.push_back(TableColumn{.name = QStringLiteral("user_id")});
    DatabaseTable tags;
    tags.name = QStringLiteral("tags");
    file.tables = {users, posts, tags};
    EXPECT_EQ(filterTables(&file, QString()).size(), 3u);
    // users matches by its name and posts by its user_id column, both regardless of case; tags
    // drops out, which leaves two.
    EXPECT_EQ(filterTables(&file, QStringLiteral("USER")).size(), 2u);
    // A space is a real search text; it is not trimmed to an empty one, which would bring back
    // three tables.
    EXPECT_EQ(filterTables(&file, QStringLiteral(" ")).size(), 0u);
    EXPECT_TRUE(filterTables(nullptr, QString()).empty());

    SchemaFile engine;
    engine.name = QStringLiteral("schema.rb");
    engine.relativePath = QStringLiteral("engines/blog/db/schema.rb");
    SchemaFile main = engine;
    main.relativePath = QStringLiteral("db/schema.rb");
    // Both files share a name, so the relative path decides: db/schema.rb wins although the
    // engine's file is listed first. Alone, the engine's file is the default, and an empty list
    // gives none.
    EXPECT_EQ(defaultSchema({engine, main})->relativePath, QStringLiteral("db/schema.rb"));
    EXPECT_EQ(defaultSchema({engine})->relativePath, engine.relativePath);
    EXPECT_FALSE(defaultSchema({}));
}

// "Needs Setup" follows the database files: a missing or empty SQLite file needs it, an existing
// one never does, whatever a failing report says; server databases go by the report's words.
TEST(DevelopmentDatabases, SetupIsNeededOnlyWhereTheFileIsMissing) {
    QTemporaryDir project;
    // The first two databases take sqlite3 from the shared block by the merge key; the third sets
    // an adapter of its own and so has no file to look for.
    touch(project.filePath(QStringLiteral("config/database.yml")),
          "default: &default\n  adapter: sqlite3\n"
          "development:\n  primary:\n    <<: *default\n    database: db/development.sqlite3\n"
          "  animals:\n    <<: *default\n    database: db/animals.sqlite3\n"
          "  cache:\n    adapter: postgresql\n    database: shop_cache\n");
    touch(project.filePath(QStringLiteral("db/development.sqlite3")), "SQLite format 3");
    touch(project.filePath(QStringLiteral("db/animals.sqlite3"))); // empty, as a report leaves it
    std::vector<DatabaseState> databases = readDevelopmentDatabases(project.path());
    ASSERT_EQ(databases.size(), 3u);
    EXPECT_TRUE(databases[0].isFile && databases[0].exists);
    EXPECT_TRUE(databases[1].isFile && !databases[1].exists);
    EXPECT_FALSE(databases[2].isFile);
    // The flags say that the report names no missing database and that it has rows. Setup is
    // needed all the same, because the animals file is empty.
    EXPECT_TRUE(needsSetup(databases, false, true));
    // A server database has no file to check and is listed as existing, by its database name.
    EXPECT_EQ(existingDatabases(databases), (QStringList{QStringLiteral("db/development.sqlite3"), QStringLiteral("shop_cache")}));

    const QString report = QStringLiteral("\ndatabase: db/development.sqlite3\n\n Status   Migration ID    Migration Name\n"
                                          "--------------------------------------------------\n"
                                          "   up     20240101000001  Create products\n"
                                          "  down    20240101000002  Create reviews\n\n"
                                          "Schema migrations table does not exist yet.\n");
    const auto sections = statusSections(report);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].database, QStringLiteral("db/development.sqlite3"));
    EXPECT_EQ(sections[0].upCount, 1);
    EXPECT_EQ(sections[0].downCount, 1);
    // With no error output, the reason is taken from the report itself, here the line after the
    // rows. When there is error output it wins, trimmed of the space around it.
    const QString failure = statusFailureText(report, QString());
    EXPECT_EQ(failure, QStringLiteral("Schema migrations table does not exist yet."));
    EXPECT_EQ(statusFailureText(report, QStringLiteral(" boom\n")), QStringLiteral("boom"));
    // The database that has a section is marked as reported and stays free of the failure, which
    // goes to the two without one.
    mergeStatus(databases, sections, failure);
    EXPECT_TRUE(databases[0].reported);
    EXPECT_FALSE(databases[0].error);
    EXPECT_EQ(databases[1].error, failure);
    EXPECT_EQ(databases[2].error, failure);

    // One database, there: a failing report that says "missing" asks for no setup.
    QTemporaryDir single;
    touch(single.filePath(QStringLiteral("config/database.yml")),
          "development:\n  adapter: sqlite3\n  database: db/development.sqlite3\n");
    std::vector<DatabaseState> one = readDevelopmentDatabases(single.path());
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, QStringLiteral("primary"));
    EXPECT_TRUE(needsSetup(one, true, false)); // not there yet
    touch(single.filePath(QStringLiteral("db/development.sqlite3")), "SQLite format 3");
    // The list is a snapshot of the disk, so the new file is seen only after another read.
    one = readDevelopmentDatabases(single.path());
    EXPECT_FALSE(needsSetup(one, true, false));
    mergeStatus(one, statusSections(QStringLiteral("   up     20240101000001  Create products\n")), std::nullopt);
    EXPECT_TRUE(one[0].reported);
    EXPECT_EQ(one[0].upCount, 1);
    // A server database: the report decides, and only without rows.
    const std::vector<DatabaseState> server{{QStringLiteral("primary"), QStringLiteral("shop")}};
    // The first flag is a report that speaks of a missing database, the second is whether it has
    // rows. Rows prove that the database is there, and without the words nothing points to a
    // missing one.
    EXPECT_TRUE(needsSetup(server, true, false));
    EXPECT_FALSE(needsSetup(server, true, true));
    EXPECT_FALSE(needsSetup(server, false, false));
}
