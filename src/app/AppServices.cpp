#include "app/AppServices.h"

#include "models/RuntimeEnvironment.h"
#include "platform/KeychainSecureStore.h"
#include "platform/ProcessCommandExecutor.h"
#include "process/ProcessManager.h"

namespace velmora {

AppServices::Options AppServices::Options::standard(const HomePaths& paths) {
    Options options(paths);
    options.runner = PrivilegedRunner::Options::forPaths(SystemPaths{});
    options.workspace = Workspace::Options::standard();
    return options;
}

AppServices::AppServices(const HomePaths& paths)
    : m_paths(paths) {}

AppServices::~AppServices() {
    // Reverse order of creation: users of a service go before it.
    if (m_managers)
        m_managers->releaseSiteLifecycle();
    m_siteRunner.reset();
    m_ownController.reset();
    m_managers.reset();
    m_appState.reset();
    m_store.reset();
    m_portManager.reset();
    m_notificationCenter.reset();
    m_workspace.reset();
    m_privilegedRunner.reset();
    m_executor.reset();
    m_secureStore.reset();
    if (m_userDefaults)
        m_userDefaults->sync();
    m_userDefaults.reset();
}

Result<std::unique_ptr<AppServices>, StoreOpenError> AppServices::create(Options options,
                                                                         StoreFailurePrompt& prompt) {
    using R = Result<std::unique_ptr<AppServices>, StoreOpenError>;
    std::unique_ptr<AppServices> s(new AppServices(options.paths));
    s->m_userDefaults = std::make_unique<UserDefaults>(options.paths.settingsFile());
    s->m_secureStore =
        options.secureStore ? std::move(options.secureStore) : std::make_unique<KeychainSecureStore>();
    s->m_executor = std::make_unique<ProcessCommandExecutor>();
    s->m_privilegedRunner = std::make_unique<PrivilegedRunner>(std::move(options.runner), *s->m_executor);
    s->m_workspace = std::make_unique<Workspace>(std::move(options.workspace));
    s->m_notificationCenter = std::make_unique<NotificationCenter>();
    s->m_portManager = std::make_unique<PortManager>(options.firstPort, options.lastPort);
    auto store = openApplicationStore(options.paths, *s->m_secureStore, *s->m_portManager, prompt);
    if (!store)
        return R::failure(store.error());
    s->m_store = std::move(store).value();
    s->m_appState = std::make_unique<AppState>();
    s->m_appState->checkFirstLaunch(*s->m_userDefaults);
    s->m_managers = std::make_unique<AppManagers>(ManagerInputs{
        options.paths, *s->m_userDefaults, *s->m_notificationCenter, *s->m_portManager,
        *s->m_privilegedRunner, *s->m_workspace, *s->m_executor, s->modelContext(), options.executablePath});
    s->m_ownController = std::move(options.processController);
    s->m_processController = s->m_ownController
                                 ? s->m_ownController.get()
                                 : static_cast<SiteProcessController*>(&s->m_managers->processManager());
    AppServices* services = s.get();
    s->m_siteRunner = std::make_unique<SiteRunner>(*s->m_processController, options.restartDelay, [services] {
        return runtimeInstallRoot(*services->m_userDefaults, services->m_paths);
    });
    s->m_managers->createSiteLifecycle(*s->m_siteRunner, s->modelContext(), s->m_paths);
    return R(std::move(s));
}

} // namespace velmora
