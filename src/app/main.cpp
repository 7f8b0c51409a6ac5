#include "app/AppLifecycle.h"
#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/ui/Dialogs.h"
#include "app/update/UpdaterService.h"
#include "app/views/AppWindows.h"
#include "app/views/SidebarModel.h"
#include "app/views/StoreFailureDialog.h"

#include <QApplication>
#include <QNetworkAccessManager>

using namespace velmora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));

    StoreFailureDialog storePrompt;
    auto created = AppServices::create(AppServices::Options::standard(HomePaths::current()), storePrompt);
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
    const HomePaths& paths = services.paths();

    UserDefaultsShellSettings settings(services.userDefaults());
    QNetworkAccessManager network;
    UpdaterService updater(settings, services.notificationCenter(), network,
                           {QStringLiteral(VELMORA_VERSION), QStringLiteral(VELMORA_VERSION),
                            paths.cachesDir() + QStringLiteral("/velmora/updates")});
    SidebarBadges badges;
    NoopStartupServices noop;
    NoopCaddyService caddy;
    AppLifecycle lifecycle({noop, noop, noop, noop, caddy, noop, updater}, settings, services.modelContext());
    ShellContext shell{services.modelContext(),
                       services.appState(),
                       settings,
                       services.notificationCenter(),
                       services.workspace(),
                       updater,
                       badges,
                       {},
                       {},
                       {}};
    AppWindows::Options options;
    options.expectedStorePath = paths.storePath();
    options.storePath = services.store().path();
    options.quitAfterFirstPaint = app.arguments().contains(QStringLiteral("--quit-after-first-paint"));
    AppWindows windows(app, shell, lifecycle, options);
    windows.start();
    return QApplication::exec();
}
