/*
 * Feeds database.yml text to parseDatabaseYAML and compares the resulting connection config, or
 * the error message when the text cannot be used. The early tests use inline YAML, one goes
 * through loadDatabaseConnectionConfig with a real project folder, and the last runs the
 * connection reader and RailsConfigParser side by side over fixture files. Cases that must succeed
 * with inline text go through parsed(); failing ones call the parser directly so that they can
 * look at the error. The fixture texts are also rewritten with ERB control lines or tabs before
 * both readers see them.
 */
#include "database/DatabaseConfigReader.h"

#include "DatabaseTestSupport.h"
#include "sites/rails/RailsConfigParser.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmora::database;

namespace {
// A parse failure is recorded without stopping the test, and the caller gets a default config, so
// value() is not read from a failed result. The default project folder supplies the /work/app
// prefix that the expected SQLite paths carry.
DatabaseConnectionConfig parsed(const char* yaml, const QString& project = QStringLiteral("/work/app")) {
    auto config = parseDatabaseYAML(QString::fromUtf8(yaml), project);
    EXPECT_TRUE(config.ok()) << (config.ok() ? "" : config.error().message().toStdString());
    return config.ok() ? config.value() : DatabaseConnectionConfig{};
}
} // namespace

// The development section writes only its database itself; adapter and timeout reach it through
// the merge key. The test section comes later with its own path, so a reader that let the last
// section win would give storage/test.sqlite3.
TEST(DatabaseConfig, FollowsAnchorsAndMergeKeys) {
    const auto config = parsed("default: &default\n"
                               "  adapter: sqlite3\n"
                               "  pool: <%= ENV.fetch(\"RAILS_MAX_THREADS\") { 5 } %>\n"
                               "  timeout: 5000\n"
                               "\n"
                               "development:\n"
                               "  <<: *default\n"
                               "  database: storage/development.sqlite3\n"
                               "\n"
                               "test:\n"
                               "  <<: *default\n"
                               "  database: storage/test.sqlite3\n");
    EXPECT_EQ(config.adapter, QStringLiteral("sqlite3"));
    EXPECT_EQ(config.database, QStringLiteral("/work/app/storage/development.sqlite3"));
    EXPECT_EQ(config.timeout, 5000);
    EXPECT_FALSE(config.pool); // an ERB tag is no number
}

TEST(DatabaseConfig, ReadsServerSettings) {
    const auto config = parsed("development:\n"
                               "  adapter: postgresql\n"
                               "  host: localhost\n"
                               "  port: 5432\n"
                               "  database: app_dev\n"
                               "  username: dev\n"
                               "  password: \"s3cret\"\n"
                               "  sslmode: disable\n"
                               "  encoding: unicode\n"
                               "  pool: 5\n");
    // The adapter text stays available as a string, while adapterType() turns it into the enum
    // value that the rest of the code can switch on.
    EXPECT_EQ(config.adapterType(), DatabaseAdapterType::Postgresql);
    EXPECT_EQ(config.host, QStringLiteral("localhost"));
    EXPECT_EQ(config.port, 5432);
    EXPECT_EQ(config.database, QStringLiteral("app_dev")); // server names stay as written
    EXPECT_EQ(config.username, QStringLiteral("dev"));
    // The quotes belong to the YAML syntax, so the password arrives without them.
    EXPECT_EQ(config.password, QStringLiteral("s3cret"));
    EXPECT_EQ(config.sslmode, QStringLiteral("disable"));
    EXPECT_EQ(config.encoding, QStringLiteral("unicode"));
    EXPECT_EQ(config.pool, 5);
}

