#pragma once

#include <QString>

#include <optional>

// The runtime versions a project asks for in its own files, read the one way every area uses.
// Each gives no value when the file is missing, unreadable or not UTF-8 text.
namespace velmora::project_versions {

// The trimmed content of the project's ".ruby-version" (empty text for an empty file).
std::optional<QString> readRubyVersionFile(const QString& folder);

// The version of the first `ruby "x"` line of the project's Gemfile (quotes of either kind).
std::optional<QString> readGemfileRubyVersion(const QString& folder);

// The trimmed content of the project's ".nvmrc" (empty text for an empty file).
std::optional<QString> readNodeVersionFile(const QString& folder);

} // namespace velmora::project_versions
