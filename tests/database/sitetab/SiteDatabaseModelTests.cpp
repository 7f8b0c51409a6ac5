/*
 * Tests the model behind a site's database tab: Rails commands, migration status, and the choice
 * of schema file and table. Work is started on the model and finishes later, so the tests spin the
 * Qt event loop until its flags or signals say that it is done. The live tests run a fixture Rails
 * application and count rows through a separate SQLite connection, which checks the model's report
 * against the database itself. The wording of outcomes, the command arguments and the reading of
 * hand-written schema files are tested without that application.
 */
#include "database/DatabaseConfigReader.h"
#include "database/sitetab/SiteDatabaseModel.h"
#include "sites/rails/RailsConfigParser.h"

#include "../../rails/RailsFixture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database::sitetab;

namespace {

// Spins the event loop until `done` holds; false when it did not within a minute (a real Rails
// boot takes a few seconds).
template <typename F> bool waitFor(F done) {
    QDeadlineTimer deadline(60000);
    // Results reach the model through the event loop, so merely sleeping here would leave its
    // flags unchanged for ever.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more, so that a result delivered in the last pass before the deadline still
    // counts.
    return done();
}

// Runs a query that yields one number on a connection of its own. It returns -1 when the file
// cannot be opened or the query fails, which keeps a missing file or table apart from a count of
// 0.
int rowCount(const QString& database, const char* sql) {
    sqlite3* db = nullptr;
    int count = -1;
    // Read-only also means that a missing file is not created, so a check cannot bring about the
    // database it looks for.
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        // The statement must go before the connection, as sqlite3_close refuses while one is open.
        // Both calls accept null, and a failed open may still hand out a handle to be closed, so
        // neither depends on success.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// A version that is not in the list also gives Unknown, so expecting Up or Down proves that the
// migration was listed.
MigrationRunStatus statusOf(const SiteDatabaseModel& model, const char* version) {
    for (const RailsMigration& migration : model.migrations()) {
        if (migration.timestamp == QLatin1String(version))
            return migration.status;
    }
    return MigrationRunStatus::Unknown;
}

// Presses the header's Refresh on the Schema sub-tab and waits for the model to say that the new
// reading is in; false when it did not come within a minute.
bool refreshSchema(SiteDatabaseModel& model) {
    // The refresh acts on the tab that is selected, so the Schema tab has to be chosen first.
    model.setSelectedTab(DatabaseTab::Schema);
    QEventLoop loop;
    // Connected before the refresh is started, so its signal cannot be missed. A change announced
    // while loading is still under way does not end the wait. With the loop as context the
    // connection dies with it, and the lambda never outlives the references it holds.
    QObject::connect(&model, &SiteDatabaseModel::schemaChanged, &loop, [&] {
        if (!model.isLoadingSchema())
            loop.exit(0);
    });
    // Exit code 1 marks the timeout and makes the function return false.
    QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
    model.refreshCurrentTab();
    return loop.exec() == 0;
}

// Replaces the file with a minimal schema dump, one create_table block for each name. A failed
// ASSERT leaves only this helper and not the calling test.
void writeSchema(const QString& path, const QStringList& tables) {
    QByteArray text = "ActiveRecord::Schema[7.1].define(version: 2024_01_01_000000) do\n";
    for (const QString& table : tables)
        text += "  create_table \"" + table.toUtf8() +
                "\", force: :cascade do |t|\n    t.string \"name\"\n  end\n\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text + "end\n");
}

// "users, posts": the tables of the selected file, in its order.
template <typename Selected> std::string tableNames(const Selected& schema) {
    QStringList names;
    // The conditional yields a temporary vector, a copy or an empty one, which the range-based
    // loop keeps alive until it ends. Nothing selected therefore gives an empty string.
    for (const DatabaseTable& table : schema ? schema->tables : std::vector<DatabaseTable>{})
        names.append(table.name);
    return names.join(QStringLiteral(", ")).toStdString();
}

} // namespace

TEST(DatabaseCommandOutput, StreamsAreJoinedAndFailuresPrefixed) {
    using Ran = Result<rails::RailsCommandResult, QString>;
    // Wraps an invented exit status and the texts of both streams as if a command had run, so no
    // process is needed.
    const auto outcome = [](DatabaseCommand command, int status, const char* out, const char* err) {
        return describeOutcome(command, Ran(rails::RailsCommandResult{status, QString::fromUtf8(out), QString::fromUtf8(err)}));
    };
    // A single stream passes unchanged, trailing newline included; the "---" line in the next case
    // appears because both streams have text.
    EXPECT_EQ(outcome(DatabaseCommand::Migrate, 0, "done\n", "").text, QStringLiteral("done\n"));
    EXPECT_EQ(outcome(DatabaseCommand::Migrate, 0, "out", "err").text, QStringLiteral("out\n---\nerr"));
    // Success without any output still has to show something, so a fixed sentence takes its place.
    EXPECT_EQ(outcome(DatabaseCommand::Setup, 0, "", "").text, QStringLiteral("Command completed successfully"));
    const CommandOutcome rollback = outcome(DatabaseCommand::Rollback, 1, "", "boom");
    EXPECT_FALSE(rollback.succeeded);
    EXPECT_EQ(rollback.text, QStringLiteral("Rollback failed: boom"));
    // With a non-zero status and both streams empty there is no reason to quote, so "Command
    // failed" follows the prefix.
    EXPECT_EQ(outcome(DatabaseCommand::Reset, 2, "", "").text, QStringLiteral("Reset failed: Command failed"));
    // Here the command gave no result at all; the failure's own text follows the same prefix.
    EXPECT_EQ(describeOutcome(DatabaseCommand::Setup, Ran::failure(QStringLiteral("no such folder"))).text,
              QStringLiteral("Setup failed: no such folder"));
    // U+FFFD is the character that stands in for bytes that could not be decoded. With the flag
    // set, a note and a blank line come before the text, which itself stays as it is.
    rails::RailsCommandResult latin{0, QStringLiteral("caf\uFFFD"), QString()};
    latin.notUtf8 = true;
    EXPECT_EQ(describeOutcome(DatabaseCommand::Migrate, Ran(latin)).text,
              rails::notUtf8Note() + QStringLiteral("\n\ncaf\uFFFD"));
    EXPECT_EQ(commandArguments(DatabaseCommand::Rollback),
              (QStringList{QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rails"), QStringLiteral("db:rollback")}));
}

// The fixture application with Debian's Ruby, Rails and Bundler, against its own SQLite database.
class LiveSiteDatabase : public ::testing::Test {
protected:
    // Declared before the application, so it is set up first and torn down last.
    test::TempHome home;
    test::RailsFixtureApp app;

    // True means only that loading ended in time. A load that ended in an error returns true as
    // well, so tests look at errorMessage() themselves.
    bool load(SiteDatabaseModel& model) {
        model.loadDatabaseData();
        return waitFor([&] { return !model.isLoading(); });
    }
    bool runAndReload(SiteDatabaseModel& model, DatabaseCommand command) {
        // The wait below goes by the output being shown, so output left from an earlier command
        // would end it at once. As it does not look at success, a failed command returns true too,
        // and tests read the outcome from the text.
        model.dismissOutput();
        model.run(command);
        // The flag has to be set by run() itself, before the event loop has turned.
        EXPECT_TRUE(model.isRunning(command));
        return waitFor([&] { return model.showingMigrationOutput() && !model.isLoading(); });
    }
};

TEST_F(LiveSiteDatabase, AMissingDatabaseNeedsSetupAndMigrationsChangeTheirStatus) {
    SiteDatabaseModel model(app.site());
    ASSERT_TRUE(load(model));
    ASSERT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
    ASSERT_TRUE(model.migrationStatus());
    EXPECT_TRUE(model.migrationStatus()->needsSetup);
    // Both migrations have to be listed although there is no database yet to hold their status.
    ASSERT_EQ(model.migrations().size(), 2u);
    EXPECT_EQ(model.migrations()[0].name, QStringLiteral("Create Reviews"));
    ASSERT_TRUE(model.databaseInfo());
    EXPECT_EQ(model.databaseInfo()->database, QStringLiteral("db/development.sqlite3"));

    ASSERT_TRUE(runAndReload(model, DatabaseCommand::Migrate));
    EXPECT_FALSE(model.isRunning(DatabaseCommand::Migrate));
    EXPECT_TRUE(model.migrationOutput().contains(QStringLiteral("CreateReviews: migrated"))) << model.migrationOutput().toStdString();
    EXPECT_EQ(model.migrationStatus()->upCount, 2);
    EXPECT_EQ(statusOf(model, "20240101000002"), MigrationRunStatus::Up);

    // One rollback undoes one migration: the count of applied ones goes from 2 to 1, and
    // 20240101000002 turns from Up to Down and becomes the pending one.
    ASSERT_TRUE(runAndReload(model, DatabaseCommand::Rollback));
    EXPECT_EQ(model.migrationStatus()->upCount, 1);
    EXPECT_EQ(model.migrationStatus()->pendingMigrations, QStringList{QStringLiteral("20240101000002")});
    EXPECT_EQ(statusOf(model, "20240101000002"), MigrationRunStatus::Down);
}

TEST_F(LiveSiteDatabase, SetupLoadsTheSchemaAndTheSeeds) {
    QFile seeds(QDir(app.path()).filePath(QStringLiteral("db/seeds.rb")));
    ASSERT_TRUE(seeds.open(QIODevice::WriteOnly));
    // Raw SQL bypasses Active Record, which would otherwise fill in the two timestamps, so they
    // are given by hand.
    seeds.write("ActiveRecord::Base.connection.execute(\"INSERT INTO products (name, created_at, updated_at) "
                "VALUES ('Lamp', datetime('now'), datetime('now'))\")\n");
    // Closed before the command starts, so that the buffered text is on disk when Rails reads the
    // file.
    seeds.close();
    SiteDatabaseModel model(app.site());
    ASSERT_TRUE(runAndReload(model, DatabaseCommand::Setup));
    EXPECT_FALSE(model.migrationOutput().startsWith(QStringLiteral("Setup failed: "))) << model.migrationOutput().toStdString();
    const QString database = QDir(app.path()).filePath(QStringLiteral("db/development.sqlite3"));
    // The count tells the two steps apart: -1 would mean the schema was not loaded, 0 that the
    // seeds did not run, and 1 that both did.
    EXPECT_EQ(rowCount(database, "SELECT count(*) FROM products"), 1);
    EXPECT_FALSE(model.migrationStatus()->needsSetup);
}

TEST_F(LiveSiteDatabase, AFailedCommandKeepsTheDataAndAFailedLoadShowsWhy) {
    SiteDatabaseModel model(app.site());
    ASSERT_TRUE(load(model));
    ASSERT_TRUE(runAndReload(model, DatabaseCommand::Rollback)); // nothing to roll back on no database
    const auto before = model.migrationStatus();
    // Commands go through "bundle exec", which cannot work without a Gemfile, so both the command
    // and the load below have to fail.
    QFile::remove(QDir(app.path()).filePath(QStringLiteral("Gemfile")));
    model.run(DatabaseCommand::Migrate);
    ASSERT_TRUE(waitFor([&] { return !model.isRunning(DatabaseCommand::Migrate); }));
    EXPECT_TRUE(model.migrationOutput().startsWith(QStringLiteral("Migration failed: "))) << model.migrationOutput().toStdString();
    // The failed command must leave the status from the earlier reading as it was.
    EXPECT_EQ(model.migrationStatus(), before);
    // The helper returns true although this load fails. The reason shows up in errorMessage(),
    // while the old status stays on display.
    ASSERT_TRUE(load(model));
    EXPECT_TRUE(model.errorMessage());
    EXPECT_EQ(model.migrationStatus(), before);
}

TEST_F(LiveSiteDatabase, ACancelledCommandStopsAndSaysSo) {
    SiteDatabaseModel model(app.site());
    model.run(DatabaseCommand::Migrate);
    // No event is processed between start and cancel, so cancelling has to work however far the
    // command has got.
    model.cancel(DatabaseCommand::Migrate);
    ASSERT_TRUE(waitFor([&] { return !model.isRunning(DatabaseCommand::Migrate); }));
    EXPECT_EQ(model.migrationOutput(), QStringLiteral("Migration failed: Cancelled"));
    // Leaving stops a command still running: the model goes without waiting for Rails to finish.
    auto leaving = std::make_unique<SiteDatabaseModel>(app.site());
    leaving->run(DatabaseCommand::Setup);
    // Nothing is asserted after this; a hang or crash while the running model is destroyed is what
    // would fail the test.
    leaving.reset();
}

TEST_F(LiveSiteDatabase, SchemaFilesAreFoundAndTheChoiceKept) {
    SiteDatabaseModel model(app.site());
    model.loadSchemaFiles();
    ASSERT_TRUE(waitFor([&] { return !model.isLoadingSchema(); }));
    ASSERT_TRUE(model.selectedSchema());
    EXPECT_EQ(model.selectedSchema()->relativePath, QStringLiteral("db/schema.rb"));
    // A copy, because the refresh below reads the list anew. If the application has only one
    // schema file, this is the default one again, and the comparison at the end still holds.
    const SchemaFile other = model.schemaFiles().back();
    model.setSelectedSchema(other);
    model.setSelectedTab(DatabaseTab::Schema);
    model.refreshCurrentTab();
    ASSERT_TRUE(waitFor([&] { return !model.isLoadingSchema(); }));
    ASSERT_TRUE(model.selectedSchema());
    EXPECT_EQ(model.selectedSchema()->relativePath, other.relativePath);
}

// After a refresh the tab shows what the files hold now: the selected file as read again, and the
// default file once the selected one is gone; never the tables of the reading before.
TEST(SiteDatabaseSchema, ARefreshShowsTheNewReadingOfTheSelectedFile) {
    test::TempHome home;
    QTemporaryDir project;
    ASSERT_TRUE(QDir(project.path()).mkpath(QStringLiteral("db")));
    const QString main = project.filePath(QStringLiteral("db/schema.rb"));
    const QString cache = project.filePath(QStringLiteral("db/cache_schema.rb"));
    writeSchema(main, {QStringLiteral("users")});
    writeSchema(cache, {QStringLiteral("entries")});
    // Only a project folder is given, with no fixture application behind it, so this test depends
    // on nothing but the files written above.
    SiteDatabaseModel model(rails::RailsSiteValues{project.path()});

    ASSERT_TRUE(refreshSchema(model));
    ASSERT_EQ(model.schemaFiles().size(), 2u);
    ASSERT_TRUE(model.selectedSchema());
    // The default is db/schema.rb even though cache_schema.rb comes first by name, so the first
    // file in alphabetical order is not simply taken.
    EXPECT_EQ(model.selectedSchema()->relativePath.toStdString(), "db/schema.rb");
    // Chosen in the picker, as the screen passes it.
    for (const SchemaFile& file : model.schemaFiles()) {
        if (file.relativePath == QStringLiteral("db/cache_schema.rb"))
            model.setSelectedSchema(file);
    }
    EXPECT_EQ(tableNames(model.selectedSchema()), "entries");
    // A weak pointer watches the tables of this reading without keeping them alive. A shared one
    // would itself prevent the release that is checked further down.
    const std::weak_ptr<const std::vector<DatabaseTable>> before = model.selectedTables();
    ASSERT_FALSE(before.expired());

    model.setSelectedTable(model.selectedSchema()->tables.front()); // "entries", as the list passes it
    const QUuid chosenTable = model.selectedTable()->id;

    writeSchema(cache, {QStringLiteral("entries"), QStringLiteral("lookups")});
    ASSERT_TRUE(refreshSchema(model));
    // The chosen table is the one read again.
    ASSERT_TRUE(model.selectedTable());
    EXPECT_EQ(model.selectedTable()->name.toStdString(), "entries");
    // The same table has a new id after the refresh, so the choice cannot be carried over by id.
    // It also has to be the entry of the new reading and not a kept copy, which the next check
    // confirms.
    EXPECT_NE(model.selectedTable()->id, chosenTable);
    EXPECT_EQ(model.selectedTable()->id, model.selectedSchema()->tables.front().id);
    ASSERT_TRUE(model.selectedSchema());
    EXPECT_EQ(model.selectedSchema()->relativePath.toStdString(), "db/cache_schema.rb");
    EXPECT_EQ(tableNames(model.selectedSchema()), "entries, lookups");
    // The views derived from the selection must follow too: tables left from the earlier reading
    // would give 1 instead of 2.
    EXPECT_EQ(model.filteredTables().size(), 2u);
    EXPECT_EQ(model.selectedTables()->size(), 2u);
    // The reading it replaced is let go (its worker frees it).
    EXPECT_TRUE(model.waitIdle(std::chrono::seconds(30)));
    EXPECT_TRUE(before.expired());

    // The default file is changed in the same step. Falling back to "users, posts" then shows that
    // it was read again, where the first reading held only "users".
    ASSERT_TRUE(QFile::remove(cache));
    writeSchema(main, {QStringLiteral("users"), QStringLiteral("posts")});
    ASSERT_TRUE(refreshSchema(model));
    EXPECT_FALSE(model.selectedTable()); // its file is gone
    ASSERT_EQ(model.schemaFiles().size(), 1u);
    ASSERT_TRUE(model.selectedSchema());
    EXPECT_EQ(model.selectedSchema()->relativePath.toStdString(), "db/schema.rb");
    // The path alone would also match a copy left from an earlier reading; the id ties the
    // selection to the current list.
    EXPECT_EQ(model.selectedSchema()->id, model.schemaFiles().front().id);
    EXPECT_EQ(tableNames(model.selectedSchema()), "users, posts");

    // An empty project leaves nothing selected.
    ASSERT_TRUE(QFile::remove(main));
    // The change signal has to come even when no file is found, or this call would wait out its
    // minute and fail.
    ASSERT_TRUE(refreshSchema(model));
    EXPECT_TRUE(model.schemaFiles().empty());
    EXPECT_FALSE(model.selectedSchema());
    EXPECT_TRUE(model.filteredTables().empty());
    EXPECT_TRUE(model.waitIdle(std::chrono::seconds(30)));
}

// A multi-database config/database.yml read by every screen as Rails reads it: the primary first,
// the others as additional databases. Rails then rolls back one database at a time, as the tab
// offers it, where the plain db:rollback fails.
TEST_F(LiveSiteDatabase, AMultiDatabaseApplicationIsReadAsRailsReadsItAndRolledBackPerDatabase) {
    const QDir project(app.path());
    // The indentation inside the raw string is part of the YAML, so it must not be shifted along
    // with the surrounding code. The animals database has a migration folder of its own.
    test::writeFile(project.filePath(QStringLiteral("config/database.yml")), R"(default: &default
  adapter: sqlite3
  pool: 5
  timeout: 5000

development:
  primary:
    <<: *default
    database: db/development.sqlite3
  animals:
    <<: *default
    database: db/animals_development.sqlite3
    migrations_paths: db/animals_migrate
)");
    // One migration for animals against two for the primary, so the counts below show which
    // database was touched.
    test::writeFile(project.filePath(QStringLiteral("db/animals_migrate/20240201000001_create_dogs.rb")),
                    "class CreateDogs < ActiveRecord::Migration[6.1]\n  def change\n    create_table :dogs\n  end\nend\n");

    // What Rails itself reads: the database its models use, then the others in its own order.
    const QStringList fromRails = test::runRailsScript(
        app.path(), "used = ActiveRecord::Base.connection_db_config\n"
                    "others = ActiveRecord::Base.configurations.configs_for(env_name: 'development').reject { |c| c.name == used.name }\n"
                    "puts ([used] + others).map { |c| \"#{c.name}=#{c.database}\" }\n");
    // The literal pair is checked as well, so that an empty answer from Rails cannot pass by
    // agreeing with empty readings later on.
    ASSERT_EQ(fromRails, (QStringList{QStringLiteral("primary=db/development.sqlite3"),
                                      QStringLiteral("animals=db/animals_development.sqlite3")}));

    // The Database tab, the Rails configuration tab and the browser's connection, from the one reader.
    const DatabaseInfo info = readDatabaseInfo(app.path());
    // Each reading is brought into the same "name=path" form with the primary first, so names,
    // paths and order are compared in one step.
    QStringList tab{info.name + u'=' + info.database};
    for (const AdditionalDatabase& more : info.additionalDatabases)
        tab << more.name + u'=' + more.database;
    EXPECT_EQ(tab, fromRails);
    QStringList errors;
    const auto config = RailsConfigParser::parseDatabaseConfig(app.path(), QStringLiteral("development"), errors);
    ASSERT_TRUE(config);
    // The name "primary" is supplied by the test here, so for the first entry only the path is
    // really compared.
    QStringList configTab{QStringLiteral("primary=") + config->database.value_or(QString())};
    for (auto it = config->additionalDatabases.cbegin(); it != config->additionalDatabases.cend(); ++it)
        configTab << it.key() + u'=' + it->database.value_or(QString());
    EXPECT_EQ(configTab, fromRails);
    const auto connection = database::loadDatabaseConnectionConfig(app.path());
    ASSERT_TRUE(connection);
    // The connection needs the full path of the file, whereas the two tabs above show it relative
    // to the project.
    EXPECT_EQ(connection.value().database, project.filePath(QStringLiteral("db/development.sqlite3")));

    SiteDatabaseModel model(app.site());
    ASSERT_TRUE(runAndReload(model, DatabaseCommand::Migrate));
    const QString animals = project.filePath(QStringLiteral("db/animals_development.sqlite3"));
    const QString primary = project.filePath(QStringLiteral("db/development.sqlite3"));
    // Rails keeps one row in schema_migrations for each applied migration, so 1 and 2 mean that a
    // single migrate covered both databases.
    ASSERT_EQ(rowCount(animals, "SELECT count(*) FROM schema_migrations"), 1) << model.migrationOutput().toStdString();
    ASSERT_EQ(rowCount(primary, "SELECT count(*) FROM schema_migrations"), 2);

    // The helper returns true for a failed command as well, so the failure is read from the prefix
    // of the text.
    ASSERT_TRUE(runAndReload(model, DatabaseCommand::Rollback));
    EXPECT_TRUE(model.migrationOutput().startsWith(QStringLiteral("Rollback failed: "))) << model.migrationOutput().toStdString();
    EXPECT_EQ(commandArguments(DatabaseCommand::Rollback, QStringLiteral("animals")).last(),
              QStringLiteral("db:rollback:animals"));
    // A name like "x; rm" is not put into the task argument; the plain command is given instead.
    EXPECT_EQ(commandArguments(DatabaseCommand::Rollback, QStringLiteral("x; rm")).last(), QStringLiteral("db:rollback"));
    // Written out because runAndReload() takes no database name. The output of the failed rollback
    // has to be dismissed first, or the wait below could end on it.
    model.dismissOutput();
    model.run(DatabaseCommand::Rollback, QStringLiteral("animals"));
    ASSERT_TRUE(waitFor([&] { return model.showingMigrationOutput() && !model.isLoading(); }));
    EXPECT_FALSE(model.migrationOutput().startsWith(QStringLiteral("Rollback failed: "))) << model.migrationOutput().toStdString();
    EXPECT_EQ(rowCount(animals, "SELECT count(*) FROM schema_migrations"), 0);
    // Still 2, so neither the failed plain rollback nor the one for animals has touched the
    // primary.
    EXPECT_EQ(rowCount(primary, "SELECT count(*) FROM schema_migrations"), 2);
}

// A multi-database application whose second database is not created yet: the report lists the
// primary's rows and then fails. The rows stay, the failure belongs to the database it left out,
// and "Needs Setup" stands only because that database's file is not there.
TEST_F(LiveSiteDatabase, AFailedMultiDatabaseReportKeepsItsRowsAndNamesTheMissingDatabase) {
    const QString split = app.splitIntoTwoDatabasesWithThePrimaryMigrated();
    // An empty text stands for success here; otherwise it is shown as the reason for the failure.
    ASSERT_TRUE(split.isEmpty()) << split.toStdString();

    SiteDatabaseModel model(app.site());
    for (int load = 0; load < 2; ++load) { // the report leaves an empty file behind; it still counts as missing
        // The loop counter hides the fixture's method of the same name, hence the explicit this.
        ASSERT_TRUE(this->load(model));
        // A report that breaks off part-way is not an error of the whole tab; it is attached to
        // the second database below.
        ASSERT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
        ASSERT_TRUE(model.migrationStatus());
        EXPECT_EQ(model.migrationStatus()->upCount, 2);
        EXPECT_EQ(statusOf(model, "20240101000002"), MigrationRunStatus::Up);
        // Setup is still needed although the primary has both migrations applied, so the flag
        // cannot be derived from the count alone.
        EXPECT_TRUE(model.migrationStatus()->needsSetup);
        ASSERT_EQ(model.databases().size(), 2u);
        EXPECT_EQ(model.databases()[0].name, QStringLiteral("primary"));
        EXPECT_TRUE(model.databases()[0].reported);
        EXPECT_FALSE(model.databases()[0].error);
        EXPECT_EQ(model.databases()[1].name, QStringLiteral("animals"));
        EXPECT_FALSE(model.databases()[1].exists);
        ASSERT_TRUE(model.databases()[1].error);
        EXPECT_TRUE(model.databases()[1].error->contains(QStringLiteral("Schema migrations table does not exist yet")));
        // Only the primary passes this filter, in the second round too, when the other database's
        // file is there but empty.
        EXPECT_EQ(existingDatabases(model.databases()), QStringList{QStringLiteral("db/development.sqlite3")});
    }
}
