/*
 * Collects a Rails project's settings from three text files without running any Ruby: database.yml
 * is read as YAML, while the Gemfile and config/application.rb are scanned line by line with
 * patterns. readAppInfo runs the three readers in turn and copies their results into one record. A
 * missing or unreadable file adds a message to the shared error list and leaves its settings
 * unset, and the other files are still read. For the database, nested mappings are flattened into
 * a key-to-text map, from which the typed fields are then picked.
 */
#include "sites/rails/RailsConfigParser.h"

#include "platform/TextReading.h"
#include "platform/YamlReader.h"
#include "sites/rails/DatabaseYaml.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

using StringMap = QMap<QString, QString>;

// Keeps an absent key apart from one with an empty value: the first gives nullopt, the second an
// optional holding an empty string. Callers rely on this to tell whether a setting was written at
// all.
std::optional<QString> entry(const StringMap& map, const QString& key) {
    const auto it = map.constFind(key);
    return it == map.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<int64_t> integerEntry(const StringMap& map, const QString& key) {
    const std::optional<QString> value = entry(map, key);
    return value ? text::integerValue(*value) : std::nullopt;
}

// The settings of one environment, gathered from its mapping and every mapping nested in it (a
// "primary:" section's keys count as the environment's own, later ones overwriting earlier ones),
// except for the sections whose key ends in _database or _db: those are further named databases.
struct EnvironmentReader {
    // Flat key-to-text map of the primary database; nesting is lost here.
    StringMap settings;
    // Keyed by section name, so a later section of the same name replaces the earlier one.
    QMap<QString, DatabaseConnection> namedDatabases;

    // Recursive, with the target map passed in: ordinary nested mappings write into the caller's
    // map, while a named database section gets a fresh one. Named sections found at any depth
    // still end up in the one namedDatabases map.
    void read(const YamlNode& mapping, StringMap& into) {
        for (qsizetype i = 0; i < mapping.keys.size(); ++i) {
            const QString& key = mapping.keys.at(i);
            const YamlNode& value = mapping.children.at(size_t(i));
            // The underscore matters: a plain "database" key does not end in "_database" and so
            // stays an ordinary setting, while "analytics_db" starts a named database.
            if (key.endsWith(u"_database") || key.endsWith(u"_db")) {
                // A section covers the keys nested under it and nothing after it.
                StringMap section;
                if (value.isMapping())
                    read(value, section);
                // A named key holding a plain value arrives here with an empty section and is
                // dropped for lack of an adapter.
                addNamedDatabase(key, section);
                continue;
            }
            // A key with a nested mapping is stored too, with a null string. It goes in before the
            // descent, so a nested key of the same name wins. For "primary:" with "adapter:
            // postgresql" under it, the map ends up with primary as null and adapter as
            // "postgresql".
            into.insert(key, value.isScalar() ? value.scalar : QString());
            if (value.isMapping())
                read(value, into);
        }
    }

    // A named database without both an adapter and a database is dropped without a message.
    void addNamedDatabase(const QString& name, const StringMap& section) {
        const std::optional<QString> adapter = entry(section, u"adapter"_s);
        const std::optional<QString> database = entry(section, u"database"_s);
        if (!adapter || !database)
            return;
        namedDatabases.insert(name, DatabaseConnection{*adapter, *database, entry(section, u"host"_s),
                                                       integerEntry(section, u"port"_s)});
    }
};

// Foundation-style capitalization by words separated by blanks and line breaks: the first
// character of each word upper case, the rest lower case.
QString capitalizedWords(const QString& text) {
    // The loop edits this copy in place; the caller's text is untouched. Underscores do not split
    // words, so "my_custom ADAPTER" becomes "My_custom Adapter".
    QString result = text;
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return result;
}

std::optional<QString> firstCapture(const QRegularExpression& pattern, const QString& line) {
    if (!pattern.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(line);
    // An optional group that took no part in the match counts as no result, not as an empty
    // string.
    if (!match.hasMatch() || !match.hasCaptured(1))
        return std::nullopt;
    return match.captured(1);
}

// Reads a project file for one of the readers, appending the documented message when it fails.
std::optional<QString> readProjectFile(const QString& projectPath, const QString& relativePath,
                                       const QString& displayName, QStringList& errors) {
    const QString path = text::joinPath(projectPath, relativePath);
    // Tested ahead of reading so that a missing file gets its own message rather than a general
    // read failure.
    if (!QFileInfo::exists(path)) {
        errors << displayName + u" not found";
        return std::nullopt;
    }
    Result<QString, QString> contents = text::readUtf8File(path);
    if (!contents) {
        errors << u"Failed to read "_s + displayName + u": " + contents.error();
        return std::nullopt;
    }
    return std::move(contents).value();
}

} // namespace

QString DatabaseConfig::adapterDisplayName() const {
    // Matching ignores case, so "PostgreSQL" and "postgresql" in the file give the same name.
    const QString lower = adapter.toLower();
    if (lower == u"postgresql" || lower == u"pg")
        return u"PostgreSQL"_s;
    if (lower == u"mysql2" || lower == u"mysql")
        return u"MySQL"_s;
    if (lower == u"sqlite3")
        return u"SQLite"_s;
    if (lower == u"oracle_enhanced")
        return u"Oracle"_s;
    if (lower == u"sqlserver")
        return u"SQL Server"_s;
    return capitalizedWords(adapter);
}

QString DatabaseConfig::connectionString() const {
    // Both parts are needed: host "localhost", port 5432 and database "app_dev" give
    // "localhost:5432/app_dev". A host without a database falls through to "Unknown", and a port
    // without a host is not shown.
    if (host && database) {
        QString text = *host;
        if (port)
            text += u':' + QString::number(*port);
        return text + u'/' + *database;
    }
    return database.value_or(u"Unknown"_s);
}

std::optional<DatabaseConfig> RailsConfigParser::parseDatabaseConfig(const QString& projectPath,
                                                                     const QString& environment,
                                                                     QStringList& errors) {
    const std::optional<QString> text =
        readProjectFile(projectPath, u"config/database.yml"_s, u"database.yml"_s, errors);
    if (!text)
        return std::nullopt;
    return parseDatabaseYAML(*text, environment, errors);
}

std::optional<DatabaseConfig>
RailsConfigParser::parseDatabaseYAML(const QString& text, const QString& environment, QStringList& errors) {
    EnvironmentReader reader;
    // Where the YAML reading gives up, the shared reader reads the file line by line instead; the
    // reason is told only when that reading finds no adapter.
    const DatabaseYamlDocument document = readDatabaseYaml(text);
    // The primary database gives the settings; a multi-database section's other databases are
    // additional ones, beside those of the older *_database keys.
    const std::vector<EnvironmentDatabase> databases = environmentDatabases(document.root, environment);
    // With no database found for the environment the settings stay empty, and the call ends in the
    // missing adapter branch below.
    if (!databases.empty())
        reader.read(*databases.front().section, reader.settings);
    for (size_t i = 1; i < databases.size(); ++i) {
        // A map of its own for each further database keeps its adapter and host from overwriting
        // the primary's settings.
        StringMap section;
        reader.read(*databases[i].section, section);
        reader.addNamedDatabase(databases[i].name, section);
    }
    std::optional<QString> yamlError;
    if (document.readError)
        yamlError = u"Failed to read database.yml: "_s + document.readError->text();

    const StringMap& settings = reader.settings;
    const std::optional<QString> adapter = entry(settings, u"adapter"_s);
    // The adapter is the one required setting; the others may be absent and are then left unset in
    // the result.
    if (!adapter) {
        if (yamlError)
            errors << *yamlError;
        errors << u"No database adapter found for "_s + environment + u" environment";
        return std::nullopt;
    }
    DatabaseConfig config;
    config.adapter = *adapter;
    config.database = entry(settings, u"database"_s);
    config.host = entry(settings, u"host"_s);
    config.port = integerEntry(settings, u"port"_s);
    config.username = entry(settings, u"username"_s);
    config.pool = integerEntry(settings, u"pool"_s);
    config.timeout = integerEntry(settings, u"timeout"_s);
    config.encoding = entry(settings, u"encoding"_s);
    config.additionalDatabases = reader.namedDatabases;
    return config;
}

GemfileInfo RailsConfigParser::parseGemfile(const QString& projectPath, QStringList& errors) {
    static const QRegularExpression rubyPattern(u"ruby\\s+['\"]([^'\"]+)['\"]"_s);
    // The closing quote must follow "rails" directly, so gem "rails-i18n" does not match. The
    // version group is optional: gem "rails", "~> 7.1.0" captures "~> 7.1.0", and a bare gem
    // "rails" matches without a capture.
    static const QRegularExpression railsPattern(
        u"gem\\s+['\"]rails['\"](?:\\s*,\\s*['\"]([^'\"]+)['\"])?"_s);
    GemfileInfo info;
    const std::optional<QString> text = readProjectFile(projectPath, u"Gemfile"_s, u"Gemfile"_s, errors);
    if (!text)
        return info;

    // Comment lines are read too: the Gemfile is scanned, not evaluated.
    for (const QString& rawLine : text::splitLines(*text)) {
        const QString line = rawLine.trimmed();
        // Anchored to the start of the trimmed line, unlike the gem tests below, which look
        // anywhere in it. When several lines match, the last one sets the version.
        if (line.startsWith(u"ruby")) {
            if (std::optional<QString> version = firstCapture(rubyPattern, line))
                info.rubyVersion = version;
        }
        const bool isGemLine = line.contains(u"gem");
        // The word tests are a cheap filter ahead of the pattern. firstCapture is not used because
        // it would merge two cases that differ here: no match leaves the version alone, a match
        // without a capture means "Latest".
        if (isGemLine && line.contains(u"rails") && railsPattern.isValid()) {
            const QRegularExpressionMatch match = railsPattern.match(line);
            if (match.hasMatch())
                info.railsVersion = match.hasCaptured(1) ? match.captured(1) : u"Latest"_s;
        }
        if (isGemLine && line.contains(u"webpacker"))
            info.webpackerInstalled = true;
        if (isGemLine && line.contains(u"importmap"))
            info.importmapInstalled = true;
        // One hit is enough and nothing resets the flag; gem "turbo-rails" sets it, though the
        // Rails pattern above rejects that line.
        if (isGemLine && (line.contains(u"hotwire") || line.contains(u"turbo") || line.contains(u"stimulus")))
            info.hotwireInstalled = true;
    }
    return info;
}

ApplicationConfigInfo RailsConfigParser::parseApplicationConfig(const QString& projectPath,
                                                                QStringList& errors) {
    // Ties the text that selects a line to the pattern that extracts its value and the member that
    // receives it, so supporting a further setting of this form takes one more table row.
    struct Setting {
        const char16_t* trigger;
        std::optional<QString> ApplicationConfigInfo::*field;
        QRegularExpression pattern;
    };
    auto setting = [](const char16_t* trigger, const QString& key,
                      std::optional<QString> ApplicationConfigInfo::*field) {
        // The optional colon lies outside the capture, and the capture ends at the first character
        // that cannot be in an identifier: "config.cache_store = :redis_cache_store, { url: x }"
        // gives "redis_cache_store".
        return Setting{
            trigger, field,
            QRegularExpression(u"config\\.\\w*\\.?"_s + key + u"\\s*=\\s*:?([a-zA-Z_][a-zA-Z0-9_]*)")};
    };
    // Static, so the patterns are built on the first call and reused after that.
    static const Setting settings[] = {
        setting(u"config.cache_store", u"cache_store"_s, &ApplicationConfigInfo::cacheStore),
        setting(u"config.session_store", u"session_store"_s, &ApplicationConfigInfo::sessionStore),
        setting(u"config.active_job.queue_adapter", u"queue_adapter"_s,
                &ApplicationConfigInfo::activeJobAdapter),
        setting(u"config.action_mailer.delivery_method", u"delivery_method"_s,
                &ApplicationConfigInfo::actionMailerDeliveryMethod),
    };

    ApplicationConfigInfo info;
    const std::optional<QString> text =
        readProjectFile(projectPath, u"config/application.rb"_s, u"config/application.rb"_s, errors);
    if (!text)
        return info;

    for (const QString& rawLine : text::splitLines(*text)) {
        const QString line = rawLine.trimmed();
        // A name containing "::" is skipped; among several plain module lines the last one names
        // the application.
        if (line.startsWith(u"module ") && !line.contains(u"::"))
            info.applicationName = QString(line).remove(u"module "_s);
        for (const Setting& s : settings) {
            // The trigger names the full path and is stricter than the pattern, whose middle part
            // accepts any single component between "config." and the key.
            if (!line.contains(QStringView(s.trigger)))
                continue;
            if (std::optional<QString> value = firstCapture(s.pattern, line))
                info.*s.field = value;
        }
        // The mention alone decides this; the value assigned on the line is not looked at.
        if (line.contains(u"config.assets"))
            info.assetsPipeline = u"Sprockets"_s;
    }
    return info;
}

RailsAppInfo RailsConfigParser::readAppInfo(const QString& projectPath, const QString& environment) {
    RailsAppInfo info;
    info.environment = environment;
    // All three readers append to the same list, so messages appear in the order database.yml,
    // Gemfile, application.rb.
    info.databaseConfig = parseDatabaseConfig(projectPath, environment, info.errors);
    const GemfileInfo gems = parseGemfile(projectPath, info.errors);
    const ApplicationConfigInfo app = parseApplicationConfig(projectPath, info.errors);
    info.railsVersion = gems.railsVersion;
    info.rubyVersion = gems.rubyVersion;
    // The primary database is not among the additional ones, so a single entry there already means
    // several databases. The first operand guards the access when no configuration was read.
    info.hasMultipleDatabases = info.databaseConfig && !info.databaseConfig->additionalDatabases.isEmpty();
    info.applicationName = app.applicationName;
    info.cacheStore = app.cacheStore;
    info.sessionStore = app.sessionStore;
    info.activeJobAdapter = app.activeJobAdapter;
    info.actionMailerDeliveryMethod = app.actionMailerDeliveryMethod;
    info.assetsPipeline = app.assetsPipeline;
    info.webpackerInstalled = gems.webpackerInstalled;
    info.importmapInstalled = gems.importmapInstalled;
    info.hotwireInstalled = gems.hotwireInstalled;
    return info;
}

} // namespace velmora
