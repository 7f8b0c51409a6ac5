#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// Finds a Rails project's schema files (db/schema.rb, db/<name>_schema.rb and the db/schema.rb of
// every folder under engines/), checks that each really defines an ActiveRecord schema, and parses
// it. Reads the file system synchronously; callers run it off the main thread.
class SchemaFileDiscovery {
public:
    // Sorted by file name, stably, so the project's own schema.rb comes before an engine's.
    static std::vector<SchemaFile> discoverSchemaFiles(const QString& projectPath);

    static std::vector<SchemaFile> scanDbDirectory(const QString& projectPath);
    static std::vector<SchemaFile> scanEngines(const QString& projectPath);

    // None when the file is not a schema file.
    static std::optional<SchemaFile> parseSchemaFile(const QString& path, const QString& projectPath);
    // A record without tables: name, paths, modification date and version.
    static std::optional<SchemaFile> readSchemaFileMetadata(const QString& path, const QString& projectPath);
    static bool isValidSchemaFile(const QString& path);
    // The version of a define call, with the Rails version of the bracketed form appended:
    // "2024_01_15_120000 (Rails 7.1)".
    static std::optional<QString> extractSchemaVersionWithRails(const QString& text);
};

} // namespace velmora
