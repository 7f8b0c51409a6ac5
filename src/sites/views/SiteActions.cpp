/*
 * Carries out what a user can do to one site from its page: fill and run the actions menu, start
 * the site, rehash shims, open it in other programs, and remove it. Most work is handed to
 * callbacks and objects in the screen services, several of which may be unset, so menu items and
 * methods test for them before use. A start reports back later through a callback; if that says a
 * Node.js script must be picked, the sheet is opened and the choice comes back through
 * startSiteWithProcess. Callbacks hold guarded pointers and copied names, because the page or site
 * can be gone when they run.
 */
#include "sites/views/SiteActions.h"
#include "sites/views/SiteDetailPage.h"

#include "ui/Dialogs.h"
#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "models/SiteRunner.h"
#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "process/ProcessResolution.h"
#include "settings/SettingsActions.h"
#include "settings/SimplifiedAppSettings.h"

#include <QFileInfo>
#include <QMenu>
#include <QWidget>

namespace velmora::sites::views {

ProjectTypeLook projectTypeLook(const QString& projectTypeRawValue) {
    // Two kinds of input end at the generic look: a raw value that names no type, through
    // value_or, and the Generic type itself, through the break. Having no default label lets the
    // compiler warn when a new ProjectType has no case here.
    switch (projectTypeFromRaw(projectTypeRawValue).value_or(ProjectType::Generic)) {
    case ProjectType::Rails:
        return {QStringLiteral("diamond.fill"), QStringLiteral("Rails"), ui::NamedColor::Red};
    case ProjectType::NodeJs:
        return {QStringLiteral("leaf.fill"), QStringLiteral("Node.js"), ui::NamedColor::Green};
    case ProjectType::Mixed:
        return {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("Rails + Node.js"),
                ui::NamedColor::Purple};
    case ProjectType::Generic:
        break;
    }
    return {QStringLiteral("folder.fill"), QStringLiteral("Generic"), ui::NamedColor::Gray};
}

std::optional<QMap<QString, QString>> scriptChoiceFor(const QString& startError, const QString& projectPath) {
    // The site runner hands the process manager's message on unchanged; the scripts themselves are
    // read again from the project, as the process manager read them a moment ago.
    const QString choiceNeeded =
        ProcessManagerError::make(ProcessManagerError::Kind::NodeScriptSelectionRequired, {}).message();
    // The start error arrives as plain text, so the match is on the whole message, built here from
    // the same error kind. Any text added to it on the way would turn the script choice into an
    // ordinary failure.
    if (startError != choiceNeeded)
        return std::nullopt;
    QMap<QString, QString> scripts;
    // A package.json that cannot be read gives an empty map, not nullopt. The caller therefore
    // still treats the start as waiting for a choice, just with no scripts to list.
    if (auto read = resolution::loadPackageJsonScripts(projectPath))
        for (const auto& [name, command] : read.value())
            scripts.insert(name, command);
    return scripts;
}

Result<void, QString> deleteSiteRecord(ModelContext& context, ProjectSite* site) {
    auto saved = context.removeAndSave(site);
    if (saved)
        return {};
    // By this point the row is already deleted and just the secure store's clean-up went wrong.
    // Success is returned, since a failure would make the caller treat a deleted site as still
    // there.
    if (saved.error().kind == StoreError::Kind::SecretsFailed) {
        SystemLog::log(saved.error().message);
        return {};
    }
    return Result<void, QString>::failure(saved.error().message);
}

std::optional<QUrl> siteAddress(const QString& domain, bool secure) {
    const QUrl url((secure ? QStringLiteral("https://") : QStringLiteral("http://")) + domain,
                   QUrl::StrictMode);
    if (domain.isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

SiteActions::SiteActions(ProjectSite& site, const SiteScreenServices& services, QWidget* page)
    : QObject(page)
    , m_site(site)
    , m_services(services)
    , m_page(page)
    , m_menu(new QMenu(page)) {
    m_menu->setObjectName(QStringLiteral("siteActionsMenu"));
    m_menu->setAccessibleName(QStringLiteral("Site Actions"));
    // An item chosen through its accessible action leaves a menu open; a choice ends it.
    connect(m_menu, &QMenu::triggered, m_menu, &QMenu::close);
    // The two browser items pass no slot because openSiteInBrowser takes an argument that
    // addItem's plain member pointer cannot supply; a lambda for each fixes the scheme.
    m_browser = addItem(QStringLiteral("Open in Browser"), nullptr);
    connect(m_browser, &QAction::triggered, this, [this] { openSiteInBrowser(false); });
    m_https = addItem(QStringLiteral("Open HTTPS"), nullptr);
    connect(m_https, &QAction::triggered, this, [this] { openSiteInBrowser(true); });
    m_menu->addSeparator();
    // The text is unfinished here: refreshMenu appends the preferred editor's name, which can
    // change between two openings of the menu.
    m_editor = addItem(QStringLiteral("Open in "), &SiteActions::openInEditor);
    m_terminal = addItem(QStringLiteral("Open Terminal Here"), &SiteActions::openTerminalHere);
    m_menu->addSeparator();
    m_debug = addItem(QStringLiteral("Start for Debugging"), &SiteActions::startForDebugging);
    m_edit = addItem(QStringLiteral("Edit Site..."), &SiteActions::editSite);
    m_remove = addItem(QStringLiteral("Remove Site..."), &SiteActions::removeSite);
    connect(m_menu, &QMenu::aboutToShow, this, &SiteActions::refreshMenu);
    // Sets the items once by hand, so their state is right even for code that looks at the menu
    // before it has ever been opened.
    refreshMenu();
}

QAction* SiteActions::addItem(const QString& text, void (SiteActions::*slot)()) {
    QAction* action = m_menu->addAction(text);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    return action;
}

// Hiding and disabling mean different things here. HTTPS is hidden when the site has no SSL and
// the debugging item when no such service is set, as they do not apply at all; items that merely
// cannot work now, such as the browser while the site is stopped, stay visible but disabled.
void SiteActions::refreshMenu() {
    const bool running = m_site.isRunning();
    m_browser->setEnabled(running);
    m_https->setVisible(m_site.hasSSL());
    m_https->setEnabled(running);
    const SimplifiedAppSettings* settings = m_services.tools.settings;
    m_editor->setText(QStringLiteral("Open in ") + (settings ? settings->preferredCodeEditor() : QString()));
    m_editor->setEnabled(settings && m_services.tools.opener);
    m_terminal->setEnabled(settings && m_services.tools.opener);
    m_edit->setEnabled(bool(m_services.sheets.editSite));
    m_remove->setEnabled(bool(m_services.tools.removeSite));
    m_debug->setVisible(bool(m_services.tools.startForDebugging));
}

void SiteActions::startSite() {
    // Name and path are copied now because the callback needs them for the log and the script
    // lookup even if the site has been deleted meanwhile.
    const QString name = m_site.name();
    const QString projectPath = m_site.projectPath();
    QPointer<SiteActions> self(this);
    QPointer<ProjectSite> site(&m_site);
    auto done = [self, site, name, projectPath](const Result<void, QString>& started) {
        if (started)
            return SystemLog::log(QStringLiteral("Successfully started site: ") + name);
        // A needed choice is not a failure: this branch returns before the failure log and the
        // warning.
        if (auto scripts = scriptChoiceFor(started.error(), projectPath)) {
            // Offered on the next turn, once the start's own bookkeeping is over.
            if (self && site && self->m_services.sheets.chooseScript)
                QMetaObject::invokeMethod(
                    self,
                    [self, scripts = *scripts] {
                        // Checked a second time because the page can close between queuing this
                        // call and running it. Once the user has picked, startSiteWithProcess
                        // makes a new start with its own callback.
                        if (self && self->m_page)
                            self->m_services.sheets.chooseScript(self->m_site, scripts, self->m_page,
                                                                 [self](const ProjectProcess& process) {
                                                                     if (self)
                                                                         self->startSiteWithProcess(process);
                                                                 });
                    },
                    Qt::QueuedConnection);
            return;
        }
        SystemLog::log(QStringLiteral("Failed to start site ") + name + QStringLiteral(": ") +
                       started.error());
        if (self)
            showSiteFailure(self->m_page, QStringLiteral("Start"), name, started.error());
    };
    // An injected act takes the place of the runner, and both get the same callback, so outcomes
    // are handled alike on either path.
    if (m_services.act)
        return m_services.act(m_site, SiteRunAction::Start, done);
    m_services.runner.start(m_site, done);
}

void SiteActions::startSiteWithProcess(const ProjectProcess& process) {
    const QString name = m_site.name();
    QPointer<SiteActions> self(this);
    auto done = [self, name, processName = process.name](const Result<void, QString>& started) {
        if (started)
            return SystemLog::log(QStringLiteral("Successfully started site: ") + name +
                                  QStringLiteral(" with process: ") + processName);
        SystemLog::log(QStringLiteral("Failed to start site ") + name + QStringLiteral(" with process ") +
                       processName + QStringLiteral(": ") + started.error());
        // The log line above is written in any case; just the dialog depends on this object,
        // through which the page is reached. A page that is already gone is passed as null, which
        // showSiteFailure ignores.
        if (self)
            showSiteFailure(self->m_page, QStringLiteral("Start"), name, started.error());
    };
    if (m_services.tools.startWithProcess)
        return m_services.tools.startWithProcess(m_site, process, done);
    m_services.runner.start(m_site, process, done);
}

void SiteActions::startForDebugging() {
    if (!m_services.tools.startForDebugging)
        return;
    const QString name = m_site.name();
    // Captures the name alone, so this callback can run after the page has closed. Its failures go
    // to the log without a dialog.
    m_services.tools.startForDebugging(m_site, [name](const Result<void, QString>& started) {
        if (started)
            SystemLog::log(QStringLiteral("Started site for debugging: ") + name);
        else
            SystemLog::log(QStringLiteral("Failed to start site ") + name + QStringLiteral(" for debugging: ") +
                           started.error());
    });
}

void SiteActions::rehashShims() {
    const QString path = m_services.tools.rehashScript;
    // An unset path, a missing file and a missing executor all end here, before anything is run.
    // The first leaves the end of the log line blank.
    if (path.isEmpty() || !QFileInfo::exists(path) || !m_services.tools.executor)
        return SystemLog::log(QStringLiteral("Warning: velmora-rehash not found at ") + path);
    ExecutionConfig config;
    config.timeout = 30;
    config.captureOutput = true;
    config.logOutput = true;
    config.logPrefix = QStringLiteral("Rehash Shims");
    const QString name = m_site.name();
    m_services.tools.executor->executeAsync(
        {path}, config, this, [name](const CommandExecutor::Outcome& run) {
            if (run)
                return SystemLog::log(QStringLiteral("Successfully rehashed shims for site: ") + name);
            const ExecutionError& error = run.error();
            // When the script itself ran and failed, its own error output tells most about the
            // cause. For other kinds of error, the error's message is used instead.
            const QString why =
                error.kind == ExecutionError::Kind::CommandFailed ? error.standardError : error.message();
            SystemLog::log(QStringLiteral("Failed to rehash shims for site ") + name + QStringLiteral(": ") +
                           why);
        });
}

void SiteActions::openSiteInBrowser(bool secure) {
    if (const auto url = siteAddress(m_site.domain(), secure); url && m_services.openUrl)
        m_services.openUrl(*url);
}

void SiteActions::openInEditor() {
    if (m_services.tools.opener)
        m_services.tools.opener->openInCodeEditor(m_site.projectPath());
}

void SiteActions::openTerminalHere() {
    SimplifiedAppSettings* settings = m_services.tools.settings;
    SettingsActions* opener = m_services.tools.opener;
    // The menu disables this item under the same condition, but the method is public and can be
    // called without the menu.
    if (!settings || !opener)
        return;
    // Only the standard terminal is told where to start; any other starts where it likes.
    if (settings->preferredTerminal() == QStringLiteral("Terminal"))
        opener->openInTerminalWithScript(settings->home().expandTilde(m_site.projectPath()));
    else
        opener->openInTerminal(std::nullopt);
}

void SiteActions::editSite() {
    if (m_services.sheets.editSite && m_page)
        m_services.sheets.editSite(m_site, m_page);
}

void SiteActions::removeSite() {
    QPointer<SiteActions> self(this);
    // The signal is sent from the success callback alone, so cancelling or a failed removal leaves
    // the page where it is. The page connects it to its dismiss.
    confirmSiteRemoval(m_page, m_site, m_services, [self] {
        if (self)
            emit self->removed();
    });
}

void confirmSiteRemoval(QWidget* parent, ProjectSite& site, const SiteScreenServices& services,
                        std::function<void()> removed) {
    // The callable is copied because the answer to the question comes later, when the services
    // reference passed in may no longer be valid.
    const SiteTools::Remove remove = services.tools.removeSite;
    if (!remove)
        return;
    const QString name = site.name();
    QPointer<ProjectSite> guarded(&site);
    QPointer<QWidget> owner(parent);
    // Works from the copied name and never touches the site, which a successful removal may have
    // destroyed. The owner is guarded separately: without it the failure is still logged, but no
    // warning is shown.
    auto done = [owner, name, removed = std::move(removed)](const Result<void, QString>& result) {
        if (result) {
            SystemLog::log(QStringLiteral("Removed site: ") + name);
            if (removed)
                removed();
            return;
        }
        SystemLog::log(QStringLiteral("Failed to remove site ") + name + QStringLiteral(": ") + result.error());
        if (owner)
            ui::MessageBox::warn(owner, QStringLiteral("Remove Site"),
                                 QStringLiteral("The site '") + name +
                                     QStringLiteral("' could not be removed: ") + result.error());
    };
    ui::MessageBox::confirm(parent, QStringLiteral("Remove Site"),
                            QStringLiteral("Are you sure you want to remove the site '") + name +
                                QStringLiteral("'?"),
                            QStringLiteral("Remove"), true,
                            [guarded, remove, done = std::move(done)](bool confirmed) {
                                // The site can vanish while the question is open, for instance by
                                // being removed elsewhere, so a confirmed answer is acted on only
                                // if it still exists.
                                if (guarded && confirmed)
                                    remove(*guarded, done);
                            });
}

} // namespace velmora::sites::views
