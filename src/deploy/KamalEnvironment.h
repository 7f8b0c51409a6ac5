#pragma once

#include "platform/HomePaths.h"
#include "platform/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::deploy::kamal {

using Environment = QMap<QString, QString>;

// The whole environment of one Kamal run for destination `destination` in project `project`: the
// application's environment, RAILS_ENV, the project's dotenv files, the resolved pairs of
// ".kamal/secrets", the active Ruby runtime's folders and a PATH that reaches its shims. The
// diagnostic lines it prints name variables, never values.
// A file that ".kamal/secrets" names and that is not read (not a regular file, too large) is
// described, by its name, in `problems` when one is given.
Environment buildCommandEnvironment(const QString& destination, const QString& project, const HomePaths& home,
                                    const Environment& processEnvironment, QStringList* problems = nullptr);

// The pairs of ~/.velmora/config/active-environment; empty when it is missing or unreadable.
Environment readActiveEnvironment(const HomePaths& home);

// The resolved pairs of <project>/.kamal/secrets; none when it is missing or unreadable.
std::optional<Environment> loadSecrets(const QString& project, const Environment& environment,
                                       const Environment& processEnvironment, QStringList* problems = nullptr);
Environment parseSecrets(const QString& text, const QString& project, const Environment& environment,
                         const Environment& processEnvironment, QStringList* problems = nullptr);
// Replaces $(cat FILE) with the file's trimmed text, then $NAME with the variable's value. The file
// is read, never run: nothing else in the value is interpreted and no shell sees it. The project
// names the file, so only a regular file of at most kMaxSecretFileBytes is read, without waiting
// (a FIFO or a device is left as written and named in `problems`).
QString resolveSecretValue(const QString& value, const QString& project, const Environment& environment,
                           const Environment& processEnvironment, QStringList* problems = nullptr);

inline constexpr qint64 kMaxSecretFileBytes = 1 << 20;

// The text of a new secrets file for the project.
QString secretsFileTemplate(const QString& project);
// Creates <project>/.kamal and <project>/.kamal/secrets (owner-only, 0600) when they are missing;
// an existing file is left alone. The error says what could not be created.
Result<void, QString> createSecretsFileIfNeeded(const QString& project);

} // namespace velmora::deploy::kamal
