/*
 * Connects the application's services to its windows and feature areas. openAppServices() creates
 * the services, or returns null after a failure, and AppShell::run() builds the windows over them
 * and stays in the event loop until the application quits. Between the two lie the functions that
 * give each area a small struct with the services it may use. Those structs hold references and
 * callbacks into AppServices, so it must outlive each of them. The two wire functions instead
 * connect live counts to the sidebar badges.
 */
#include "app/views/AppWiring.h"

#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/update/SettingsUpdater.h"
#include "app/views/AppWindows.h"
#include "app/views/StoreFailureDialog.h"
#include "database/views/querybuilder/QueryBuilderView.h"
#include "database/views/records/RecordViewerView.h"
#include "database/views/sql/SQLQueryEditorView.h"
#include "debug/DebugManager.h"
#include "mail/EmailStore.h"
#include "models/ProjectSite.h"
#include "settings/SettingsActions.h"
#include "sites/lifecycle/SiteManager.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QProcess>

namespace velmora {

AppShell::AppShell(AppServices& services)
    : m_services(services) {}

// Blocks until the application quits and returns its exit code. Screens must be registered in
// m_screens before this call, because start() already looks for the onboarding screen or the main
// window's decoration.
int AppShell::run(QApplication& app, std::function<void()> afterFirstPaint) {
    // The values are matched by position, so their order must follow ShellContext.
    ShellContext shell{m_services.modelContext(),
                       m_services.appState(),
                       m_services.shellSettings(),
                       m_services.notificationCenter(),
                       m_services.workspace(),
                       m_services.updater(),
                       m_badges,
                       m_screens};
    AppWindows::Options options;
    options.expectedStorePath = m_services.paths().storePath();
    options.storePath = m_services.store().path();
    options.quitAfterFirstPaint = app.arguments().contains(QStringLiteral("--quit-after-first-paint"));
    options.afterFirstPaint = std::move(afterFirstPaint);
    // Declared after shell, so it is destroyed first; AppWindows keeps a reference to shell and
    // its destructor deletes windows built on it.
    AppWindows windows(app, shell, m_services.lifecycle(), options);
    windows.start();
    return QApplication::exec();
}

// Returns null when there are no services to run with, and the caller must test for that. The
// prompt is passed to create() by reference and lives until this function returns.
std::unique_ptr<AppServices> openAppServices(const QString& version, const QString& executablePath) {
    StoreFailureDialog storePrompt;
    auto options = AppServices::Options::standard(HomePaths::current());
    options.executablePath = executablePath;
    options.version = version;
    auto created = AppServices::create(std::move(options), storePrompt);
    if (created)
        return std::move(created).value();
    // The Quit kind ends silently, as there is nothing to report beyond the decision to quit.
    // Other errors are shown first, since no main window exists yet that could show them.
    if (created.error().kind != StoreOpenError::Kind::Quit)
        ui::MessageBox::askBeforeStart(QStringLiteral("Velmora"),
                                       QStringLiteral("Could not create the data store:\n") +
                                           created.error().message,
                                       QMessageBox::Close, QMessageBox::Close);
    return nullptr;
}

// Designated initialisers must follow the order in which the struct declares its fields, so a new
// field goes in the matching place here. installRoot is a callback, so the folder is looked up at
// each use and not fixed when the struct is built.
sites::views::SitesAreaServices sitesAreaServices(AppServices& services) {
    AppManagers& managers = services.managers();
    return {.context = services.modelContext(),
            .appState = services.appState(),
            .runner = services.siteRunner(),
            .logStreams = managers.logStreams(),
            .workspace = services.workspace(),
            .executor = managers.executor(),
            .paths = services.paths(),
            .installRoot = [&services] { return services.runtimeInstallRoot(); },
            .siteManager = managers.siteManager(),
            .caddy = managers.caddy(),
            .certificates = managers.certificates(),
            .settings = managers.settings(),
            .opener = services.settingsActions(),
            .hatchbox = services.hatchboxCheck(),
            .configManager = managers.configManager(),
            .cloneManager = managers.cloneManager(),
            .railsGenerator = managers.railsGenerator(),
            .debugInput = [&debugger = managers.debugManager()](const QUuid& siteId, bool on) {
                // The debug manager is looked up once, when the struct is built, and the callback
                // keeps a reference to it.
                debugger.setDebugInput(siteId, on);
            },
            .installDefaultRuby = [&services] {
                // Here the managers are looked up when the callback runs, through the captured
                // services.
                runtimes::views::installDefaultRuby(services.modelContext(), services.managers().runtimes());
            }};
}

runtimes::RuntimesAreaServices runtimesAreaServices(AppServices& services) {
    // Capturing this local by reference is sound after the function returns: it is itself a
    // reference, so the callback is bound to the settings object owned by the services. The
    // callback sets the flag but posts no notification, and it is the notification that makes
    // AppWindows swap its windows.
    ShellSettings& settings = services.shellSettings();
    return {.context = services.modelContext(),
            .appState = services.appState(),
            .notifications = services.notificationCenter(),
            .workspace = services.workspace(),
            .executor = services.managers().executor(),
            .runtimes = services.managers().runtimes(),
            .activation = services.environmentActivation(),
            .installRoot = [&services] { return services.runtimeInstallRoot(); },
            .markOnboardingCompleted = [&settings] { settings.setOnboardingCompleted(true); }};
}

mail::MailAreaServices mailAreaServices(AppServices& services) {
    return {.emailStore = services.managers().emailStore()};
}

serving::ServingAreaServices servingAreaServices(AppServices& services) {
    AppManagers& managers = services.managers();
    // The board is fetched on each call, so building this struct does not yet ask for it. The
    // written return type matters: without it the lambda would return by value and try to copy the
    // board.
    return {.serviceBoard = [&managers]() -> serving::ServiceStatusManager& { return managers.serviceBoard(); },
            .smtp = managers.smtpService(),
            .caddy = managers.caddy()};
}

git::views::GitAreaServices gitAreaServices(AppServices& services) {
    return {.git = services.managers().gitRunner(),
            .showFolder =
                [&services](const QString& folder) {
                    // The empty file name selects nothing, and the folder is passed as the root to
                    // show. The callback returns nothing, so a failure is written to the log as a
                    // warning.
                    if (auto shown = services.workspace().selectFile({}, folder); !shown)
                        qWarning().noquote() << shown.error();
                },
            .runtimeInstallRoot = [&services] { return services.runtimeInstallRoot(); }};
}

deploy::views::DeployAreaServices deployAreaServices(AppServices& services) {
    Workspace& workspace = services.workspace();
    return {.manager = services.deployments(),
            .git = services.managers().gitRunner(),
            .openUrl =
                [&workspace](const QUrl& url) {
                    if (auto opened = workspace.openUrl(url); !opened)
                        qWarning().noquote() << opened.error();
                },
            .openFile =
                [&workspace](const QString& path) {
                    if (auto opened = workspace.openFile(path); !opened)
                        qWarning().noquote() << opened.error();
                },
            .revealFile =
                [&workspace](const QString& file, const QString& root) {
                    // Unlike the git area's showFolder, this passes a file as well, to be selected
                    // under the given root.
                    if (auto shown = workspace.selectFile(file, root); !shown)
                        qWarning().noquote() << shown.error();
                },
            .loadSecrets =
                [&services](ProjectSite& site, QObject* receiver, std::function<void()> done) {
                    // done() is called whether loading succeeded or failed, so the caller learns
                    // that it has ended, not how. It is moved into the inner callback because the
                    // load finishes after this one has returned.
                    services.modelContext().loadSecretsInBackground(
                        site, receiver, [done = std::move(done)](const Result<void, QString>&) { done(); });
                }};
}

rails::views::RailsScreenServices railsAreaServices(AppServices& services) {
    rails::views::RailsScreenServices rails;
    // This struct takes the state as a pointer, unlike the references in the other areas, so it is
    // filled field by field.
    rails.appState = &services.appState();
    rails.openUrl = [&services](const QUrl& url) {
        if (auto opened = services.workspace().openUrl(url); !opened)
            qWarning().noquote() << opened.error();
    };
    rails.installRoot = [&services] { return services.runtimeInstallRoot(); };
    rails.startProgram = [](const QString& program, const QStringList& arguments) {
        // A detached program keeps running after the application quits. The result tells whether
        // it started, not how it ended.
        return QProcess::startDetached(program, arguments);
    };
    return rails;
}

packages::views::PackagesAreaServices packagesAreaServices(AppServices& services) {
    // The cache folder is read once, here, while the install root below is a callback asked at
    // each use.
    return {.defaults = services.userDefaults(),
            .cacheFolder = services.paths().cachesDir(),
            .runtimeInstallRoot = [&services] { return services.runtimeInstallRoot(); },
            .openLink =
                [&services](const QUrl& url) {
                    if (auto opened = services.workspace().openUrl(url); !opened)
                        qWarning().noquote() << opened.error();
                },
            .openInEditor = [&services](const QString& path) { services.settingsActions().openInCodeEditor(path); }};
}

database::views::DatabaseAreaServices databaseAreaServices(AppServices& services) {
    using database::records::RecordViewerView;
    database::views::DatabaseManagerHosts hosts;
    // This host and setTable work as a pair: the first makes the grid, owned by its parent widget,
    // and the second points an existing grid at another table without rebuilding it. The database
    // screens see a plain QWidget.
    hosts.recordViewer = [](const database::DatabaseTableInfo& table, database::DataService& data, QWidget* parent) -> QWidget* {
        return new RecordViewerView(table, data, parent);
    };
    hosts.setTable = [](QWidget* grid, const database::DatabaseTableInfo& table) {
        // The cast gives null for a widget of another class or for null itself, and the call then
        // does nothing.
        if (auto* viewer = qobject_cast<RecordViewerView*>(grid))
            viewer->setTable(table);
    };
    hosts.sqlEditor = database::views::sqlEditorFactory(services.userDefaults());
    return {.hosts = std::move(hosts),
            .startSite = [&services](ProjectSite& site) { services.managers().siteManager().startSite(&site, {}); },
            .queryBuilder = [](ProjectSite& site, QWidget* parent) -> QWidget* {
                return database::querybuilder::makeQueryBuilder(site, parent);
            },
            .installRoot = [&services] { return services.runtimeInstallRoot(); }};
}

SettingsAreaServices settingsAreaServices(AppServices& services) {
    // The updater passed here is settingsUpdater(), not the updater() that run() gives to the
    // shell.
    return {.settings = services.managers().settings(),
            .appSettings = services.managers().appSettings(),
            .notifications = services.notificationCenter(),
            .updater = services.settingsUpdater()};
}

void wireAppArea(AppShell& shell, AppServices& services) {
    SidebarBadges& badges = shell.badges();
    mail::EmailStore& emails = services.managers().emailStore();
    // The signal reports later changes only, so the count present at start-up has to be set by
    // hand; otherwise the badge would stay unset until the next mail arrives or is read.
    badges.setUnreadEmails(emails.unreadCount());
    // With the badges as context object, the connection ends when they are destroyed, so the
    // captured reference is not used after that.
    QObject::connect(&emails, &mail::EmailStore::unreadCountChanged, &badges,
                     [&badges](int count) { badges.setUnreadEmails(count); });
}

debug::DebugAreaServices debugAreaServices(AppServices& services) {
    return {.debugManager = services.managers().debugManager(), .notifications = services.notificationCenter()};
}

void wireDebugBadge(AppShell& shell, AppServices& services) {
    SidebarBadges& badges = shell.badges();
    debug::DebugManager& debugger = services.managers().debugManager();
    // One lambda serves both the first display and later changes. It reads the debugging state and
    // the session count afresh each time, so the two shown values belong to the same moment.
    auto show = [&badges, &debugger] {
        badges.setDebugging(debugger.isDebugging(), debugger.activeSessions().size());
    };
    show();
    // connect() keeps its own copy of the lambda, so it outlives this function. The debug manager
    // is the sender and therefore exists whenever the lambda runs.
    QObject::connect(&debugger, &debug::DebugManager::sessionsChanged, &badges, show);
}

} // namespace velmora