TEST(DatabaseConfig, DatabasePaths) {
    // Pairs of YAML text and the path expected under /work/app. Most rows name no adapter and
    // still have their relative path resolved, so a missing adapter is treated like SQLite. An
    // absolute path such as /var/db/dev.sqlite3 must come through without the project prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"development:\n  database: \"db/dev.sqlite3\"\n", "/work/app/db/dev.sqlite3"},
        {"development:\n  database: 'db/dev.sqlite3'\n", "/work/app/db/dev.sqlite3"},
        {"development:\n  database: /var/db/dev.sqlite3\n", "/var/db/dev.sqlite3"},
        // Any SQLite adapter name resolves a relative path against the project.
        {"development:\n  adapter: sqlite\n  database: db/dev.sqlite3\n", "/work/app/db/dev.sqlite3"},
        // A comment after the value is not part of it.
        {"development:\n  database: db/dev.sqlite3 # local only\n", "/work/app/db/dev.sqlite3"},
        // Multi-database development sections open the primary database.
        {"development:\n  primary:\n    database: db/primary.sqlite3\n  cache:\n    database: "
         "db/cache.sqlite3\n",
         "/work/app/db/primary.sqlite3"},
        {"development: &development\n  database: db/anchored.sqlite3\n", "/work/app/db/anchored.sqlite3"},
    };
    // The YAML is printed on a mismatch because the rows share one assertion, and the loop goes on
    // to the remaining rows.
    for (const auto& [yaml, path] : cases)
        EXPECT_EQ(parsed(yaml).database, QString::fromUtf8(path)) << yaml;
}

TEST(DatabaseConfig, NumbersThatAreNotNumbersAreNone) {
    // A value must be a number as a whole: 5x gives no pool at all rather than 5. A minus sign is
    // part of the number, and the parser applies no lower limit to the timeout, so -20 is kept.
    const auto config = parsed("development:\n  database: x.db\n  port: abc\n  pool: 5x\n  timeout: -20\n");
    EXPECT_FALSE(config.port);
    EXPECT_FALSE(config.pool);
    EXPECT_EQ(config.timeout, -20);
}

TEST(DatabaseConfig, ClearErrorsForFilesThatNameNoDatabase) {
    const std::pair<const char*, const char*> cases[] = {
        {"test:\n  database: db/test.sqlite3\n", "config/database.yml has no development section"},
        {"development:\n  adapter: sqlite3\n",
         "the development section of config/database.yml names no database"},
        {"development:\n  <<: *missing\n", "config/database.yml line 2"},
    };
    for (const auto& [yaml, message] : cases) {
        auto config = parseDatabaseYAML(QString::fromUtf8(yaml), QStringLiteral("/p"));
        // A fatal check, because the lines below read error(), which needs a failed result.
        ASSERT_FALSE(config.ok()) << yaml;
        EXPECT_EQ(config.error().kind, DatabaseAdapterError::Kind::ConfigurationError);
        // Only the start of the message is compared: the last row fixes the line number but leaves
        // the wording after it open.
        EXPECT_TRUE(config.error().message().startsWith(QStringLiteral("Database configuration error: ") +
                                                        QString::fromUtf8(message)))
            << config.error().message().toStdString();
    }
}

TEST(DatabaseConfig, LoadsFromTheProjectFolder) {
    velmora::test::DatabaseProject project;
    // This has to run before the first write, while the new project folder still has no
    // config/database.yml. The message must give the full path that was tried.
    auto missing = loadDatabaseConnectionConfig(project.path());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(),
              QStringLiteral("Database configuration error: Database configuration not found at: ") +
                  project.path() + QStringLiteral("/config/database.yml"));

    project.writeDatabaseYml("development:\n  adapter: sqlite3\n  database: db/development.sqlite3\n");
    auto config = loadDatabaseConnectionConfig(project.path());
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config.value().database, project.path() + QStringLiteral("/db/development.sqlite3"));

    // The bytes FF and FE cannot occur in UTF-8. The loader has to report them instead of letting
    // replacement characters end up in a database path.
    project.writeDatabaseYml("development:\n  database: \xff\xfe\n");
    auto invalid = loadDatabaseConnectionConfig(project.path());
    ASSERT_FALSE(invalid.ok());
    EXPECT_TRUE(invalid.error().message().contains(QStringLiteral("not valid UTF-8")));
}

