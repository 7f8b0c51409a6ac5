/*
 * Checks how the settings of a Rails application are read from database.yml, the Gemfile and
 * config/application.rb, separately and together through readAppInfo. The text of database.yml
 * goes to a YAML reader first; where that gives up, a line reader looks for the same settings, and
 * several tests aim at that second path. Problems are appended to an error list owned by the
 * caller. The list isn't cleared between calls, so tests that share one see the messages add up.
 */
#include "sites/rails/RailsConfigParser.h"

#include "support/TempHome.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<DatabaseConfig> readYaml(const QString& text, const QString& environment, QStringList& errors) {
    return RailsConfigParser::parseDatabaseYAML(text, environment, errors);
}

// Leaves all other settings unset, which lets the display name and the connection string be tested
// without parsing.
DatabaseConfig adapterOnly(const QString& adapter) {
    DatabaseConfig config;
    config.adapter = adapter;
    return config;
}

} // namespace

TEST(RailsConfigParser, readsTheBlogApplication) {
    const RailsAppInfo info = RailsConfigParser::readAppInfo(fixturePath(u"rails/blog"_s), u"development"_s);
    EXPECT_TRUE(info.errors.isEmpty()) << info.errors.join(u'\n').toStdString();
    ASSERT_TRUE(info.databaseConfig);
    const DatabaseConfig& db = *info.databaseConfig;
    // The adapter and the pool come through the merge of the default anchor.
    EXPECT_EQ(db.adapter, u"postgresql");
    EXPECT_EQ(db.adapterDisplayName(), u"PostgreSQL");
    EXPECT_EQ(db.database, u"blog_development"_s);
    EXPECT_EQ(db.host, u"localhost"_s);
    EXPECT_EQ(db.port, 5432);
    EXPECT_EQ(db.encoding, u"unicode"_s);
    EXPECT_EQ(db.pool, std::nullopt); // an ERB tag is no number
    EXPECT_EQ(db.timeout, 5000);
    EXPECT_EQ(db.username, std::nullopt);
    EXPECT_EQ(db.connectionString(), u"localhost:5432/blog_development");
    // The additional databases are keyed by their name in the section. Comparing the whole map
    // also catches an entry too many.
    EXPECT_EQ(db.additionalDatabases,
              (QMap<QString, DatabaseConnection>{
                  {u"analytics_database"_s,
                   DatabaseConnection{u"mysql2"_s, u"blog_analytics"_s, u"analytics.internal"_s, 3306}}}));
    EXPECT_TRUE(info.hasMultipleDatabases);

    EXPECT_EQ(info.environment, u"development");
    EXPECT_EQ(info.rubyVersion, u"3.3.0"_s);
    EXPECT_EQ(info.railsVersion, u"~> 7.1.3"_s);
    EXPECT_FALSE(info.webpackerInstalled);
    EXPECT_TRUE(info.importmapInstalled);
    EXPECT_TRUE(info.hotwireInstalled); // turbo-rails
    EXPECT_EQ(info.applicationName, u"Blog"_s);
    EXPECT_EQ(info.cacheStore, u"redis_cache_store"_s);
    EXPECT_EQ(info.activeJobAdapter, u"sidekiq"_s);
    EXPECT_EQ(info.sessionStore, std::nullopt); // a method call, not an assignment
    EXPECT_EQ(info.actionMailerDeliveryMethod, u"smtp"_s);
    EXPECT_EQ(info.assetsPipeline, std::nullopt);
}

TEST(RailsConfigParser, missingFilesAreReportedInReadingOrder) {
    QTemporaryDir project;
    const RailsAppInfo info = RailsConfigParser::readAppInfo(project.path(), u"development"_s);
    // A missing file doesn't end the reading: each of the three readers adds its own message, in
    // this order.
    EXPECT_EQ(info.errors, (QStringList{u"database.yml not found"_s, u"Gemfile not found"_s,
                                        u"config/application.rb not found"_s}));
    EXPECT_EQ(info.databaseConfig, std::nullopt);
    EXPECT_FALSE(info.hasMultipleDatabases);
    EXPECT_EQ(info.railsVersion, std::nullopt);
    EXPECT_EQ(info.applicationName, std::nullopt);
}

