#include "app/AppServices.h"
#include "app/views/AppWiring.h"
#include "app/views/FontDatabaseWarmUp.h"
#include "app/views/QuitOnSignal.h"
#include "platform/SingleInstance.h"
#include "platform/views/WindowActivation.h"

#include <QApplication>

#include <clocale>

using namespace velmora;

// The composition root: the services, then each area wires its screens, site tabs and sheets into
// the shell, then the windows. A new area adds its wiring call here.
int main(int argc, char** argv) {
    // The locale from the environment, which the application object would set, is set before any
    // helper thread starts: the font helper's reading of the font configuration depends on it, and
    // the locale's files are mapped before the helpers map memory of their own.
    std::setlocale(LC_ALL, "");
    // The fonts the first screen's text needs are read on a helper thread from here on: their
    // configuration while the application object is made, then Qt's list beside the store's opening.
    FontDatabaseWarmUp fonts;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("velmora.app"));
    const FontDatabaseWarmUp::ListRead fontList = fonts.readFontList();
    // One instance per home folder: a later launch shows the running one's window and exits. The
    // socket for later launches opens once the window has painted.
    SingleInstance instance(HomePaths::current().velmoraRoot());
    if (!instance.claim(SingleInstance::Listening::Later))
        return 0;
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, raiseApplicationWindows);
    QuitOnSignal quitOnSignal;

    const std::unique_ptr<AppServices> services =
        openAppServices(QStringLiteral(VELMORA_VERSION), QApplication::applicationFilePath());
    if (!services)
        return 1;
    AppShell shell(*services);
    wireAppArea(shell, *services);
    sites::views::wireSitesArea(shell.screens(), shell.siteTabs(), sitesAreaServices(*services));
    runtimes::wireRuntimesArea(shell.screens(), runtimesAreaServices(*services));
    runtimes::views::wireMissingRubyGate(shell.siteTabs(), runtimesAreaServices(*services));
    mail::wireMailArea(shell.screens(), mailAreaServices(*services));
    serving::wireServingArea(shell.screens(), servingAreaServices(*services));
    wireSettingsArea(shell.screens(), settingsAreaServices(*services));
    git::views::wireGitArea(shell.siteTabs(), gitAreaServices(*services));
    deploy::views::wireDeployArea(shell.siteTabs(), deployAreaServices(*services));
    rails::views::wireRailsArea(shell.siteTabs(), railsAreaServices(*services));
    packages::views::wirePackagesArea(shell.siteTabs(), packagesAreaServices(*services));
    database::sitetab::views::wireSiteDatabaseArea(shell.siteTabs(), databaseAreaServices(*services));
    debug::wireDebugArea(shell.screens(), debugAreaServices(*services));
    wireDebugBadge(shell, *services);
    // The window measures text from its first widget on.
    fontList.waitUntilRead(std::chrono::seconds(2));
    return shell.run(app, [&instance] { instance.listen(); });
}
