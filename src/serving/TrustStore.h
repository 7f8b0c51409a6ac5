#pragma once

#include "platform/Result.h"

#include <QString>

namespace velmora {
class CommandExecutor;
class PrivilegedRunner;
} // namespace velmora

namespace velmora::serving {

// The two places a certificate can be trusted on Linux: the system CA store
// (update-ca-certificates, through the privileged runner) and the user's NSS database (certutil,
// as the user), which browsers of the user read. Blocking: call them off the main thread.
namespace trust {

// Adds the certificate as a trusted authority to the user's NSS database, creating the database
// when it is missing. `nickname` names the entry; adding it again replaces it.
Result<void, QString> addToNssDatabase(CommandExecutor& executor, const QString& databaseDir,
                                       const QString& nickname, const QString& certificatePath,
                                       const QString& trustFlags = QStringLiteral("C,,"));
Result<void, QString> removeFromNssDatabase(CommandExecutor& executor, const QString& databaseDir,
                                            const QString& nickname);
bool nssDatabaseHas(CommandExecutor& executor, const QString& databaseDir, const QString& nickname);

// Installs the certificate into the system CA folder as `<fileName>.crt` and refreshes the store.
Result<void, QString> addToSystemStore(PrivilegedRunner& runner, const QString& fileName,
                                       const QString& certificatePath);
Result<void, QString> removeFromSystemStore(PrivilegedRunner& runner, const QString& fileName);

// A file name made of letters, digits, dots, hyphens and underscores only.
QString safeFileName(const QString& name);

} // namespace trust
} // namespace velmora::serving