TEST(RailsConfigParser, unreadableFilesAreReportedWithTheirReason) {
    QTemporaryDir project;
    // The bytes 0xFF and 0xFE can't occur in UTF-8, so the file exists but can't be decoded. That
    // must be told apart from a file that is not found.
    writeFile(project.filePath(u"config/database.yml"_s), "development:\n  adapter: \xff\xfe\n");
    writeFile(project.filePath(u"Gemfile"_s), "gem \"rails\"\n");
    writeFile(project.filePath(u"config/application.rb"_s), "module App\nend\n");
    QStringList errors;
    EXPECT_EQ(RailsConfigParser::parseDatabaseConfig(project.path(), u"development"_s, errors), std::nullopt);
    ASSERT_EQ(errors.size(), 1);
    // Only the start is fixed, since the reason follows it.
    EXPECT_TRUE(errors[0].startsWith(u"Failed to read database.yml: ")) << errors[0].toStdString();

    // The other readers still read their files.
    EXPECT_EQ(RailsConfigParser::parseGemfile(project.path(), errors).railsVersion, u"Latest"_s);
    EXPECT_EQ(RailsConfigParser::parseApplicationConfig(project.path(), errors).applicationName, u"App"_s);
    // Still the one message from database.yml, so the two later readers added none.
    EXPECT_EQ(errors.size(), 1);
}

TEST(RailsConfigParser, environmentsWithoutAnAdapter) {
    QStringList errors;
    // The adapter of production must not be used for development. A missing section and a section
    // without an adapter give the same message, and it appears twice below because both calls
    // share the list.
    EXPECT_EQ(readYaml(u"production:\n  adapter: pg\n"_s, u"development"_s, errors), std::nullopt);
    EXPECT_EQ(readYaml(u"development:\n  database: x\n"_s, u"development"_s, errors), std::nullopt);
    EXPECT_EQ(errors, (QStringList{u"No database adapter found for development environment"_s,
                                   u"No database adapter found for development environment"_s}));
    // A malformed file without an adapter line also says where the YAML reading stopped.
    errors.clear();
    // One call gives two messages here: the YAML error first, then the missing adapter that the
    // line reader couldn't find either.
    EXPECT_EQ(readYaml(u"development:\n  <<: *default\n"_s, u"development"_s, errors), std::nullopt);
    EXPECT_EQ(errors, (QStringList{u"Failed to read database.yml: line 2: Unknown alias '*default'."_s,
                                   u"No database adapter found for development environment"_s}));
}

// Rails reads these files; where the YAML reading gives up, the line reader still finds the
// environment's own settings and named databases.
TEST(RailsConfigParser, whatTheYamlReaderCannotTakeIsReadLineByLine) {
    // Each text stops the YAML reader in a different way but describes the same settings, so one
    // set of checks serves them all. The ERB condition in the first text is not evaluated: the
    // database inside it is taken regardless.
    const QString cases[] = {
        // ERB control lines around a section
        uR"(development:
  adapter: postgresql
  database: app_dev
  port: 5433
<% if ENV["REPLICA"] %>
  replica_database:
    adapter: postgresql
    database: app_replica
<% end %>
test:
  adapter: sqlite3
)"_s,
        // a block scalar
        uR"(development:
  adapter: postgresql
  database: app_dev
  port: 5433
  variables: |
    sql_mode=TRADITIONAL
  replica_database:
    adapter: postgresql
    database: app_replica
)"_s,
        // a nested flow collection
        uR"(development:
  adapter: postgresql
  schema_search_path: [public, [shared]]
  database: app_dev
  port: 5433
  replica_db:
    adapter: postgresql
    database: app_replica
)"_s,
    };
    for (const QString& text : cases) {
        QStringList errors;
        const std::optional<DatabaseConfig> config = readYaml(text, u"development"_s, errors);
        ASSERT_TRUE(config) << text.toStdString();
        // A YAML failure is not reported once the line reader has found an adapter.
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        EXPECT_EQ(config->adapter, u"postgresql"_s);
        // The nested database is also called "database"; its app_replica must not replace the
        // value of the section itself.
        EXPECT_EQ(config->database, u"app_dev"_s);
        EXPECT_EQ(config->port, 5433);
        ASSERT_EQ(config->additionalDatabases.size(), 1);
        EXPECT_EQ(config->additionalDatabases.first().database, u"app_replica"_s);
    }
}

