/*
 * Adds certificates to, and removes them from, two kinds of trust store: NSS databases through
 * certutil, and the system's CA folder through the privileged runner. The NSS functions run as the
 * user and create a missing database before adding to it. The system functions change one file and
 * then have update-ca-certificates rebuild the store. Failures come back as text in the result.
 */
#include "serving/TrustStore.h"

#include "platform/CommandExecutor.h"
#include "platform/PrivilegedRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::serving::trust {

namespace {
ExecutionConfig quiet() {
    ExecutionConfig config;
    config.timeout = 60;
    config.logOutput = false;
    return config;
}

Result<void, QString> fromRun(const CommandExecutor::Outcome& ran) {
    if (ran)
        return {};
    return Result<void, QString>::failure(ran.error().message());
}

// The "sql:" prefix selects the SQLite format of NSS, whose certificate file is the cert9.db that
// ensureDatabase looks for.
QString database(const QString& dir) {
    return QStringLiteral("sql:") + dir;
}

// An existing database is left as it is, with its password and permissions.
Result<void, QString> ensureDatabase(CommandExecutor& executor, const QString& dir) {
    if (QFileInfo::exists(dir + QStringLiteral("/cert9.db")))
        return {};
    QDir().mkpath(dir);
    // Closes the folder to other accounts before certutil puts the key database in it.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Without --empty-password certutil would ask for a new password at a prompt.
    return fromRun(executor.execute({QStringLiteral("certutil"), QStringLiteral("-N"),
                                     QStringLiteral("--empty-password"), QStringLiteral("-d"), database(dir)},
                                    quiet()));
}
} // namespace

// Keeps ASCII letters, digits, dot, dash and underscore, so no separator can lead out of the
// target folder: "../ca" becomes ".._ca" and then "_ca". Different names can give the same result,
// as "a b" and "a_b" do.
QString safeFileName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_')))
            c = u'_';
    // A leading dot would hide the file, and a leading dash could be read as an option.
    while (safe.startsWith(u'.') || safe.startsWith(u'-'))
        safe.remove(0, 1);
    // A name of nothing but dots and dashes ends up empty here.
    return safe.isEmpty() ? QStringLiteral("certificate") : safe;
}

Result<void, QString> addToNssDatabase(CommandExecutor& executor, const QString& databaseDir,
                                       const QString& nickname, const QString& certificatePath,
                                       const QString& trustFlags) {
    if (auto ready = ensureDatabase(executor, databaseDir); !ready)
        return ready;
    // Takes out the old entry so that the nickname stands for the new certificate. The result of
    // the removal is dropped; the add below decides what is reported.
    if (nssDatabaseHas(executor, databaseDir, nickname))
        (void)removeFromNssDatabase(executor, databaseDir, nickname);
    return fromRun(executor.execute({QStringLiteral("certutil"), QStringLiteral("-A"), QStringLiteral("-d"),
                                     database(databaseDir), QStringLiteral("-t"), trustFlags,
                                     QStringLiteral("-n"), nickname, QStringLiteral("-i"), certificatePath},
                                    quiet()));
}

Result<void, QString> removeFromNssDatabase(CommandExecutor& executor, const QString& databaseDir,
                                            const QString& nickname) {
    return fromRun(executor.execute({QStringLiteral("certutil"), QStringLiteral("-D"), QStringLiteral("-d"),
                                     database(databaseDir), QStringLiteral("-n"), nickname},
                                    quiet()));
}

// Tells by certutil's success alone, so a run that fails for another reason also reads as "not
// there".
bool nssDatabaseHas(CommandExecutor& executor, const QString& databaseDir, const QString& nickname) {
    return executor
        .execute({QStringLiteral("certutil"), QStringLiteral("-L"), QStringLiteral("-d"),
                  database(databaseDir), QStringLiteral("-n"), nickname},
                 quiet())
        .ok();
}

Result<void, QString> addToSystemStore(PrivilegedRunner& runner, const QString& fileName,
                                       const QString& certificatePath) {
    QFile file(certificatePath);
    // Opened before the runner is called, so an unreadable certificate fails without asking for
    // authorisation.
    if (!file.open(QIODevice::ReadOnly))
        return Result<void, QString>::failure(file.errorString());
    // update-ca-certificates takes up files ending in ".crt" only. The suffix is added here, so
    // pass the name without it.
    const QString target =
        runner.paths().caCertificatesDir + QLatin1Char('/') + safeFileName(fileName) + QStringLiteral(".crt");
    // One authorisation for both steps.
    if (auto done = runner.runSteps({PrivilegedStep::install(target, file.readAll()),
                                     PrivilegedStep::program(QStringLiteral("update-ca-certificates"), {})});
        !done)
        return Result<void, QString>::failure(done.error().message);
    return {};
}

// Needs the same `fileName` as addToSystemStore, since the target path is worked out from it
// again.
Result<void, QString> removeFromSystemStore(PrivilegedRunner& runner, const QString& fileName) {
    const QString target =
        runner.paths().caCertificatesDir + QLatin1Char('/') + safeFileName(fileName) + QStringLiteral(".crt");
    // The file goes first, so that the rebuild no longer finds it; --fresh also clears the old
    // links in the system's certificate folder.
    if (auto done = runner.runSteps(
            {PrivilegedStep::remove(target),
             PrivilegedStep::program(QStringLiteral("update-ca-certificates"), {QStringLiteral("--fresh")})});
        !done)
        return Result<void, QString>::failure(done.error().message);
    return {};
}

} // namespace velmora::serving::trust
