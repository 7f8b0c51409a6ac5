// Caddy's own local certificates: the certificate utility script and the trust of Caddy's root.
#include "serving/CaddyManager.h"

#include "models/ProjectSite.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"
#include "serving/CaddyAdminClient.h"
#include "serving/TrustStore.h"

#include <QDir>
#include <QFileInfo>

namespace velmora::serving {

// The SH delimiter lets the shell text hold quotes and parentheses unescaped, as long as it never
// contains the closing sequence itself. "-A" is recognised only in the order -d, database, -t,
// trust, -i, file. The database and trust given are ignored in favour of the user's NSS database
// and "C,,", which trusts an authority for TLS servers. A file /x/root.crt is stored as "Velmora
// root.crt".
QString CaddyManager::certificateUtilityScript() {
    return QStringLiteral(R"SH(#!/bin/bash

# Velmora Managed Certificate Utility
# This script provides certutil-like functionality using the user's NSS database

VELMORA_CERT_DIR="$HOME/.velmora/var/certificates"
mkdir -p "$VELMORA_CERT_DIR"
NSS_DB="sql:$HOME/.pki/nssdb"

case "$1" in
    "-A")
        # Add certificate to keychain
        if [ "$2" = "-d" ] && [ "$4" = "-t" ] && [ "$6" = "-i" ]; then
            CERT_FILE="$7"
            echo "Adding certificate to keychain: $CERT_FILE"
            mkdir -p "$HOME/.pki/nssdb"
            [ -f "$HOME/.pki/nssdb/cert9.db" ] || /usr/bin/certutil -N --empty-password -d "$NSS_DB"
            /usr/bin/certutil -A -d "$NSS_DB" -t "C,," -n "Velmora $(basename "$CERT_FILE")" -i "$CERT_FILE"
            exit $?
        fi
        ;;
    "-L")
        # List certificates (simplified)
        echo "Velmora Certificate Store"
        /usr/bin/certutil -L -d "$NSS_DB" 2>/dev/null | tail -n +5 | grep -c .
        ;;
    "-D")
        # Delete certificate (simplified)
        echo "Certificate deletion not implemented in managed mode"
        ;;
    "--version")
        echo "Velmora Managed Certificate Utility v1.0"
        ;;
    *)
        echo "Velmora Managed Certificate Utility"
        echo "Usage: certutil [options]"
        echo "This is a simplified certificate utility for Velmora"
        exit 1
        ;;
esac
)SH");
}

bool CaddyManager::certificateUtilitiesInstalled() const {
    // Existence alone counts: while the file is there, installManagedCertificateUtilities writes
    // nothing, whatever the file contains.
    return QFileInfo::exists(m_paths.certutilScript);
}

Result<void, QString> CaddyManager::createCertificateUtilityScript() {
    // Mode 0755: everyone may read and run the script, only the owner may change it.
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    auto written = writeFileAtomically(m_paths.certutilScript, certificateUtilityScript().toUtf8(), mode);
    if (written)
        SystemLog::log(QStringLiteral("Created managed certificate utility at: ") + m_paths.certutilScript);
    return written;
}

bool CaddyManager::installManagedCertificateUtilities() {
    // Makes repeated calls cheap, which matters because enableSSLWithCertificateManagement calls
    // this each time.
    if (certificateUtilitiesInstalled())
        return true;
    SystemLog::log(QStringLiteral("Installing managed certificate utilities..."));
    Result<void, QString> done;
    // mkpath also succeeds for folders that exist, so an attempt that stopped halfway can simply
    // be repeated.
    if (!QDir().mkpath(m_paths.binDir) || !QDir().mkpath(m_paths.nssLibDir))
        done = Result<void, QString>::failure(QStringLiteral("Cannot create ") + m_paths.nssLibDir);
    else
        done = createCertificateUtilityScript();
    if (!done)
        SystemLog::log(QStringLiteral("Failed to install managed certificate utilities: ") + done.error());
    return done.ok();
}

void CaddyManager::installCertificateUtilities(std::function<void(bool)> completion) {
    QPointer<CaddyManager> self(this);
    // The file work is handed to m_work and the result goes back through postToMain; the
    // completion may be empty.
    m_work.async([this, self, completion] {
        const bool installed = installManagedCertificateUtilities();
        postToMain(self, [completion, installed] {
            if (completion)
                completion(installed);
        });
    });
}