// Where the YAML reading gives up (here on a block scalar), the line reader still follows the
// merge key: the adapter comes only from the anchored section, and a key of the section wins.
TEST(RailsConfigParser, theLineReaderFollowsMergeKeys) {
    QStringList errors;
    // The adapter and the quoted port come from the anchor, and '5433' is read as the number 5433.
    // The anchor's host "db" gives way to the section's "localhost", from which the trailing
    // comment is cut. That host line follows the block scalar, so the reader must also find its
    // way out of the scalar.
    const std::optional<DatabaseConfig> config = readYaml(uR"(default: &default
  adapter: postgresql
  host: db
  port: '5433'
development:
  <<: *default
  database: app_dev
  variables: |
    sql_mode: TRADITIONAL
  host: localhost # the local server
)"_s,
                                                          u"development"_s, errors);
    ASSERT_TRUE(config) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(config->adapter, u"postgresql"_s);
    EXPECT_EQ(config->database, u"app_dev"_s);
    EXPECT_EQ(config->host, u"localhost"_s);
    EXPECT_EQ(config->port, 5433);
}

TEST(RailsConfigParser, aMultiDatabaseSectionGivesThePrimaryAndTheOthersAsAdditionalDatabases) {
    QStringList errors;
    // The multi-database layout of a new application: one entry per database, the primary first.
    const std::optional<DatabaseConfig> config = readYaml(uR"(default: &default
  adapter: sqlite3
  pool: 5
production:
  primary:
    <<: *default
    database: storage/production.sqlite3
  cache:
    <<: *default
    database: storage/production_cache.sqlite3
    migrations_paths: db/cache_migrate
)"_s,
                                                          u"production"_s, errors);
    ASSERT_TRUE(config) << errors.join(u'\n').toStdString();
    // The settings of the primary entry become the main configuration. Its adapter and pool reach
    // it through a merge key one level deeper than in a section with a single database.
    EXPECT_EQ(config->adapter, u"sqlite3");
    EXPECT_EQ(config->pool, 5);
    EXPECT_EQ(config->database, u"storage/production.sqlite3"_s);
    // Without a host the connection string is the database alone, here a file path.
    EXPECT_EQ(config->connectionString(), u"storage/production.sqlite3");
    // The primary is not listed again among the additional databases, so only cache remains.
    ASSERT_EQ(config->additionalDatabases.size(), 1);
    EXPECT_EQ(config->additionalDatabases.firstKey(), u"cache"_s);
    EXPECT_EQ(config->additionalDatabases.first().database, std::optional<QString>(u"storage/production_cache.sqlite3"_s));
    EXPECT_EQ(config->additionalDatabases.first().adapter, u"sqlite3"_s);
}

TEST(RailsConfigParser, namedDatabasesNeedAnAdapterAndADatabase) {
    QStringList errors;
    // The broken_database entry has no database and is dropped. The quoted port '7000' is still
    // read as a number. The pool line comes after the nested entries but is indented like the
    // section's own keys, so it belongs to development.
    const QString text = uR"(development:
  adapter: postgresql
  database: app
  analytics_database:
    adapter: mysql2
    database: analytics
  events_db:
    adapter: sqlite3
    database: events.sqlite3
    port: '7000'
  broken_database:
    adapter: mysql2
  pool: 7
test:
  adapter: sqlite3
  tail_database:
    adapter: pg
    database: tail
)"_s;
    const std::optional<DatabaseConfig> config = readYaml(text, u"development"_s, errors);
    ASSERT_TRUE(config);
    // A QMap returns its keys sorted, so this order doesn't depend on the order in the text.
    EXPECT_EQ(config->additionalDatabases.keys(), (QStringList{u"analytics_database"_s, u"events_db"_s}));
    EXPECT_EQ(config->additionalDatabases.value(u"events_db"_s).port, 7000);
    // A named section covers only what is nested under it.
    EXPECT_EQ(config->pool, 7);
    EXPECT_EQ(config->database, u"app"_s);

    // A named database that ends the file is kept too.
    const std::optional<DatabaseConfig> test = readYaml(text, u"test"_s, errors);
    ASSERT_TRUE(test);
    // Only the database of the test section is listed; those of development must not leak into it.
    EXPECT_EQ(test->additionalDatabases.keys(), QStringList{u"tail_database"_s});
    EXPECT_TRUE(errors.isEmpty());
}

TEST(RailsConfigParser, integerValuesAndUrls) {
    QStringList errors;
    // Each value tries one edge of integer reading: an ERB tag is no number, a leading plus is
    // accepted, and twenty nines exceed even 64 bits. Values that can't be read are left unset,
    // without an error.
    const std::optional<DatabaseConfig> config = readYaml(uR"(development:
  adapter: postgresql
  url: postgres://user:pw@db:5432/app
  port: <%= ENV["DB_PORT"] %>
  timeout: +250
  pool: 99999999999999999999
)"_s,
                                                          u"development"_s, errors);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->port, std::nullopt);
    EXPECT_EQ(config->timeout, 250);
    EXPECT_EQ(config->pool, std::nullopt); // out of range
    // The url is not taken apart. No database setting is present, so there is nothing to show.
    EXPECT_EQ(config->connectionString(), u"Unknown");
}

