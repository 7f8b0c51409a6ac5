#pragma once

#include "platform/Result.h"

#include <QString>

#include <functional>

namespace velmora {

class ModelContext;

// The background services the set-up and clean-up steps drive; StartupAdapters implements them over
// the application's managers.

class SettingsMigration {
public:
    virtual ~SettingsMigration() = default;
    virtual void migrateIfNeeded() = 0;
};

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    virtual void registerLoginItem() = 0;
    virtual void unregisterLoginItem() = 0;
};

class SiteDiscovery {
public:
    virtual ~SiteDiscovery() = default;
    virtual void startDiscovery(ModelContext& context) = 0;
    virtual void startWatching(ModelContext& context) = 0;
    virtual void stopWatching() = 0;
};

class SiteLifecycle {
public:
    virtual ~SiteLifecycle() = default;
    virtual void autoStartSites() = 0;
    virtual void stopAllSites() = 0; // starts the stops; does not wait
    virtual void cleanupHostsFile() = 0;
};

class CaddyService {
public:
    using Completion = std::function<void(const Result<void, QString>&)>;
    virtual ~CaddyService() = default;
    // False while the application does not manage Caddy at all: the set-up step leaves it alone.
    virtual bool isAvailable() const { return true; }
    virtual bool isRunning() const = 0;
    virtual QString caddyBinaryPath() const = 0;
    virtual void setCaddyBinaryPath(const QString& path) = 0;
    virtual QString caddyInstallDir() const = 0;
    // Both return at once and call the completion on the main thread.
    virtual void startCaddy(Completion completion) = 0;
    virtual void installCaddy(Completion completion) = 0;
};

class MailCapture {
public:
    virtual ~MailCapture() = default;
    virtual void startMailCaptureServer() = 0; // does nothing when it already runs
    virtual void stop() = 0;
};

// The update service as the set-up step sees it.
class UpdateScheduler {
public:
    virtual ~UpdateScheduler() = default;
    virtual void setAutomaticUpdateChecks(bool enabled) = 0;
    virtual void checkForUpdatesInBackground() = 0;
};

// The services as one bundle of references, all owned by the application.
struct StartupServices {
    SettingsMigration& migration;
    LoginItemService& loginItem;
    SiteDiscovery& discovery;
    SiteLifecycle& sites;
    CaddyService& caddy;
    MailCapture& mail;
    UpdateScheduler& updater;
};

} // namespace velmora
