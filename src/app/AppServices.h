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

namespace velmora {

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

private:
    explicit AppServices(const HomePaths& paths);

    // In creation order; the destructor releases them in reverse.
    HomePaths m_paths;
    std::unique_ptr<UserDefaults> m_userDefaults;
    std::unique_ptr<SecureStore> m_secureStore;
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
};

} // namespace velmora
