#pragma once

#include "platform/YamlReader.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// The one reader of a Rails project's config/database.yml, for the database screens and the
// application summary alike. It reads the file as Rails does after rendering its ERB, without
// running any Ruby:
// - a line that holds only an ERB control tag (<% if ... %>, <% else %>, <% end %>, <%# ... %>,
//   also one spanning several lines) is dropped, so the keys of every branch stay (a later key
//   wins, as in YAML);
// - an output tag (<%= ... %>) stays in its value as text;
// - a tab in a line's indentation counts to the next multiple of eight columns.
// The rest goes to the YAML reader, so anchors, aliases and merge keys (<<: *default) are
// followed. What the YAML reader still refuses is read line by line: "key: value" lines nested by
// indentation, with anchors on sections and merge keys resolved, and lines it cannot place
// skipped; `readError` then tells why the YAML reading stopped.
struct DatabaseYamlDocument {
    YamlNode root;
    std::optional<YamlError> readError;
};

DatabaseYamlDocument readDatabaseYaml(const QString& text);

// One database of an environment: its name ("primary" for a section of one database) and the
// mapping of its settings, pointing into the document it was read from.
struct EnvironmentDatabase {
    QString name;
    const YamlNode* section = nullptr;
};

// The databases an environment's section describes, in file order, the first being the primary:
// the one Rails connects its models to. As in Rails, a section whose entries are all mappings
// holds one database per entry (the multi-database form: primary:, animals:, ...); any other
// section is one database, named "primary". None without such a section.
std::vector<EnvironmentDatabase> environmentDatabases(const YamlNode& root, const QString& environment);

// The text after the ERB and tab steps above: what the YAML reader is given.
QString renderedDatabaseYaml(const QString& text);

} // namespace velmora
