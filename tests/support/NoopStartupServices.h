#pragma once

#include "app/StartupServices.h"

namespace velmora {

// Stand-ins for tests that do not look at the background services: they do nothing and report
// success.
class NoopStartupServices : public SettingsMigration,
                            public LoginItemService,
                            public SiteDiscovery,
                            public SiteLifecycle,
                            public MailCapture {
public:
    void migrateIfNeeded() override {}
    void registerLoginItem() override {}
    void unregisterLoginItem() override {}
    void startDiscovery(ModelContext&) override {}
    void startWatching(ModelContext&) override {}
    void stopWatching() override {}
    void autoStartSites() override {}
    void stopAllSites() override {}
    void cleanupHostsFile() override {}
    void startMailCaptureServer() override {}
    void stop() override {}
};

// Caddy not managed at all: the set-up step neither installs nor starts it.
class NoopCaddyService : public CaddyService {
public:
    bool isAvailable() const override { return false; }
    bool isRunning() const override { return false; }
    QString caddyBinaryPath() const override { return {}; }
    void setCaddyBinaryPath(const QString&) override {}
    QString caddyInstallDir() const override { return {}; }
    void startCaddy(Completion completion) override { completion(Result<void, QString>()); }
    void installCaddy(Completion completion) override { completion(Result<void, QString>()); }
};

} // namespace velmora
