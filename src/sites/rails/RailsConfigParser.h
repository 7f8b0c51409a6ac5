#pragma once

#include "sites/rails/RailsConfig.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// Reads a Rails project's configuration files without running Ruby. Nothing is evaluated: ERB
// tags and Ruby expressions stay text. Problems are never thrown; each reader appends a readable
// message to the caller's error list and gives back what it could read, so one unreadable file
// does not hide the other two.
class RailsConfigParser {
public:
    static std::optional<DatabaseConfig> parseDatabaseConfig(const QString& projectPath,
                                                             const QString& environment, QStringList& errors);
    static std::optional<DatabaseConfig> parseDatabaseYAML(const QString& text, const QString& environment,
                                                           QStringList& errors);
    static GemfileInfo parseGemfile(const QString& projectPath, QStringList& errors);
    static ApplicationConfigInfo parseApplicationConfig(const QString& projectPath, QStringList& errors);

    // The three readers in order with one error list, gathered into the summary the screens show.
    static RailsAppInfo readAppInfo(const QString& projectPath, const QString& environment);
};

} // namespace velmora