TEST(RailsConfigParser, adapterDisplayNames) {
    // Known adapters are matched without regard to case, as "PG" shows. For others each word gets
    // a capital and the rest is lowered; an underscore starts no new word, so "my CUSTOM_db"
    // becomes "My Custom_db". "sqlite" is not among the known names, only "sqlite3", hence
    // "Sqlite".
    const std::pair<QString, QString> cases[] = {
        {u"postgresql"_s, u"PostgreSQL"_s}, {u"PG"_s, u"PostgreSQL"_s},
        {u"mysql2"_s, u"MySQL"_s},          {u"mysql"_s, u"MySQL"_s},
        {u"sqlite3"_s, u"SQLite"_s},        {u"oracle_enhanced"_s, u"Oracle"_s},
        {u"sqlserver"_s, u"SQL Server"_s},  {u"sqlite"_s, u"Sqlite"_s},
        {u"trilogy"_s, u"Trilogy"_s},       {u"my CUSTOM_db"_s, u"My Custom_db"_s},
    };
    for (const auto& [adapter, shown] : cases)
        EXPECT_EQ(adapterOnly(adapter).adapterDisplayName(), shown) << adapter.toStdString();

    // The string grows with the settings: "Unknown" without a database, then "app", then "db/app".
    // An unset port is left out together with its colon.
    DatabaseConfig config = adapterOnly(u"pg"_s);
    EXPECT_EQ(config.connectionString(), u"Unknown");
    config.database = u"app"_s;
    EXPECT_EQ(config.connectionString(), u"app");
    config.host = u"db"_s;
    EXPECT_EQ(config.connectionString(), u"db/app");
}

TEST(RailsConfigParser, gemfileLines) {
    QTemporaryDir project;
    // The ruby line names a file and not a version, so no Ruby version is found. The sanitizer gem
    // begins with "rails" but must not count as rails itself, which leaves 7.0.8 from the
    // commented line.
    writeFile(project.filePath(u"Gemfile"_s), R"(ruby file: ".ruby-version"
gem "rails-html-sanitizer"
# gem "rails", "7.0.8"
gem 'webpacker', '~> 5.0'
gem "stimulus-rails"
gem "cssbundling-rails"
)");
    QStringList errors;
    const GemfileInfo info = RailsConfigParser::parseGemfile(project.path(), errors);
    EXPECT_EQ(info.rubyVersion, std::nullopt);
    EXPECT_EQ(info.railsVersion, u"7.0.8"_s); // comment lines are read too
    EXPECT_TRUE(info.webpackerInstalled);
    // Neither stimulus-rails nor cssbundling-rails implies importmap, while stimulus-rails alone
    // is enough for Hotwire.
    EXPECT_FALSE(info.importmapInstalled);
    EXPECT_TRUE(info.hotwireInstalled);
    EXPECT_TRUE(errors.isEmpty());
}

TEST(RailsConfigParser, applicationConfigLines) {
    QTemporaryDir project;
    // The namespaced Admin::Tools is passed over and the plain module Shop gives the name. The
    // queue adapter is set twice and the later value, solid_queue, wins. Symbols are stored
    // without their colon.
    writeFile(project.filePath(u"config/application.rb"_s), R"(module Admin::Tools
end
module Shop
  class Application < Rails::Application
    config.cache_store = :mem_cache_store
    config.session_store = :cookie_store
    config.assets.paths << Rails.root.join("vendor")
    config.active_job.queue_adapter = :async
    config.active_job.queue_adapter = :solid_queue
  end
end
)");
    QStringList errors;
    const ApplicationConfigInfo info = RailsConfigParser::parseApplicationConfig(project.path(), errors);
    EXPECT_EQ(info.applicationName, u"Shop"_s);
    EXPECT_EQ(info.cacheStore, u"mem_cache_store"_s);
    EXPECT_EQ(info.sessionStore, u"cookie_store"_s);
    EXPECT_EQ(info.activeJobAdapter, u"solid_queue"_s);
    // Any config.assets line of this kind is enough: here a path is appended and nothing is
    // assigned.
    EXPECT_EQ(info.assetsPipeline, u"Sprockets"_s);
    EXPECT_EQ(info.actionMailerDeliveryMethod, std::nullopt);
}