// Works in three stages: the utilities and the Caddyfile are written on the calling thread, a
// running Caddy is then reloaded through m_work, and after a success the trust of Caddy's root is
// scheduled. Without the utilities it goes on with the plain Caddyfile and leaves the trust step
// out.
void CaddyManager::enableSSLWithCertificateManagement(Completion completion) {
    SystemLog::log(QStringLiteral("Enabling SSL with certificate management..."));
    const bool utilities = installManagedCertificateUtilities();
    bool anySSL = false;
    // The list holds QPointers, so an entry whose site was deleted is null and is passed over.
    for (const QPointer<ProjectSite>& site : m_sites)
        anySSL = anySSL || (site && site->hasSSL());
    Result<void, QString> written;
    if (!utilities) {
        SystemLog::log(
            QStringLiteral("Certificate utilities installation failed, falling back to HTTP-only"));
        // This fallback does not fail the call: if the file is written and any reload succeeds,
        // the outcome is a success, and only the log tells of the missing utilities.
        written = generateCaddyfile();
    } else {
        SystemLog::log(QStringLiteral("Certificate utilities installed successfully"));
        written = anySSL ? generateSSLCaddyfile() : generateCaddyfile();
        if (written)
            SystemLog::log(anySSL ? QStringLiteral("Generated SSL-enabled Caddyfile with local_certs")
                                  : QStringLiteral("No SSL sites found, using HTTP-only configuration"));
    }
    if (!written)
        return completion(CaddyOutcome::failure(
            CaddyManagerError::of(CaddyManagerError::Code::ConfigGenerationFailed, written.error())));
    // Both ways out below share this ending. Caddy creates its local root itself, so trusting it
    // comes after the reload and through a delayed run. The outcome passed on says nothing about
    // whether the trust step worked.
    const auto finish = [this, utilities, completion](const CaddyOutcome& outcome) {
        if (outcome && utilities)
            scheduleRootCATrust();
        if (completion)
            completion(outcome);
    };
    // With no Caddy running there is nothing to reload: the file stays on disk, and the default
    // outcome counts as success, so the trust step is still scheduled.
    if (!m_isRunning)
        return finish({});
    const QString path = m_paths.caddyfile;
    QPointer<CaddyManager> self(this);
    m_work.async([this, self, path, finish] {
        // The file is read when the job runs, so Caddy gets whatever it holds by then, not
        // necessarily what was written above.
        QFile file(path);
        const CaddyOutcome outcome =
            file.open(QIODevice::ReadOnly)
                ? reloadCaddy(file.readAll())
                : CaddyOutcome::failure(
                      CaddyManagerError::of(CaddyManagerError::Code::ConfigReloadFailed, file.errorString()));
        postToMain(self, [finish, outcome] { finish(outcome); });
    });
}

// The order is a preference: trustRootFrom takes the first path that exists, so the managed data
// folder wins over the one in the user's home.
QStringList CaddyManager::rootCACandidates() const {
    const QString tail = QStringLiteral("pki/authorities/local/root.crt");
    return {m_paths.caddyDataDir + QLatin1Char('/') + tail,
            m_paths.home + QStringLiteral("/.local/share/caddy/") + tail,
            m_paths.caddyDataDir + QStringLiteral("/storage/") + tail};
}

namespace {
// Works from values only, so the delayed run needs nothing of the manager.
void trustRootFrom(const QStringList& candidates, CommandExecutor& executor, const QString& nssDb) {
    QString found;
    for (const QString& path : candidates)
        if (QFileInfo::exists(path)) {
            found = path;
            // Later candidates are not tried, even if adding this one fails.
            break;
        }
    // A missing root is only logged, with each path tried; the callers get no result from this
    // function.
    if (found.isEmpty()) {
        SystemLog::log(QStringLiteral("Caddy root CA not found at any expected location:"));
        for (const QString& path : candidates)
            SystemLog::log(QStringLiteral("  - Checked: ") + path);
        return;
    }
    SystemLog::log(QStringLiteral("Found Caddy root CA at: ") + found);
    auto added =
        trust::addToNssDatabase(executor, nssDb, QStringLiteral("Velmora Caddy Local Authority"), found);
    SystemLog::log(added ? QStringLiteral("Successfully installed Caddy root CA in keychain from: ") + found
                         : QStringLiteral("Failed to install root CA in keychain: ") + added.error());
}
} // namespace

void CaddyManager::scheduleRootCATrust(std::chrono::milliseconds delay) {
    // The paths are worked out now and captured by value. Cancellation is tested when the delay is
    // over, so cancelling m_checks in the meantime drops the run.
    m_checks.asyncAfter(delay, [this, candidates = rootCACandidates(), db = m_paths.userNssDb] {
        if (!m_checks.isCancelled())
            trustRootFrom(candidates, m_executor, db);
    });
}

void CaddyManager::trustCaddyRootCA() {
    // Runs at once on the calling thread, without the delay or the cancellation test of
    // scheduleRootCATrust.
    trustRootFrom(rootCACandidates(), m_executor, m_paths.userNssDb);
}

} // namespace velmora::serving
