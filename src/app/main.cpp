#include "app/AppLifecycle.h"
#include "app/ShellSettings.h"
#include "app/StoreBootstrap.h"
#include "app/update/UpdaterService.h"
#include "app/views/AppWindows.h"
#include "app/views/SidebarModel.h"
#include "models/AppState.h"
#include "platform/HomePaths.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkAccessManager>

using namespace velmora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));

    const HomePaths paths = HomePaths::current();
    auto store = openApplicationStore(paths);
    if (!store) {
        QMessageBox::critical(nullptr, QStringLiteral("Velmora"),
                              QStringLiteral("Could not create the data store:\n") + store.error());
        return 1;
    }
    // The services the windows need; the composition root takes these over as it grows.
    UserDefaults defaults(paths.settingsFile());
    NotificationCenter notifications;
    Workspace workspace;
    AppState appState;
    UserDefaultsShellSettings settings(defaults);
    QNetworkAccessManager network;
    UpdaterService updater(settings, notifications, network,
                           {QStringLiteral(VELMORA_VERSION), QStringLiteral(VELMORA_VERSION),
                            paths.cachesDir() + QStringLiteral("/velmora/updates")});
    SidebarBadges badges;
    NoopStartupServices noop;
    NoopCaddyService caddy;
    AppLifecycle lifecycle({noop, noop, noop, noop, caddy, noop, updater}, settings,
                           store.value()->mainContext());
    ShellContext shell{store.value()->mainContext(),
                       appState,
                       settings,
                       notifications,
                       workspace,
                       updater,
                       badges,
                       {},
                       {},
                       {}};
    AppWindows::Options options;
    options.expectedStorePath = paths.storePath();
    options.storePath = store.value()->path();
    options.quitAfterFirstPaint = app.arguments().contains(QStringLiteral("--quit-after-first-paint"));
    AppWindows windows(app, shell, lifecycle, options);
    windows.start();
    return QApplication::exec();
}