namespace {

// If the file cannot be opened the text is empty, and the caller's check for the merge key then
// ends the test.
QString fixtureText(const QString& name) {
    QFile file(velmora::test::fixturePath(QStringLiteral("database_yml/") + name + QStringLiteral(".yml")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// ERB control lines where hand-edited files have them: a comment tag, a condition around a key,
// and a tag spanning lines, each inside the development section after its merge key.
QString withControlLines(QString text) {
    // The search text includes the two-space indentation, so this must be given the text before
    // any tabs are put in. Where the two lines are not found, replace() changes nothing and the
    // result equals the input.
    text.replace(QStringLiteral("development:\n  <<: *default\n"),
                 QStringLiteral("<%# Settings for local work %>\n"
                                "development:\n  <<: *default\n"
                                "<% if ENV[\"DB_HOST\"] %>\n  host: <%= ENV[\"DB_HOST\"] %>\n<% end %>\n"
                                "  <%\n    # a note\n  %>\n"));
    return text;
}

// Indentation by tabs instead of two spaces.
QString withTabs(QString text) {
    // With (?m) the ^ matches at the start of each line, so one pair of spaces per line is
    // replaced: four leading spaces become a tab and two spaces. The expression is static so that
    // it is compiled once.
    static const QRegularExpression twoSpaces(QStringLiteral("(?m)^  "));
    return text.replace(twoSpaces, QStringLiteral("\t"));
}

} // namespace

// Files written by `rails new --database=<option>`: both readers find the adapter that only the
// merge key brings, with and without ERB control lines and with tab indentation.
TEST(DatabaseConfig, BothReadersReadGeneratedFilesAlike) {
    // The option picks the fixture file, and the adapter is what both readers must report. The two
    // can differ: jdbcmysql writes mysql, while mysql writes mysql2.
    struct Case {
        const char* option;
        const char* adapter;
        const char* database; // nullptr: the development section names a URL instead
    };
    const Case cases[] = {
        {"sqlite3", "sqlite3", "db/development.sqlite3"},
        {"mysql", "mysql2", "app_mysql_development"},
        {"postgresql", "postgresql", "app_postgresql_development"},
        {"oracle", "oracle_enhanced", "app_oracle_development"},
        {"sqlserver", "sqlserver", "app_sqlserver_development"},
        {"jdbcmysql", "mysql", "app_jdbcmysql_development"},
        {"jdbcsqlite3", "sqlite3", "db/development.sqlite3"},
        {"jdbcpostgresql", "postgresql", "app_jdbcpostgresql_development"},
        {"jdbc", "jdbc", nullptr},
    };
    for (const Case& c : cases) {
        const QString generated = fixtureText(QString::fromLatin1(c.option));
        // Without this line in the fixture the adapter would not come from the merge key, and the
        // comparisons below would no longer test what they are for.
        ASSERT_TRUE(generated.contains(QStringLiteral("<<: *default"))) << c.option;
        for (const QString& text : {generated, withControlLines(generated), withTabs(generated)}) {
            // Lasts for one pass of the loop, so a failure below shows both the option and the
            // exact variant of the text.
            SCOPED_TRACE(std::string(c.option) + "\n" + text.toStdString());
            // Made anew for each variant, so an error from one text cannot be counted against the
            // next.
            QStringList errors;
            const auto app = velmora::RailsConfigParser::parseDatabaseYAML(text, QStringLiteral("development"), errors);
            ASSERT_TRUE(app.has_value()) << errors.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(app->adapter, QString::fromLatin1(c.adapter));
            EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

            const auto connection = parseDatabaseYAML(text, QStringLiteral("/p"));
            // Here the readers part ways. A section with only a URL is an error for the connection
            // reader, which needs a database, while the Rails reader succeeds and leaves the
            // database unset. The continue keeps value() below from being called on the failed
            // result.
            if (!c.database) {
                EXPECT_FALSE(connection.ok());
                EXPECT_EQ(app->database, std::nullopt);
                continue;
            }
            ASSERT_TRUE(connection.ok()) << connection.error().message().toStdString();
            EXPECT_EQ(connection.value().adapter, QString::fromLatin1(c.adapter));
            // The Rails reader keeps the name as written, so it can be compared in full, while the
            // connection reader may have put /p in front of it.
            EXPECT_EQ(app->database, QString::fromLatin1(c.database));
            // A relative SQLite path is resolved against the project folder.
            EXPECT_TRUE(connection.value().database.endsWith(QString::fromLatin1(c.database)));
        }
    }
}
