/*
 * Brings the background services up as the settings ask and winds them down at quit. Set-up calls
 * the migration first, then handles the login item, and leaves discovery to the event loop while
 * sites, Caddy and mail are started directly. Caddy may have to be installed before it can start,
 * so that path continues in callbacks that end in one shared logging handler.
 */
#include "app/AppLifecycle.h"

#include "app/ShellSettings.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace velmora {

AppLifecycle::AppLifecycle(StartupServices services, ShellSettings& settings, ModelContext& context,
                           QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_settings(settings)
    , m_context(context) {}

void AppLifecycle::setupApp() {
    SystemLog::log(QStringLiteral("🚀 Setting up Velmora app..."));
    m_services.migration.migrateIfNeeded();
    // Both branches act, so each set-up brings the login item in line with the setting, whether it
    // was switched on or off.
    if (m_settings.launchAtLogin())
        m_services.loginItem.registerLoginItem();
    else
        m_services.loginItem.unregisterLoginItem();

    if (m_settings.enableAutomaticSiteDiscovery()) {
        // Discovery runs after set-up has returned, first the scan, then the watchers.
        QPointer<AppLifecycle> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_services.discovery.startDiscovery(self->m_context);
        });
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_services.discovery.startWatching(self->m_context);
        });
    }
    if (m_settings.autoStartSites())
        m_services.sites.autoStartSites();
    if (m_settings.autoStartCaddy() && m_services.caddy.isAvailable())
        startCaddyIfNeeded();
    if (m_settings.enableEmailCapture())
        m_services.mail.startMailCaptureServer();

    m_services.updater.setAutomaticUpdateChecks(m_settings.updateAutomatically());
    // The delay is read here, so setBackgroundCheckDelay counts only when called before setupApp;
    // otherwise it is 5000 ms.
    if (m_settings.updateAutomatically())
        QTimer::singleShot(m_backgroundCheckDelayMs, this,
                           [this] { m_services.updater.checkForUpdatesInBackground(); });
    SystemLog::log(QStringLiteral("✅ App setup completed"));
}

void AppLifecycle::startCaddyIfNeeded() {
    CaddyService& caddy = m_services.caddy;
    if (caddy.isRunning()) {
        SystemLog::log(QStringLiteral("Caddy is already running"));
        SystemLog::log(QStringLiteral("Caddy auto-started successfully"));
        return;
    }
    SystemLog::log(QStringLiteral("Starting Caddy server..."));
    const QString installed = QDir(caddy.caddyInstallDir()).filePath(QStringLiteral("caddy"));
    // A file at either place skips the install; a folder of that name does not count.
    if (QFileInfo(caddy.caddyBinaryPath()).isFile() || QFileInfo(installed).isFile()) {
        caddy.startCaddy(&AppLifecycle::handleCaddyAutoStart);
        return;
    }
    SystemLog::log(QStringLiteral("Caddy not found, installing automatically..."));
    // Captures no `this`, so the callback does not depend on this object's lifetime, but the Caddy
    // service must outlive the install. The path is copied because the local is gone by the time a
    // later callback runs.
    caddy.installCaddy([&caddy, installed](const Result<void, QString>& outcome) {
        if (!outcome) {
            SystemLog::log(QStringLiteral("Failed to install Caddy: ") + outcome.error());
            handleCaddyAutoStart(outcome);
            return;
        }
        SystemLog::log(QStringLiteral("Caddy installation completed, proceeding to start"));
        // Set before the start, so the service already points at the new binary when startCaddy is
        // called.
        caddy.setCaddyBinaryPath(installed);
        caddy.startCaddy(&AppLifecycle::handleCaddyAutoStart);
    });
}

// Static, so it serves as a plain callback with no object to keep alive. A failed install also
// ends here, after its own log line.
void AppLifecycle::handleCaddyAutoStart(const Result<void, QString>& outcome) {
    if (outcome)
        SystemLog::log(QStringLiteral("Caddy auto-started successfully"));
    else
        SystemLog::log(QStringLiteral("Failed to auto-start Caddy: ") + outcome.error());
}

void AppLifecycle::cleanupOnTermination() {
    m_services.discovery.stopWatching();
    m_services.sites.stopAllSites();
    m_services.sites.cleanupHostsFile();
    m_services.mail.stop();
}

} // namespace velmora
