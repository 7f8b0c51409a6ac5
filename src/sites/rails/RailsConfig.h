#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the site overview and the Rails configuration tab show of a Rails project's configuration,
// read from config/database.yml, the Gemfile and config/application.rb.
namespace velmora {

// A further named database of an environment (an "analytics_database:" section and the like).
struct DatabaseConnection {
    QString adapter;
    std::optional<QString> database;
    std::optional<QString> host;
    std::optional<int64_t> port;

    friend bool operator==(const DatabaseConnection&, const DatabaseConnection&) = default;
};

// The database settings of one environment.
struct DatabaseConfig {
    QString adapter;
    std::optional<QString> database;
    std::optional<QString> host;
    std::optional<int64_t> port;
    std::optional<QString> username;
    std::optional<int64_t> pool;
    std::optional<int64_t> timeout;
    std::optional<QString> encoding;
    QMap<QString, DatabaseConnection> additionalDatabases;

    // "PostgreSQL" for postgresql or pg, "MySQL", "SQLite", "Oracle", "SQL Server"; any other
    // adapter with each word capitalized (sqlite -> Sqlite).
    QString adapterDisplayName() const;
    // host[:port]/database when there is a host, else the database, else "Unknown".
    QString connectionString() const;

    friend bool operator==(const DatabaseConfig&, const DatabaseConfig&) = default;
};

struct GemfileInfo {
    std::optional<QString> railsVersion; // as written ("~> 7.1.0"), or "Latest" without a version
    std::optional<QString> rubyVersion;
    bool webpackerInstalled = false;
    bool importmapInstalled = false;
    bool hotwireInstalled = false;

    friend bool operator==(const GemfileInfo&, const GemfileInfo&) = default;
};

struct ApplicationConfigInfo {
    std::optional<QString> applicationName;
    std::optional<QString> cacheStore;
    std::optional<QString> sessionStore;
    std::optional<QString> activeJobAdapter;
    std::optional<QString> actionMailerDeliveryMethod;
    std::optional<QString> assetsPipeline;

    friend bool operator==(const ApplicationConfigInfo&, const ApplicationConfigInfo&) = default;
};

struct RailsAppInfo {
    std::optional<DatabaseConfig> databaseConfig;
    std::optional<QString> railsVersion;
    std::optional<QString> rubyVersion;
    bool hasMultipleDatabases = false;
    std::optional<QString> applicationName;
    QString environment;
    std::optional<QString> cacheStore;
    std::optional<QString> sessionStore;
    std::optional<QString> activeJobAdapter;
    std::optional<QString> actionMailerDeliveryMethod;
    std::optional<QString> assetsPipeline;
    bool webpackerInstalled = false;
    bool importmapInstalled = false;
    bool hotwireInstalled = false;
    QStringList errors;

    friend bool operator==(const RailsAppInfo&, const RailsAppInfo&) = default;
};

} // namespace velmora
