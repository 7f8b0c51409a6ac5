#pragma once

#include "database/DatabaseAdapter.h"

namespace velmora::database {

// Reads the development settings of a project's config/database.yml with the project's one
// database.yml reader (sites/rails/DatabaseYaml.h), so anchors, aliases and merge keys
// (<<: *default) are followed across ERB lines. A relative SQLite path is resolved against the
// project folder.
DatabaseResult<DatabaseConnectionConfig> loadDatabaseConnectionConfig(const QString& projectPath);
DatabaseResult<DatabaseConnectionConfig> parseDatabaseYAML(const QString& text, const QString& projectPath);

} // namespace velmora::database
