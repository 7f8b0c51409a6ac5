/*
 * Tests how a project's config/database.yml becomes a live connection and what the connection
 * manager reports on the way. A test writes the yml file, calls the fixture's connect(), and then
 * looks at the manager's state, adapter, database info and error message. The manager gives its
 * outcome later through a callback, so the helper waits for it; statements run on the task queue.
 * A changed yml file takes effect at the next connect, which lets one test go through several
 * configurations.
 */
#include "database/DatabaseConnectionManager.h"

#include "DatabaseTestSupport.h"
#include "platform/TaskOwner.h"
#include "support/RunOnOwner.h"

using namespace velmora::database;
using velmora::test::DatabaseProject;
using velmora::test::waitUntil;
using State = DatabaseConnectionManager::ConnectionStatus::State;

namespace {

class ConnectionManagerTest : public ::testing::Test {
protected:
    // Connects and waits for the outcome.
    DatabaseResult<void> connect() {
        // Stays empty until the callback has run. If the wait times out, the check on it fails and
        // the caller gets notConnected in place of a real outcome.
        std::optional<DatabaseResult<void>> outcome;
        manager.connect([&outcome](const DatabaseResult<void>& r) { outcome = r; });
        // The state changes before manager.connect returns, so it is checked without waiting.
        EXPECT_EQ(manager.connectionStatus().state, State::Connecting);
        EXPECT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
        return outcome.value_or(DatabaseResult<void>::failure(DatabaseAdapterError::notConnected()));
    }
    DatabaseResult<QueryResult> query(const QString& sql) {
        return velmora::test::runOnOwner(queue, [this, sql] { return manager.executeQuery(sql); });
    }

    // The manager uses the queue and, through its lambda, the project. Members are destroyed in
    // reverse order, so the manager goes before both.
    DatabaseProject project;
    velmora::TaskOwner queue{QStringLiteral("test.database"), velmora::TaskOwner::Kind::Concurrent};
    DatabaseConnectionManager manager{[this] { return project.path(); }, queue};
};

} // namespace

TEST_F(ConnectionManagerTest, ConnectsToTheDevelopmentDatabase) {
    project.makeDatabase(QStringLiteral("storage/development.sqlite3"), QStringLiteral("CREATE TABLE a (x)"));
    // The adapter comes in through a YAML anchor and merge key, so it has to be picked up from
    // default. The relative database path is resolved against the project folder, as the
    // description checked below shows.
    project.writeDatabaseYml("default: &default\n  adapter: sqlite3\n"
                             "development:\n  <<: *default\n  database: storage/development.sqlite3\n");
    EXPECT_EQ(query(QStringLiteral("SELECT 1")).error().kind, DatabaseAdapterError::Kind::NotConnected);

    ASSERT_TRUE(connect().ok());
    EXPECT_EQ(manager.connectionStatus().state, State::Connected);
    ASSERT_TRUE(manager.databaseInfo());
    EXPECT_EQ(manager.databaseInfo()->connectionDescription(),
              project.path() + QStringLiteral("/storage/development.sqlite3"));
    EXPECT_FALSE(manager.errorMessage());
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM a")).value().rows.size(), 1u);

    // A failed statement leaves the connection as it is.
    EXPECT_FALSE(query(QStringLiteral("SELECT * FROM missing")).ok());
    EXPECT_EQ(manager.connectionStatus().state, State::Connected);

    // A second connect replaces the adapter.
    const auto first = manager.adapter();
    ASSERT_TRUE(connect().ok());
    EXPECT_NE(manager.adapter(), first);
    EXPECT_EQ(manager.connectionStatus().state, State::Connected);

    manager.disconnect();
    EXPECT_EQ(manager.connectionStatus().state, State::Disconnected);
    EXPECT_FALSE(manager.adapter());
    EXPECT_FALSE(manager.databaseInfo());
}

TEST_F(ConnectionManagerTest, PublishesWhyItCannotConnect) {
    const QString yml = project.path() + QStringLiteral("/config/database.yml");
    struct Case {
        QByteArray yaml; // empty: no file
        QString message;
    };
    // The case without a file must come first, because a database.yml written by one case stays on
    // disk for those after it. The last case names no adapter and is still opened as a SQLite
    // file, as its message shows.
    const Case cases[] = {
        {{}, QStringLiteral("Database configuration error: Database configuration not found at: ") + yml},
        {"development:\n  adapter: postgresql\n  host: localhost\n  port: 5432\n  database: app\n",
         QStringLiteral("Database configuration error: PostgreSQL support not yet implemented")},
        {"development:\n  adapter: mysql2\n  database: app\n",
         QStringLiteral("Database configuration error: MySQL support not yet implemented")},
        {"development:\n  database: db/missing.sqlite3\n",
         QStringLiteral("Failed to connect to database: unable to open database file: ") + project.path() +
             QStringLiteral("/db/missing.sqlite3")},
    };
    for (const Case& c : cases) {
        if (!c.yaml.isEmpty())
            project.writeDatabaseYml(c.yaml);
        auto outcome = connect();
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().message(), c.message);
        EXPECT_EQ(manager.errorMessage(), c.message);
        EXPECT_EQ(manager.connectionStatus(),
                  (DatabaseConnectionManager::ConnectionStatus{State::Error, c.message}));
        EXPECT_FALSE(manager.adapter());
    }
    // SQLite's plain open call creates a file that does not exist. A wrong path has to fail here
    // without leaving an empty database behind.
    EXPECT_FALSE(QFile::exists(project.file(QStringLiteral("db/missing.sqlite3"))));
}

TEST_F(ConnectionManagerTest, AFailedReconnectKeepsTheWorkingAdapter) {
    project.makeDatabase(QStringLiteral("db.sqlite3"), QStringLiteral("CREATE TABLE a (x)"));
    project.writeDatabaseYml("development:\n  database: db.sqlite3\n");
    ASSERT_TRUE(connect().ok());
    // State and adapter part ways from here: the state reports Error for the failed attempt, while
    // queries still go to the adapter of the first connect. An Error state therefore does not mean
    // that there is no adapter.
    project.writeDatabaseYml("development:\n  database: gone.sqlite3\n");
    EXPECT_FALSE(connect().ok());
    EXPECT_EQ(manager.connectionStatus().state, State::Error);
    EXPECT_TRUE(query(QStringLiteral("SELECT * FROM a")).ok());
}
