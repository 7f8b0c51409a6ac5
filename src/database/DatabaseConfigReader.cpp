/*
 * Reads a Rails project's config/database.yml into the connection settings of its development
 * database. Loading checks the file and its encoding, then hands the text to the parser, which
 * itself touches no file. Each failure comes back as a configuration error with its own text.
 */
#include "database/DatabaseConfigReader.h"

#include "platform/YamlReader.h"
#include "sites/rails/DatabaseYaml.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace velmora::database {

namespace {

using R = DatabaseResult<DatabaseConnectionConfig>;

// A missing key and a nested map or list both give nullopt; an empty scalar is passed on as an
// empty string, so defaults set with value_or() do not replace it.
std::optional<QString> textOf(const YamlNode& section, const char* key) {
    const YamlNode* node = section.value(QLatin1String(key));
    if (!node || !node->isScalar())
        return std::nullopt;
    return node->scalar;
}

// Integers as written, optionally signed; anything else (an ERB tag, a word) is no value.
std::optional<int64_t> integerOf(const YamlNode& section, const char* key) {
    const auto text = textOf(section, key);
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!text || !pattern.match(*text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern checks only the form, the conversion checks the range: 9223372036854775808
    // matches but exceeds 64 bits, so it gives nullopt.
    const qlonglong value = text->toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

} // namespace

R parseDatabaseYAML(const QString& text, const QString& projectPath) {
    const DatabaseYamlDocument document = readDatabaseYaml(text);
    // Where the YAML reading gave up and the lines name no database either, its reason is told.
    const auto readError = [&document](const QString& otherwise) {
        return R::failure(DatabaseAdapterError::configurationError(
            document.readError ? QStringLiteral("config/database.yml ") + document.readError->text() : otherwise));
    };
    // A multi-database section (primary:, animals:, ...) is browsed through its primary database.
    const std::vector<EnvironmentDatabase> databases = environmentDatabases(document.root, QStringLiteral("development"));
    // A read error alone does not end the parse. If a section with a database name was still
    // found, the configuration is returned and the error goes unreported.
    if (databases.empty())
        return readError(QStringLiteral("config/database.yml has no development section"));
    const YamlNode& section = *databases.front().section;

    DatabaseConnectionConfig config;
    config.adapter = textOf(section, "adapter").value_or(QStringLiteral("sqlite3"));
    config.database = textOf(section, "database").value_or(QString());
    config.host = textOf(section, "host");
    config.port = integerOf(section, "port");
    config.username = textOf(section, "username");
    config.password = textOf(section, "password");
    config.sslmode = textOf(section, "sslmode");
    config.encoding = textOf(section, "encoding");
    config.pool = integerOf(section, "pool");
    config.timeout = integerOf(section, "timeout");

    // A missing and an empty name are equal by now. This has to come before the path step, which
    // would turn an empty name into the project directory plus "/" and so hide the error.
    if (config.database.isEmpty())
        return readError(QStringLiteral("the development section of config/database.yml names no database"));
    // With project "/srv/shop", "db/dev.sqlite3" becomes "/srv/shop/db/dev.sqlite3". Server
    // database names stay as written, but an unknown adapter counts as SQLite and gets the prefix
    // too.
    if (config.adapterType() == DatabaseAdapterType::Sqlite && !QDir::isAbsolutePath(config.database))
        config.database = projectPath + QLatin1Char('/') + config.database;
    return config;
}

R loadDatabaseConnectionConfig(const QString& projectPath) {
    const QString path = projectPath + QStringLiteral("/config/database.yml");
    QFile file(path);
    if (!file.exists())
        return R::failure(DatabaseAdapterError::configurationError(
            QStringLiteral("Database configuration not found at: ") + path));
    if (!file.open(QIODevice::ReadOnly))
        return R::failure(DatabaseAdapterError::configurationError(
            QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Naming QString as the type makes the decoding happen here. With auto the variable would hold
    // Qt's deferred result, and hasError() below would be asked before any byte was decoded.
    const QString text = decoder.decode(file.readAll());
    // Invalid bytes do not stop the decoder, so without this check replacement characters could
    // end up in names or passwords.
    if (decoder.hasError())
        return R::failure(
            DatabaseAdapterError::configurationError(path + QStringLiteral(" is not valid UTF-8 text")));
    return parseDatabaseYAML(text, projectPath);
}

} // namespace velmora::database
