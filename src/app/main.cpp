#include "app/AppLifecycle.h"
#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/StartupAdapters.h"
#include "ui/Dialogs.h"
#include "app/update/SettingsUpdater.h"
#include "app/update/UpdaterService.h"
#include "app/views/AppWindows.h"
#include "app/views/QuitOnSignal.h"
#include "app/views/SidebarModel.h"
#include "app/views/StoreFailureDialog.h"
#include "deploy/HatchboxCredentialCheck.h"
#include "mail/EmailStore.h"
#include "mail/SmtpCaptureServer.h"
#include "mail/views/EmailInboxView.h"
#include "models/RuntimeEnvironment.h"
#include "platform/SingleInstance.h"
#include "platform/views/WindowActivation.h"
#include "process/EnvironmentActivation.h"
#include "runtimes/RuntimeInstallation.h"
#include "runtimes/views/AddEnvironmentWizard.h"
#include "runtimes/views/OnboardingView.h"
#include "runtimes/views/RuntimeEnvironmentsView.h"
#include "runtimes/views/StandardEnvironmentInstaller.h"
#include "serving/CaddyManager.h"
#include "serving/views/ControlCenterView.h"
#include "settings/AppSettings.h"
#include "settings/SettingsActions.h"
#include "settings/SimplifiedAppSettings.h"
#include "settings/views/AppearanceModifiers.h"
#include "settings/views/FileDialogs.h"
#include "settings/views/SettingsSheet.h"
#include "sites/lifecycle/SiteManager.h"
#include "sites/sheets/AddSiteWizard.h"
#include "sites/sheets/CloneRepositorySheet.h"
#include "sites/sheets/EditSiteCertificates.h"
#include "sites/sheets/EditSiteSheet.h"
#include "sites/sheets/ImportConfigSheet.h"
#include "sites/sheets/NewRailsProjectSheet.h"
#include "sites/sheets/NodeScriptSheet.h"
#include "sites/views/SiteActions.h"
#include "sites/views/SiteDetailPage.h"
#include "sites/views/SiteLogsView.h"
#include "sites/views/SiteOverviewTab.h"
#include "sites/views/SiteSettingsTab.h"
#include "sites/views/SitesView.h"

#include <QApplication>
#include <QNetworkAccessManager>

using namespace velmora;

