/*
 * Joins six small service interfaces in one class, so that the set-up and clean-up code can drive
 * the application's managers through a single object.
 */
#pragma once

#include "app/StartupServices.h"

namespace velmora {

class AppServices;

// The set-up and clean-up steps over the application's real managers.
class StartupAdapters : public SettingsMigration,
                        public LoginItemService,
                        public SiteDiscovery,
                        public SiteLifecycle,
                        public CaddyService,
                        public MailCapture {
public:
    explicit StartupAdapters(AppServices& services);

    void migrateIfNeeded() override;
    void registerLoginItem() override;
    void unregisterLoginItem() override;
    void startDiscovery(ModelContext&) override;
    void startWatching(ModelContext&) override;
    void stopWatching() override;
    void autoStartSites() override;
    void stopAllSites() override;
    void cleanupHostsFile() override;
    // Answers for Caddy, not for the sites or the mail server. isAvailable() is not overridden, so
    // the interface's default of true holds.
    bool isRunning() const override;
    QString caddyBinaryPath() const override;
    void setCaddyBinaryPath(const QString& path) override;
    QString caddyInstallDir() const override;
    void startCaddy(Completion completion) override;
    void installCaddy(Completion completion) override;
    void startMailCaptureServer() override;
    void stop() override;

    StartupServices services(UpdateScheduler& updater);

private:
    // Borrowed, not owned: the services must outlive this adapter, which reaches the managers
    // through them.
    AppServices& m_services;
};

} // namespace velmora
