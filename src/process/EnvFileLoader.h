#pragma once

#include <QHash>
#include <QString>

namespace velmora {

// Reads a project's dotenv files (".env", then ".env.local", then ".env.development"; a later file
// wins) in the application's own small grammar: NAME=value lines, "#" comment lines, one pair of
// matching quotes taken off a value, nothing else interpreted. Stateless and thread-safe.
namespace dotenv {

using Variables = QHash<QString, QString>;

// Missing or unreadable files are skipped; never fails.
Variables loadEnvFiles(const QString& folder);
Variables parseEnvFile(const QString& text);

} // namespace dotenv
} // namespace velmora