namespace {

Result<void, QString> outcomeText(const serving::CaddyOutcome& outcome) {
    if (outcome)
        return {};
    return Result<void, QString>::failure(outcome.error().message());
}

// The site page's tools: removal through the site manager, the rehash script, the editor and
// terminal, and the two checks of the settings tab.
void addSiteTools(sites::views::SiteScreenServices& site, AppServices& services, SettingsActions& opener,
                  deploy::HatchboxCredentialCheck& hatchbox) {
    using Done = sites::views::SiteScreenServices::Done;
    AppManagers& managers = services.managers();
    site.reloadWebServer = [&managers](Done done) {
        managers.caddy().reloadConfiguration(
            [done](const serving::CaddyOutcome& reloaded) { done(outcomeText(reloaded)); });
    };
    site.tools.startWithProcess = [&managers](ProjectSite& s, const ProjectProcess& process, Done done) {
        managers.siteManager().startSite(&s, process, std::move(done));
    };
    site.tools.removeSite = [&managers, &services](ProjectSite& s, Done done) {
        managers.siteManager().removeSite(
            &s,
            [&services](ProjectSite* record) {
                return sites::views::deleteSiteRecord(services.modelContext(), record);
            },
            std::move(done));
    };
    site.tools.settings = &managers.settings();
    site.tools.opener = &opener;
    site.tools.executor = &managers.executor();
    site.tools.rehashScript = services.paths().binDir() + QStringLiteral("/velmora-rehash");
    site.tools.checkHatchbox = [&hatchbox](const QString& account, const QString& app, const QString& token,
                                           sites::views::SiteTools::CredentialsChecked done) {
        hatchbox.validateConfiguration(account, app, token, &hatchbox, std::move(done));
    };
    site.tools.validateCaddySnippet = [&managers](ProjectSite& scratch, Done done) {
        managers.caddy().validateSiteConfiguration(
            &scratch, [done](const serving::CaddyOutcome& checked) { done(outcomeText(checked)); });
    };
}

// The sheets that change a site, import a velmora.yml and turn a package.json script into a process.
void wireEditSheets(sites::views::SiteSheets& sheets, AppServices& services) {
    AppManagers& managers = services.managers();
    // Certificate work outlives the edit sheet that starts it; it goes with the screens, before the
    // managers it uses.
    auto certificates = std::make_shared<sites::sheets::EditSiteCertificates>(
        services.modelContext(), managers.siteManager(), managers.certificates());
    sheets.editSite = [&services, certificates](ProjectSite& site, QWidget* parent) {
        sites::sheets::openEditSiteSheet(services.modelContext(), site, certificates->work(), parent);
    };
    auto dialogs = std::make_shared<FileDialogs>();
    sheets.importConfiguration = [&managers, dialogs](QWidget* parent) {
        sites::sheets::openImportConfigSheet(managers.configManager(), *dialogs, parent);
    };
    sheets.chooseScript = [](ProjectSite& site, const QMap<QString, QString>& scripts, QWidget* parent,
                             sites::views::SiteSheets::ScriptChosen chosen) {
        sites::sheets::openNodeScriptSheet(site, scripts, parent, std::move(chosen));
    };
}

// The screens of the areas that have them, plugged into the main window's tabs.
ScreenFactories screensOf(AppServices& services, EnvironmentActivation& activation,
                          runtimes::views::EnvironmentInstaller& installer, SettingsActions& opener,
                          deploy::HatchboxCredentialCheck& hatchbox) {
    ScreenFactories factories;
    AppManagers& managers = services.managers();
    factories.screens.insert(
        AppState::AppTab::Environments,
        [&services, &managers, &activation, &installer](QWidget* parent) -> QWidget* {
            auto environmentServices = runtimes::views::standardEnvironmentServices(
                services.modelContext(), managers.runtimes().installations(), activation,
                services.workspace(), managers.executor(),
                [&services] { return runtimeInstallRoot(services.userDefaults(), services.paths()); });
            return new runtimes::views::RuntimeEnvironmentsView(
                environmentServices,
                [&services, &installer](QWidget* over) {
                    (new runtimes::views::AddEnvironmentWizard(installer, services.modelContext(), over))
                        ->open();
                },
                parent);
        });
    factories.screens.insert(AppState::AppTab::Emails, [&managers](QWidget* parent) -> QWidget* {
        return new mail::EmailInboxView(managers.emailStore(), mail::MailViewServices::standard(), parent);
    });
    factories.screens.insert(AppState::AppTab::ControlCenter, [&managers](QWidget* parent) -> QWidget* {
        return new serving::views::ControlCenterView(
            managers.serviceBoard(), [&managers] { return managers.smtpServer().port(); }, parent);
    });
    sites::views::SiteScreenServices siteServices{
        services.modelContext(),
        services.appState(),
        services.siteRunner(),
        managers.logStreams(),
        [&services](const QUrl& url) {
            if (auto opened = services.workspace().openUrl(url); !opened)
                qWarning().noquote() << opened.error();
        },
        [&managers](ProjectSite& site, sites::views::SiteRunAction action,
                    sites::views::SiteScreenServices::Done done) {
            sites::SiteManager& siteManager = managers.siteManager();
            switch (action) {
            case sites::views::SiteRunAction::Start:
                return siteManager.startSite(&site, std::move(done));
            case sites::views::SiteRunAction::Stop:
                return siteManager.stopSite(&site, std::move(done));
            case sites::views::SiteRunAction::Restart:
                return siteManager.restartSite(&site, std::move(done));
            }
        }};
    addSiteTools(siteServices, services, opener, hatchbox);
    wireEditSheets(siteServices.sheets, services);
    siteServices.sheets.cloneRepository = [&services, &managers](QWidget* parent) {
        sites::sheets::openCloneSheet(
            parent, {services.modelContext(), managers.cloneManager(), managers.siteManager(),
                     services.paths().home(), [&services](const QString& folder) {
                         if (auto opened = services.workspace().selectFile({}, folder); !opened)
                             qWarning().noquote() << opened.error();
                     }});
    };
    const auto openClone = siteServices.sheets.cloneRepository;
    const auto openNewRailsProject = [&services, &managers](QWidget* parent,
                                                            std::function<void(const QString&)> created) {
        sites::sheets::openNewRailsProjectSheet(
            parent,
            {services.modelContext(), managers.railsGenerator(),
             [&services] { return runtimeInstallRoot(services.userDefaults(), services.paths()); }},
            std::move(created));
    };
    siteServices.sheets.addSite = [&services, &managers, openClone, openNewRailsProject](QWidget* parent) {
        sites::sheets::openAddSiteWizard(
            parent, {{services.modelContext(), managers.executor(), managers.siteManager(),
                      runtimeInstallRoot(services.userDefaults(), services.paths()), services.paths().home()},
                     openNewRailsProject,
                     openClone});
    };
    // The tab screens keep a reference to the services: one copy that lives as long as the tabs.
    auto tabServices = std::make_shared<const sites::views::SiteScreenServices>(siteServices);
    auto siteTabs = std::make_shared<sites::views::SiteTabRegistry>();
    siteTabs->add(SiteDetailTab::Overview, [tabServices](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new sites::views::SiteOverviewTab(site, *tabServices, parent);
    });
    siteTabs->add(SiteDetailTab::Settings, [tabServices](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new sites::views::SiteSettingsTab(site, *tabServices, parent);
    });
    siteTabs->add(SiteDetailTab::Logs, [&managers](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new sites::views::SiteLogsView(site, managers.logStreams(), parent);
    });
    factories.screens.insert(AppState::AppTab::Sites, [siteServices](QWidget* parent) -> QWidget* {
        return new sites::views::SitesView(siteServices, parent);
    });
    factories.sitePage = [siteServices, siteTabs](ProjectSite& site, AppState::SiteDetailTab initialTab,
                                                  QWidget* parent) -> QWidget* {
        const auto tab =
            siteDetailTabFromRaw(AppState::rawValue(initialTab)).value_or(SiteDetailTab::Overview);
        return new sites::views::SiteDetailPage(site, tab, *siteTabs, siteServices, parent);
    };
    return factories;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));
    // One instance per home folder: a later launch shows the running one's window and exits.
    SingleInstance instance(HomePaths::current().velmoraRoot());
    if (!instance.claim())
        return 0;
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, raiseApplicationWindows);
    QuitOnSignal quitOnSignal;

    StoreFailureDialog storePrompt;
    auto options = AppServices::Options::standard(HomePaths::current());
    options.executablePath = QApplication::applicationFilePath();
    auto created = AppServices::create(std::move(options), storePrompt);
    if (!created) {
        if (created.error().kind == StoreOpenError::Kind::Quit)
            return 1;
        ui::MessageBox::askBeforeStart(QStringLiteral("Velmora"),
                                       QStringLiteral("Could not create the data store:\n") +
                                           created.error().message,
                                       QMessageBox::Close, QMessageBox::Close);
        return 1;
    }
    AppServices& services = *created.value();
    AppManagers& managers = services.managers();
    const HomePaths& paths = services.paths();

    UserDefaultsShellSettings settings(services.userDefaults());
    // The settings sheet writes through the settings objects; the shell reads its few values again.
    const auto notify = [&settings] { settings.notifyChanged(); };
    QObject::connect(&managers.appSettings(), &AppSettings::themeChanged, &settings, notify);
    QObject::connect(&managers.appSettings(), &AppSettings::showSidebarByDefaultChanged, &settings, notify);
    QObject::connect(&managers.appSettings(), &AppSettings::compactModeChanged, &settings, notify);
    QObject::connect(&managers.settings(), &SimplifiedAppSettings::themeChanged, &settings, notify);
    QNetworkAccessManager network;
    UpdaterService updater(settings, services.notificationCenter(), network,
                           {QStringLiteral(VELMORA_VERSION), QStringLiteral(VELMORA_VERSION),
                            paths.cachesDir() + QStringLiteral("/velmora/updates")});
    SettingsUpdater settingsUpdater(updater);
    SettingsActions settingsActions(managers.settings(), managers.executor());
    deploy::HatchboxCredentialCheck hatchboxCheck(network, services.userDefaults());
    FileDialogs fileDialogs;

    SidebarBadges badges;
    badges.setUnreadEmails(managers.emailStore().unreadCount());
    QObject::connect(&managers.emailStore(), &mail::EmailStore::unreadCountChanged, &badges,
                     [&badges](int count) { badges.setUnreadEmails(count); });

    EnvironmentActivation activation(managers.shell(), [&services] {
        return runtimeInstallRoot(services.userDefaults(), services.paths());
    });
    runtimes::views::StandardEnvironmentInstaller environmentInstaller(managers.runtimes());
    StartupAdapters adapters(services);
    AppLifecycle lifecycle(adapters.services(updater), settings, services.modelContext());
    ShellContext shell{
        services.modelContext(),
        services.appState(),
        settings,
        services.notificationCenter(),
        services.workspace(),
        updater,
        badges,
        screensOf(services, activation, environmentInstaller, settingsActions, hatchboxCheck),
        [&](QWidget* parent) -> QWidget* {
            return new SettingsPage(
                SettingsServices{
                    managers.settings(), services.notificationCenter(), fileDialogs, &settingsUpdater, {}},
                parent);
        },
        [&managers] { managers.emailStore().refreshEmails(); }};
    AppWindows::Options windowOptions;
    windowOptions.expectedStorePath = paths.storePath();
    windowOptions.storePath = services.store().path();
    windowOptions.decorateMainWindow = [&managers](QWidget* window) {
        new UISettingsModifier(managers.appSettings(), window);
        new CompactModeModifier(managers.appSettings(), window);
    };
    windowOptions.onboardingView = [&services, &managers, &settings, &environmentInstaller](QWidget* parent) {
        return new runtimes::views::OnboardingView(
            runtimes::views::OnboardingServices{services.modelContext(), services.appState(),
                                                services.notificationCenter(), managers.runtimes().checker(),
                                                environmentInstaller,
                                                [&settings] { settings.setOnboardingCompleted(true); }},
            {}, parent);
    };
    windowOptions.quitAfterFirstPaint = app.arguments().contains(QStringLiteral("--quit-after-first-paint"));
    AppWindows windows(app, shell, lifecycle, windowOptions);
    windows.start();
    return QApplication::exec();
}
