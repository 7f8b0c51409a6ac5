#include "app/AppLifecycle.h"
#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/StartupAdapters.h"
#include "app/ui/Dialogs.h"
#include "app/update/SettingsUpdater.h"
#include "app/update/UpdaterService.h"
#include "app/views/AppWindows.h"
#include "app/views/QuitOnSignal.h"
#include "app/views/SidebarModel.h"
#include "app/views/StoreFailureDialog.h"
#include "mail/EmailStore.h"
#include "mail/SmtpCaptureServer.h"
#include "mail/views/EmailInboxView.h"
#include "models/RuntimeEnvironment.h"
#include "process/EnvironmentActivation.h"
#include "runtimes/RuntimeInstallation.h"
#include "runtimes/views/AddEnvironmentWizard.h"
#include "runtimes/views/RuntimeEnvironmentsView.h"
#include "runtimes/views/StandardEnvironmentInstaller.h"
#include "serving/views/ControlCenterView.h"
#include "settings/views/FileDialogs.h"
#include "settings/views/SettingsSheet.h"
#include "sites/lifecycle/SiteManager.h"
#include "sites/sheets/AddSiteWizard.h"
#include "sites/views/SiteDetailPage.h"
#include "sites/views/SiteLogsView.h"
#include "sites/views/SitesView.h"

#include <QApplication>
#include <QNetworkAccessManager>

using namespace velmora;

namespace {

// The screens of the areas that have them, plugged into the main window's tabs.
ScreenFactories screensOf(AppServices& services, EnvironmentActivation& activation,
                          runtimes::views::EnvironmentInstaller& installer) {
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
    siteServices.sheets.addSite = [&services, &managers](QWidget* parent) {
        sites::sheets::openAddSiteWizard(
            parent,
            {{services.modelContext(), managers.executor(), managers.siteManager(),
              runtimeInstallRoot(services.userDefaults(), services.paths()), services.paths().home()}});
    };
    auto siteTabs = std::make_shared<sites::views::SiteTabRegistry>();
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
    QNetworkAccessManager network;
    UpdaterService updater(settings, services.notificationCenter(), network,
                           {QStringLiteral(VELMORA_VERSION), QStringLiteral(VELMORA_VERSION),
                            paths.cachesDir() + QStringLiteral("/velmora/updates")});
    SettingsUpdater settingsUpdater(updater);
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
        screensOf(services, activation, environmentInstaller),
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
    windowOptions.quitAfterFirstPaint = app.arguments().contains(QStringLiteral("--quit-after-first-paint"));
    AppWindows windows(app, shell, lifecycle, windowOptions);
    windows.start();
    return QApplication::exec();
}
