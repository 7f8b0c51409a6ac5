/*
 * Forwards the start-up and clean-up steps to the application's managers, so the code that runs
 * those steps needs only small interfaces. One object implements six of them, and services() hands
 * it out under each, together with the update service it is given. The adapter keeps no state
 * besides its reference to the application's services. Starting and installing Caddy report
 * through a completion, which receives the manager's outcome turned into a plain text result.
 */
#include "app/StartupAdapters.h"

#include "app/AppServices.h"
#include "mail/SmtpCaptureServer.h"
#include "serving/CaddyManager.h"
#include "settings/LoginItem.h"
#include "settings/SettingsMigrationManager.h"
#include "sites/lifecycle/SiteDiscoveryManager.h"
#include "sites/lifecycle/SiteManager.h"

namespace velmora {

namespace {
// Keeps the Caddy error type out of the interface: of a failure only the message text remains, and
// a success carries nothing.
Result<void, QString> asResult(const serving::CaddyOutcome& outcome) {
    if (outcome)
        return {};
    return Result<void, QString>::failure(outcome.error().message());
}
} // namespace

StartupAdapters::StartupAdapters(AppServices& services)
    : m_services(services) {}

// The six *this bind to six different interfaces of the same object, in the order of the
// StartupServices fields. The bundle holds references, so this adapter and the updater must
// outlive it.
StartupServices StartupAdapters::services(UpdateScheduler& updater) {
    return StartupServices{*this, *this, *this, *this, *this, *this, updater};
}

void StartupAdapters::migrateIfNeeded() {
    m_services.managers().migration().migrateIfNeeded();
}

void StartupAdapters::registerLoginItem() {
    // The velmora:: prefix is needed: inside the class the bare name finds the member function,
    // which hides the free one.
    velmora::registerLoginItem(m_services.managers().loginItem());
}

void StartupAdapters::unregisterLoginItem() {
    velmora::unregisterLoginItem(m_services.managers().loginItem());
}

void StartupAdapters::startDiscovery(ModelContext&) {
    m_services.managers().discovery().startDiscovery();
}

void StartupAdapters::startWatching(ModelContext&) {
    m_services.managers().discovery().startWatching();
}

void StartupAdapters::stopWatching() {
    m_services.managers().discovery().stopWatching();
}

void StartupAdapters::autoStartSites() {
    m_services.managers().siteManager().autoStartSites();
}

void StartupAdapters::stopAllSites() {
    m_services.managers().siteManager().stopAllSites();
}

void StartupAdapters::cleanupHostsFile() {
    m_services.managers().siteManager().cleanupHostsFile();
}

bool StartupAdapters::isRunning() const {
    return m_services.managers().caddy().isRunning();
}

QString StartupAdapters::caddyBinaryPath() const {
    return m_services.managers().caddy().caddyBinaryPath();
}

void StartupAdapters::setCaddyBinaryPath(const QString&) {
    // The Caddy manager finds its executable itself (the managed copy, else the system's).
    m_services.managers().caddy().updateBinaryPath();
}

QString StartupAdapters::caddyInstallDir() const {
    return m_services.managers().caddy().paths().binDir;
}

void StartupAdapters::startCaddy(Completion completion) {
    // The completion moves into the callback, since it has to live on after this call returns. It
    // must hold a function: calling an empty std::function throws.
    m_services.managers().caddy().startCaddyIfNeeded(
        [completion = std::move(completion)](const serving::CaddyOutcome& outcome) {
            completion(asResult(outcome));
        });
}

void StartupAdapters::installCaddy(Completion completion) {
    m_services.managers().caddy().installCaddy(
        {}, [completion = std::move(completion)](const serving::CaddyOutcome& outcome) {
            completion(asResult(outcome));
        });
}

void StartupAdapters::startMailCaptureServer() {
    m_services.managers().smtpServer().startMailCaptureServer();
}

void StartupAdapters::stop() {
    m_services.managers().smtpServer().stop();
}

} // namespace velmora
