/*
 * Checks the texts and classifications that the database records and adapter types work out from
 * their raw values. Records are filled in by hand with designated initializers, so no database
 * stands behind them. Adapter names lead to a DatabaseAdapterType, the factory turns that into an
 * adapter, and failures come back as a DatabaseAdapterError whose kind decides the message. Tests
 * whose expected text depends on number formatting set the default locale first.
 */
#include "database/DatabaseAdapter.h"
#include "database/DatabaseRecords.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace velmora::database;

// Declared types are reduced to a few names, with text for those not recognised, including an
// empty one. Length and precision do not matter: VARCHAR(255) is text. POINT contains the letters
// INT and is expected as integer, so matching whole words instead would break that row.
TEST(DatabaseRecords, NormalizesDeclaredTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"VARCHAR(255)", "text"},  {"BIGINT", "integer"}, {"DOUBLE PRECISION", "float"},
        {"TIMESTAMP", "datetime"}, {"DATE", "datetime"},  {"BOOLEAN", "text"},
        {"DECIMAL(10,2)", "text"}, {"POINT", "integer"},  {"", "text"},
        {"blob", "blob"},          {"REAL", "float"},     {"clob", "text"}};
    for (const auto& [declared, normalized] : cases)
        EXPECT_EQ(normalizedColumnType(QString::fromLatin1(declared)), QLatin1String(normalized)) << declared;
}

TEST(DatabaseRecords, TableTextsAndSystemTables) {
    // The default locale is shared by the whole process and stays set after this test. Without it
    // the separators in 1,234,567 would depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DatabaseTableInfo table;
    // A row count that was not set is different from a count of zero: the first reads Unknown, the
    // second 0.
    EXPECT_EQ(table.formattedRowCount(), QStringLiteral("Unknown"));
    table.rowCount = 0;
    EXPECT_EQ(table.formattedRowCount(), QStringLiteral("0"));
    table.rowCount = 1234567;
    EXPECT_EQ(table.formattedRowCount(), QStringLiteral("1,234,567"));

    for (const char* name :
         {"ar_internal_metadata", "schema_migrations", "active_storage_variant_records", "sqlite_stat1"})
        EXPECT_TRUE(DatabaseTableInfo{.name = QString::fromLatin1(name)}.isSystemTable()) << name;
    // The match respects case, so a user's table called Schema_migrations is not taken for the
    // Rails one.
    for (const char* name : {"users", "Schema_migrations"})
        EXPECT_FALSE(DatabaseTableInfo{.name = QString::fromLatin1(name)}.isSystemTable()) << name;
}

TEST(DatabaseRecords, IndexAndForeignKeyTexts) {
    // An index without a name gets one from its columns, joined by underscores; with no columns
    // just the prefix is left. The extra parentheses are needed because the preprocessor would
    // split the macro arguments at the commas inside the braces.
    EXPECT_EQ((IndexInfo{.columns = {QStringLiteral("a"), QStringLiteral("b")}}.displayName()),
              QStringLiteral("index_on_a_b"));
    EXPECT_EQ(IndexInfo{}.displayName(), QStringLiteral("index_on_"));
    EXPECT_EQ((IndexInfo{.name = QStringLiteral("idx")}.displayName()), QStringLiteral("idx"));
    // UNIQUE comes before PARTIAL when both apply, and INDEX stands in when neither does.
    EXPECT_EQ((IndexInfo{.unique = true, .partial = true}.typeDescription()),
              QStringLiteral("UNIQUE PARTIAL"));
    EXPECT_EQ((IndexInfo{.unique = true}.typeDescription()), QStringLiteral("UNIQUE"));
    EXPECT_EQ((IndexInfo{.partial = true}.typeDescription()), QStringLiteral("PARTIAL"));
    EXPECT_EQ(IndexInfo{}.typeDescription(), QStringLiteral("INDEX"));

    // The delete action is written first although onUpdate precedes it in the struct. With both
    // actions empty the result is an empty string, not a bare ON DELETE.
    ForeignKeyInfo key{.onUpdate = QStringLiteral("NO ACTION"), .onDelete = QStringLiteral("CASCADE")};
    EXPECT_EQ(key.actionDescription(), QStringLiteral("ON DELETE CASCADE, ON UPDATE NO ACTION"));
    EXPECT_EQ(ForeignKeyInfo{}.actionDescription(), QString());
}

TEST(DatabaseRecords, EqualityIgnoresIdentityAndLoadTime) {
    // Row counts of 1 and 5 still compare equal. The hashes must agree as well, since Qt's hash
    // containers look for equal keys under equal hashes.
    DatabaseTableInfo a{.name = QStringLiteral("users"), .rowCount = 1};
    DatabaseTableInfo b{.name = QStringLiteral("users"), .rowCount = 5};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Nullability is left out of the comparison too, so == cannot be used to notice that a column
    // became nullable.
    ColumnInfo c1{.name = QStringLiteral("x"), .dataType = QStringLiteral("text"), .nullable = true};
    ColumnInfo c2{.name = QStringLiteral("x"), .dataType = QStringLiteral("text"), .nullable = false};
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(qHash(c1), qHash(c2));
    // Each ColumnInfo gets an id of its own, even when the two compare equal.
    EXPECT_NE(c1.id, c2.id);
}

