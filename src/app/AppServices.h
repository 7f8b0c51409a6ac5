#pragma once

#include "app/AppManagers.h"
#include "app/StoreBootstrap.h"
#include "models/AppState.h"
#include "models/ModelStore.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "platform/HomePaths.h"
#include "platform/NotificationCenter.h"
#include "platform/PrivilegedRunner.h"
#include "platform/Result.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "process/PortManager.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace velmora {

class AppLifecycle;
class EnvironmentActivation;
class SettingsActions;
class SettingsUpdater;
class ShellSettings;
class StartupAdapters;
class UpdaterService;

namespace deploy {
class DeploymentManager;
class HatchboxCredentialCheck;
}

// The composition root: the one place that creates the application's services, in order at start,
// and destroys them in reverse at quit. Everything else receives the services it needs through its
// constructor. Later managers join here, after the services they use.
class AppServices {
public:
    struct Options {
        explicit Options(HomePaths home)
            : paths(std::move(home)) {}

        HomePaths paths;
        // The secure store; the system keychain when none is given.
        std::unique_ptr<SecureStore> secureStore;
        PrivilegedRunner::Options runner;
        Workspace::Options workspace;
        int firstPort = PortManager::kFirstPort;
        int lastPort = PortManager::kLastPort;
        // The process manager the sites run through; none: the application's own.
        std::unique_ptr<SiteProcessController> processController;
        // The path the login item starts.
        QString executablePath;
        std::chrono::milliseconds restartDelay = std::chrono::seconds(1);
        // The application's version, as the update service compares it with the feed's.
        QString version;

        // The application's own: the real home folder, keychain, system paths and desktop.
        static Options standard(const HomePaths& paths);
    };

    // Creates every service; fails when the store cannot be opened (or the person chose to quit).
    static Result<std::unique_ptr<AppServices>, StoreOpenError> create(Options options,
                                                                       StoreFailurePrompt& prompt);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    const HomePaths& paths() const { return m_paths; }
    UserDefaults& userDefaults() { return *m_userDefaults; }
    SecureStore& secureStore() { return *m_secureStore; }
    CommandExecutor& executor() { return *m_executor; }
    PrivilegedRunner& privilegedRunner() { return *m_privilegedRunner; }
    Workspace& workspace() { return *m_workspace; }
    NotificationCenter& notificationCenter() { return *m_notificationCenter; }
    PortManager& portManager() { return *m_portManager; }
    ModelStore& store() { return *m_store; }
    ModelContext& modelContext() { return m_store->mainContext(); }
    AppState& appState() { return *m_appState; }
    AppManagers& managers() { return *m_managers; }
    SiteProcessController& processController() { return *m_processController; }
    SiteRunner& siteRunner() { return *m_siteRunner; }

    // The shell's services, made after the managers: the one settings object the windows read, the
    // network access, the update service, the settings sheet's opener, the deployment check, the
    // runtime activation, and the set-up and clean-up steps over the managers.
    ShellSettings& shellSettings() { return *m_shellSettings; }
    QNetworkAccessManager& network() { return *m_network; }
    UpdaterService& updater() { return *m_updater; }
    SettingsUpdater& settingsUpdater() { return *m_settingsUpdater; }
    SettingsActions& settingsActions() { return *m_settingsActions; }
    deploy::HatchboxCredentialCheck& hatchboxCheck() { return *m_hatchboxCheck; }
    deploy::DeploymentManager& deployments() { return *m_deployments; }
    EnvironmentActivation& environmentActivation() { return *m_activation; }
    AppLifecycle& lifecycle() { return *m_lifecycle; }
    // The folder runtimes are installed under, as the settings give it now.
    QString runtimeInstallRoot() const;

private:
    explicit AppServices(const HomePaths& paths);
    void createShellServices(const Options& options);
    void releaseShellServices();

    // In creation order; the destructor releases them in reverse.
    HomePaths m_paths;
    std::unique_ptr<UserDefaults> m_userDefaults;
    std::unique_ptr<SecureStore> m_secureStore;
    std::unique_ptr<CommandExecutor> m_executor;
    std::unique_ptr<PrivilegedRunner> m_privilegedRunner;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<NotificationCenter> m_notificationCenter;
    std::unique_ptr<PortManager> m_portManager;
    std::unique_ptr<ModelStore> m_store;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<AppManagers> m_managers;
    std::unique_ptr<SiteProcessController> m_ownController; // a controller handed in by Options
    SiteProcessController* m_processController = nullptr;
    std::unique_ptr<SiteRunner> m_siteRunner;
    std::unique_ptr<ShellSettings> m_shellSettings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<UpdaterService> m_updater;
    std::unique_ptr<SettingsUpdater> m_settingsUpdater;
    std::unique_ptr<SettingsActions> m_settingsActions;
    std::unique_ptr<deploy::HatchboxCredentialCheck> m_hatchboxCheck;
    std::unique_ptr<deploy::DeploymentManager> m_deployments;
    std::unique_ptr<EnvironmentActivation> m_activation;
    std::unique_ptr<StartupAdapters> m_startupAdapters;
    std::unique_ptr<AppLifecycle> m_lifecycle;
};

} // namespace velmora
