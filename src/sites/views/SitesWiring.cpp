/*
 * Turns the application's managers into the callbacks, sheets and factories that the site screens
 * use, so that those screens need not know the managers behind them. screenServices() fills one
 * SiteScreenServices in steps: the basic services, then the tools, then the edit and create
 * sheets. wireSitesArea() calls it once and hands copies of the result to the screen and tab
 * factories it registers. The lambdas hold references to the managers, or copies of the struct
 * that refer to the same managers, so the managers must outlive every registered factory.
 */
#include "sites/views/SitesWiring.h"

#include "deploy/HatchboxCredentialCheck.h"
#include "platform/Workspace.h"
#include "serving/CaddyManager.h"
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
#include "sites/views/SiteScreenServices.h"
#include "sites/views/SiteSettingsTab.h"
#include "sites/views/SiteTabHost.h"
#include "sites/views/SitesView.h"

#include <memory>

namespace velmora::sites::views {

namespace {

using Done = SiteScreenServices::Done;

// Drops the Caddy error type and keeps only its message, so that web server calls report through
// the same Done callback as the site manager's.
Result<void, QString> outcomeText(const serving::CaddyOutcome& outcome) {
    if (outcome)
        return {};
    return Result<void, QString>::failure(outcome.error().message());
}

// The callback is moved into exactly one request, and the manager that receives it is then
// responsible for answering.
void runAction(SiteManager& siteManager, ProjectSite& site, SiteRunAction action, Done done) {
    switch (action) {
    case SiteRunAction::Start:
        return siteManager.startSite(&site, std::move(done));
    case SiteRunAction::Stop:
        return siteManager.stopSite(&site, std::move(done));
    case SiteRunAction::Restart:
        return siteManager.restartSite(&site, std::move(done));
    }
}

// The site page's tools: removal through the site manager, the rehash script, the editor and
// terminal, and the two checks of the settings tab.
void addSiteTools(SiteScreenServices& site, const SitesAreaServices& s) {
    // These locals are references themselves, so capturing them by reference in the lambdas below
    // binds to the managers, which outlive this call, and not to names that end with the function.
    serving::CaddyManager& caddy = s.caddy;
    SiteManager& siteManager = s.siteManager;
    ModelContext& context = s.context;
    deploy::HatchboxCredentialCheck& hatchbox = s.hatchbox;
    site.reloadWebServer = [&caddy](Done done) {
        caddy.reloadConfiguration(
            [done](const serving::CaddyOutcome& reloaded) { done(outcomeText(reloaded)); });
    };
    site.tools.startWithProcess = [&siteManager](ProjectSite& p, const ProjectProcess& process, Done done) {
        siteManager.startSite(&p, process, std::move(done));
    };
    // Without a debugInput service the tool stays unset, and that is how the site page knows to
    // offer no debugging start.
    if (s.debugInput)
        site.tools.startForDebugging = [&siteManager, mark = s.debugInput](ProjectSite& p, Done done) {
            // The mark holds for this start only; a running site starts again to get its pipes.
            mark(p.id(), true);
            // The mark is cleared whether the start succeeded or failed, and before the caller
            // hears the result, so a new start made from done is not marked by this one. The id is
            // copied so that clearing does not need the site object.
            auto unmark = [mark, id = p.id(), done](const Result<void, QString>& started) {
                mark(id, false);
                done(started);
            };
            if (p.isRunning())
                return siteManager.restartSite(&p, std::move(unmark));
            siteManager.startSite(&p, std::move(unmark));
        };
    site.tools.removeSite = [&siteManager, &context](ProjectSite& p, Done done) {
        // The manager receives the deletion of the record as a function and calls it itself;
        // nothing here deletes the record. The outcome of the whole removal goes to done.
        siteManager.removeSite(
            &p, [&context](ProjectSite* record) { return deleteSiteRecord(context, record); },
            std::move(done));
    };
    // These are plain pointers to the application's objects. The tools do not own them and must
    // not delete them.
    site.tools.settings = &s.settings;
    site.tools.opener = &s.opener;
    site.tools.executor = &s.executor;
    site.tools.rehashScript = s.paths.binDir() + QStringLiteral("/velmora-rehash");
    site.tools.checkHatchbox = [&hatchbox](const QString& account, const QString& app, const QString& token,
                                           SiteTools::CredentialsChecked done) {
        hatchbox.validateConfiguration(account, app, token, &hatchbox, std::move(done));
    };
    site.tools.validateCaddySnippet = [&caddy](ProjectSite& scratch, Done done) {
        caddy.validateSiteConfiguration(
            &scratch, [done](const serving::CaddyOutcome& checked) { done(outcomeText(checked)); });
    };
}

// The sheets that change a site, import a velmora.yml and turn a package.json script into a process.
void addEditSheets(SiteSheets& sheets, const SitesAreaServices& s) {
    ModelContext& context = s.context;
    // Certificate work outlives the edit sheet that starts it; it goes with the screens, before the
    // managers it uses.
    auto certificates =
        std::make_shared<sheets::EditSiteCertificates>(context, s.siteManager, s.certificates);
    // The shared pointer lives in this function and in each copy of it. Copies of the services
    // therefore share one certificates object, which is freed when the last copy goes.
    sheets.editSite = [&context, certificates](ProjectSite& site, QWidget* parent) {
        sheets::openEditSiteSheet(context, site, certificates->work(), parent);
    };
    VelmoraConfigManager& configManager = s.configManager;
    sheets.importConfiguration = [&configManager](QWidget* parent) {
        sheets::openImportConfigSheet(configManager, parent);
    };
    sheets.chooseScript = [](ProjectSite& site, const QMap<QString, QString>& scripts, QWidget* parent,
                             SiteSheets::ScriptChosen chosen) {
        sheets::openNodeScriptSheet(site, scripts, parent, std::move(chosen));
    };
}

// The sheets that create sites: clone a repository, generate a Rails project, add a folder.
void addCreateSheets(SiteSheets& sheets, const SitesAreaServices& s) {
    // Capturing s copies the struct, so the caller's instance may go away. Its reference members
    // still name the same services, while the paths and the function members are real copies.
    sheets.cloneRepository = [s](QWidget* parent) {
        Workspace& workspace = s.workspace;
        // The braces fill the sheet's options by position, so their order must follow the
        // declaration of that type.
        sheets::openCloneSheet(parent, {s.context, s.cloneManager, s.siteManager, s.paths.home(),
                                        [&workspace](const QString& folder) {
                                            if (auto opened = workspace.selectFile({}, folder); !opened)
                                                qWarning().noquote() << opened.error();
                                        },
                                        s.installDefaultRuby});
    };
    // This opener is not stored in the sheets; it is reached only through the add-site wizard,
    // which passes in the callback for the created folder.
    const auto openNewRailsProject = [s](QWidget* parent, std::function<void(const QString&)> created) {
        sheets::openNewRailsProjectSheet(parent, {s.context, s.railsGenerator, s.installRoot},
                                         std::move(created));
    };
    // openClone copies the current value of sheets.cloneRepository, so that member has to be
    // assigned first. In the opposite order the wizard would receive an empty function.
    sheets.addSite = [s, openClone = sheets.cloneRepository, openNewRailsProject](QWidget* parent) {
        // installRoot is called here, each time the wizard opens, so the wizard gets the folder
        // valid at that moment. The Rails sheet above is given the function itself.
        sheets::openAddSiteWizard(parent,
                                  {{s.context, s.executor, s.siteManager, s.installRoot(), s.paths.home(),
                                    s.installDefaultRuby},
                                   openNewRailsProject,
                                   openClone});
    };
}

SiteScreenServices screenServices(const SitesAreaServices& s) {
    Workspace& workspace = s.workspace;
    SiteManager& siteManager = s.siteManager;
    // The members are filled by position: the four references first, then the function that opens
    // a URL, then the one that runs a site action. What is not listed keeps its default and is
    // assigned below.
    SiteScreenServices site{s.context,
                            s.appState,
                            s.runner,
                            s.logStreams,
                            [&workspace](const QUrl& url) {
                                if (auto opened = workspace.openUrl(url); !opened)
                                    qWarning().noquote() << opened.error();
                            },
                            [&siteManager](ProjectSite& p, SiteRunAction action, Done done) {
                                runAction(siteManager, p, action, std::move(done));
                            }};
    site.revealFolder = [&workspace](const QString& folder) {
        // These callbacks have no way to report a failure to the screen, so it goes to the log.
        if (auto opened = workspace.selectFile({}, folder); !opened)
            qWarning().noquote() << opened.error();
    };
    addSiteTools(site, s);
    addEditSheets(site.sheets, s);
    addCreateSheets(site.sheets, s);
    return site;
}

} // namespace

void wireSitesArea(ui::ScreenFactories& screens, SiteTabRegistry& siteTabs,
                   const SitesAreaServices& services) {
    // Built once and then copied. Building it per screen would create a separate certificates
    // object for each.
    const SiteScreenServices site = screenServices(services);
    // The tab screens keep a reference to the services: one copy that lives as long as the tabs.
    auto tabServices = std::make_shared<const SiteScreenServices>(site);
    siteTabs.add(SiteDetailTab::Overview, [tabServices, &siteTabs](ProjectSite& p, QWidget* parent) -> QWidget* {
        return new SiteOverviewTab(p, *tabServices, parent, siteTabs.codeFacts());
    });
    siteTabs.add(SiteDetailTab::Settings, [tabServices](ProjectSite& p, QWidget* parent) -> QWidget* {
        return new SiteSettingsTab(p, *tabServices, parent);
    });
    LogStreamTable& logStreams = services.logStreams;
    siteTabs.add(SiteDetailTab::Logs, [&logStreams](ProjectSite& p, QWidget* parent) -> QWidget* {
        return new SiteLogsView(p, logStreams, parent);
    });
    screens.screens.insert(AppState::AppTab::Sites,
                           [site](QWidget* parent) -> QWidget* { return new SitesView(site, parent); });
    // Selects the site before switching the tab, as the View action does, but leaves the stored
    // initial tab as it is.
    siteTabs.setReopenPage([&appState = services.appState](ProjectSite& p) {
        appState.setSelectedSite(&p);
        appState.setSelectedTab(AppState::AppTab::SiteDetail);
    });
    screens.sitePage = [site, &siteTabs](ProjectSite& p, AppState::SiteDetailTab initialTab,
                                         QWidget* parent) -> QWidget* {
        // The application state and this area have separate tab enums, which are matched through
        // their raw values. A value this area does not know opens the overview.
        const auto tab =
            siteDetailTabFromRaw(AppState::rawValue(initialTab)).value_or(SiteDetailTab::Overview);
        return new SiteDetailPage(p, tab, siteTabs, site, parent);
    };
}

} // namespace velmora::sites::views