TEST(DatabaseAdapterTypes, KindsOfAdapterNames) {
    // Names are matched without regard to case. An empty or unknown name falls back to Sqlite, so
    // oracle gives Sqlite here and not an error.
    const std::pair<const char*, DatabaseAdapterType> cases[] = {
        {"SQLite3", DatabaseAdapterType::Sqlite},        {"sqlite", DatabaseAdapterType::Sqlite},
        {"SQLITE", DatabaseAdapterType::Sqlite},         {"Postgres", DatabaseAdapterType::Postgresql},
        {"postgresql", DatabaseAdapterType::Postgresql}, {"mysql", DatabaseAdapterType::Mysql},
        {"MySQL2", DatabaseAdapterType::Mysql},          {"", DatabaseAdapterType::Sqlite},
        {"oracle", DatabaseAdapterType::Sqlite}};
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(adapterTypeOf(QString::fromLatin1(name)), kind) << name;
    // This lookup is the strict one: sqlite and SQLite3 are accepted by adapterTypeOf but give no
    // value here, so an unknown name can be told apart.
    EXPECT_EQ(databaseAdapterTypeFromRaw(QStringLiteral("sqlite3")), DatabaseAdapterType::Sqlite);
    EXPECT_EQ(databaseAdapterTypeFromRaw(QStringLiteral("mysql2")), DatabaseAdapterType::Mysql);
    EXPECT_FALSE(databaseAdapterTypeFromRaw(QStringLiteral("sqlite")));
    EXPECT_FALSE(databaseAdapterTypeFromRaw(QStringLiteral("SQLite3")));
}

TEST(DatabaseAdapterTypes, ConnectionDescriptions) {
    DatabaseConnectionInfo sqlite{.adapter = QStringLiteral("sqlite3"),
                                  .database = QStringLiteral("/p/db.sqlite3")};
    EXPECT_EQ(sqlite.connectionDescription(), QStringLiteral("/p/db.sqlite3"));
    // For a server the parts that are not set are left out, so with no host or port just the
    // database remains.
    DatabaseConnectionInfo pg{.adapter = QStringLiteral("postgresql"), .database = QStringLiteral("app_dev")};
    EXPECT_EQ(pg.connectionDescription(), QStringLiteral("Database: app_dev"));
    pg.host = QStringLiteral("localhost");
    pg.port = 5432;
    EXPECT_EQ(pg.connectionDescription(), QStringLiteral("Host: localhost, Port: 5432, Database: app_dev"));
}

TEST(DatabaseAdapterTypes, ErrorMessages) {
    EXPECT_EQ(DatabaseAdapterError::queryFailed(QStringLiteral("no such table: x")).message(),
              QStringLiteral("Query execution failed: no such table: x"));
    EXPECT_EQ(DatabaseAdapterError::unsupportedAdapter(QStringLiteral("oracle")).message(),
              QStringLiteral("Unsupported database adapter: oracle"));
    EXPECT_EQ(DatabaseAdapterError::notConnected().message(), QStringLiteral("Not connected to database"));
    // A timeout has a fixed message, so the empty detail must not leave a trailing colon.
    EXPECT_EQ((DatabaseAdapterError{DatabaseAdapterError::Kind::TimeoutError, {}}.message()),
              QStringLiteral("Database operation timed out"));
}

TEST(DatabaseAdapterTypes, ServerAdaptersAnswerThatTheyAreNotImplemented) {
    const std::pair<DatabaseAdapterType, const char*> cases[] = {
        {DatabaseAdapterType::Mysql, "Database configuration error: MySQL support not yet implemented"},
        {DatabaseAdapterType::Postgresql,
         "Database configuration error: PostgreSQL support not yet implemented"}};
    for (const auto& [type, message] : cases) {
        auto adapter = DatabaseAdapterFactory::createAdapter(type);
        EXPECT_EQ(adapter->adapterType(), type);
        // rawValue gives the adapter name for the type, and no host is needed because connect
        // refuses before it could matter.
        auto connected = adapter->connect(DatabaseConnectionConfig{.adapter = rawValue(type)});
        ASSERT_FALSE(connected.ok());
        EXPECT_EQ(connected.error().message(), QLatin1String(message));
        EXPECT_FALSE(adapter->isConnected());
        // After the refused connect, queries answer NotConnected and do not repeat the
        // configuration error.
        EXPECT_EQ(adapter->executeQuery(QStringLiteral("SELECT 1")).error().kind,
                  DatabaseAdapterError::Kind::NotConnected);
        EXPECT_EQ(adapter->fetchTableNames().error().kind, DatabaseAdapterError::Kind::NotConnected);
        // Disconnecting an adapter that did not connect has to be harmless and leave no connection
        // info.
        adapter->disconnect();
        EXPECT_FALSE(adapter->connectionInfo());
    }
    // Each call makes a separate adapter.
    EXPECT_NE(DatabaseAdapterFactory::createAdapter(DatabaseAdapterType::Sqlite),
              DatabaseAdapterFactory::createAdapter(DatabaseAdapterType::Sqlite));
}

TEST(DatabaseRecords, ByteCountsInDecimalUnits) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Units step by 1000: 1,200,000 bytes are 1.2 MB, where steps of 1024 would give 1.1. The
    // number of decimals grows with the unit, from none for KB to two for GB.
    EXPECT_EQ(formattedByteCount(4096), QStringLiteral("4 KB"));
    EXPECT_EQ(formattedByteCount(1'200'000), QStringLiteral("1.2 MB"));
    EXPECT_EQ(formattedByteCount(2'500'000'000), QStringLiteral("2.50 GB"));
}
