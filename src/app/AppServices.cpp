/*
 * Creates the application's services step by step in create() and takes them down again in the
 * destructor. Base services come first, then the store, the managers, the site runner, the site
 * managers and finally the shell's services, each step using objects made before it. Opening the
 * store is the one step that can end creation early, and the destructor copes with the half-built
 * object this leaves. Site processes go through a single controller pointer, which leads either to
 * a controller supplied in the options or to the managers' own process manager.
 */
#include "app/AppServices.h"

#include "app/AppLifecycle.h"
#include "app/BuildInfo.h"
#include "app/ShellSettings.h"
#include "app/StartupAdapters.h"
#include "app/update/SettingsUpdater.h"
#include "app/update/UpdaterService.h"
#include "deploy/DeploymentManager.h"
#include "deploy/HatchboxCredentialCheck.h"
#include "models/RuntimeEnvironment.h"
#include "platform/KeychainSecureStore.h"
#include "platform/ProcessCommandExecutor.h"
#include "process/EnvironmentActivation.h"
#include "process/ProcessManager.h"
#include "runtimes/SystemDependencyChecker.h"
#include "settings/SettingsActions.h"

#include <QNetworkAccessManager>

namespace velmora {

// Leaves the secure store and process controller null, so create() picks its defaults for them.
// The executable path and version stay empty for the caller to fill in.
AppServices::Options AppServices::Options::standard(const HomePaths& paths) {
    Options options(paths);
    options.runner = PrivilegedRunner::Options::forPaths(SystemPaths{});
    runtimes::SystemDependencyChecker::allowPackageInstall(options.runner); // Ruby's build packages
    options.workspace = Workspace::Options::standard();
    return options;
}

// Stores the paths only; the service pointers stay null until create() fills them, so no accessor
// that dereferences one may be used before then.
AppServices::AppServices(const HomePaths& paths)
    : m_paths(paths) {}

// Also runs on a half-built object when the store fails to open, so members are tested before they
// are dereferenced.
AppServices::~AppServices() {
    // Reverse order of creation: users of a service go before it.
    releaseShellServices();
    if (m_managers)
        m_managers->releaseSiteLifecycle();
    // The runner holds a reference to the process controller, so it goes before both possible
    // owners: m_ownController and the managers.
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
    // Written out only after the users of the settings are gone, so values they set during their
    // own teardown are included.
    if (m_userDefaults)
        m_userDefaults->sync();
    m_userDefaults.reset();
}

Result<std::unique_ptr<AppServices>, StoreOpenError> AppServices::create(Options options,
                                                                         StoreFailurePrompt& prompt) {
    using R = Result<std::unique_ptr<AppServices>, StoreOpenError>;
    // Uses new directly because the constructor is private and make_unique cannot reach it.
    std::unique_ptr<AppServices> s(new AppServices(options.paths));
    s->m_userDefaults = std::make_unique<UserDefaults>(options.paths.settingsFile(), options.paths.dataDir());
    s->m_secureStore =
        options.secureStore ? std::move(options.secureStore) : std::make_unique<KeychainSecureStore>();
    s->m_executor = std::make_unique<ProcessCommandExecutor>();
    // From here on options.runner is moved from. The same holds for the workspace, secure store
    // and process controller once they are taken; the other options are still read further down.
    s->m_privilegedRunner = std::make_unique<PrivilegedRunner>(std::move(options.runner), *s->m_executor);
    s->m_workspace = std::make_unique<Workspace>(std::move(options.workspace));
    s->m_notificationCenter = std::make_unique<NotificationCenter>();
    s->m_portManager = std::make_unique<PortManager>(options.firstPort, options.lastPort);
    auto store = openApplicationStore(options.paths, *s->m_secureStore, *s->m_portManager, prompt);
    // Returning here destroys s, which releases the base services already made; managers, runner
    // and shell services are still null.
    if (!store)
        return R::failure(store.error());
    s->m_store = std::move(store).value();
    s->m_appState = std::make_unique<AppState>();
    s->m_appState->checkFirstLaunch(*s->m_userDefaults);
    s->m_managers = std::make_unique<AppManagers>(ManagerInputs{
        options.paths, *s->m_userDefaults, *s->m_notificationCenter, *s->m_portManager,
        *s->m_privilegedRunner, *s->m_workspace, *s->m_executor, s->modelContext(), options.executablePath});
    s->m_ownController = std::move(options.processController);
    // Without a supplied controller the pointer refers to an object owned by the managers and must
    // not be used after they are released. The cast gives both branches the same type.
    s->m_processController = s->m_ownController
                                 ? s->m_ownController.get()
                                 : static_cast<SiteProcessController*>(&s->m_managers->processManager());
    // The callback keeps the object's address and not the local s, which is emptied by the move at
    // the end. The address stays the same when ownership passes to the caller.
    AppServices* services = s.get();
    s->m_siteRunner = std::make_unique<SiteRunner>(*s->m_processController, options.restartDelay,
                                                   [services] { return services->runtimeInstallRoot(); });
    s->m_managers->createSiteLifecycle(*s->m_siteRunner, s->modelContext(), s->m_paths);
    s->createShellServices(options);
    return R(std::move(s));
}

QString AppServices::runtimeInstallRoot() const {
    // The velmora:: prefix is needed: inside this method the plain name finds the member, which
    // takes no arguments. Reading the settings on each call means a changed folder takes effect at
    // the next request.
    return velmora::runtimeInstallRoot(*m_userDefaults, m_paths);
}

// Needs the managers with their site part in place, since the deployment manager takes the Git
// runner that createSiteLifecycle() makes.
void AppServices::createShellServices(const Options& options) {
    AppManagers& managers = *m_managers;
    m_shellSettings =
        std::make_unique<AppShellSettings>(*m_userDefaults, managers.appSettings(), managers.settings());
    m_network = std::make_unique<QNetworkAccessManager>();
    m_updater = std::make_unique<UpdaterService>(
        *m_shellSettings, *m_notificationCenter, *m_network,
        UpdaterService::Options{options.version, buildNumber(),
                                m_paths.cachesDir() + QStringLiteral("/velmora/updates")});
    m_settingsUpdater = std::make_unique<SettingsUpdater>(*m_updater);
    m_settingsActions = std::make_unique<SettingsActions>(managers.settings(), managers.executor());
    m_hatchboxCheck = std::make_unique<deploy::HatchboxCredentialCheck>(*m_network, *m_userDefaults);
    m_deployments =
        std::make_unique<deploy::DeploymentManager>(*m_network, *m_userDefaults, managers.gitRunner(), m_paths);
    m_activation = std::make_unique<EnvironmentActivation>(managers.shell(), [this] { return runtimeInstallRoot(); });
    // Receives the whole AppServices object, so it comes after the services above; the lifecycle
    // is then built from what it supplies.
    m_startupAdapters = std::make_unique<StartupAdapters>(*this);
    m_lifecycle = std::make_unique<AppLifecycle>(m_startupAdapters->services(*m_updater), *m_shellSettings,
                                                 modelContext());
}

// Releases users before what they use: the lifecycle before its adapters, and the deployment,
// credential and update services before the network they share. Harmless when nothing was created,
// as after a failed store opening.
void AppServices::releaseShellServices() {
    m_lifecycle.reset();
    m_startupAdapters.reset();
    m_activation.reset();
    m_deployments.reset();
    m_hatchboxCheck.reset();
    m_settingsActions.reset();
    m_settingsUpdater.reset();
    m_updater.reset();
    m_network.reset();
    m_shellSettings.reset();
}

} // namespace velmora
