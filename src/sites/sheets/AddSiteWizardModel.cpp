/*
 * Keeps the choices of the add-site steps, moves between the steps and validates the input before
 * a site is made. The setters store a value and emit changed, the signal a view needs in order to
 * redraw. A folder path enters through handleProjectCreated(), which derives a site name, the
 * Procfile type and matching runtimes from it. createSite() runs its checks in a fixed order,
 * stops at the first failure, and then either generates a Rails project or uses the existing
 * folder.
 */
#include "sites/sheets/AddSiteWizardModel.h"

#include "models/ModelContext.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/ProjectVersionFiles.h"
#include "models/RuntimeEnvironment.h"
#include "platform/SystemLog.h"
#include "sites/lifecycle/ProjectAnalysis.h"
#include "sites/sheets/SheetSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::sites::sheets {

// The services hold references to the context, the executor and the site manager, so those must
// outlive the model.
AddSiteWizardModel::AddSiteWizardModel(AddSiteWizardServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {}

void AddSiteWizardModel::chooseTemplate(SiteTemplate value) {
    m_template = value;
    emit changed();
}

// Leaving the API configuration does not bring back the earlier front-end tools: None and
// Importmap stay until something else is picked.
void AddSiteWizardModel::chooseRailsConfiguration(RailsConfiguration value) {
    m_choices.configuration = value;
    // An API application has no front end: its tools fall back to the plainest pair.
    if (value == RailsConfiguration::Api) {
        m_choices.css = CSSFramework::None;
        m_choices.js = JSFramework::Importmap;
    }
    emit changed();
}

// A preset that yields no value for CSS or JavaScript leaves that choice as it was.
void AddSiteWizardModel::choosePreset(RailsPreset value) {
    m_preset = value;
    if (const auto css = cssFrameworkOf(value))
        m_choices.css = *css;
    if (const auto js = jsFrameworkOf(value))
        m_choices.js = *js;
    emit changed();
}

void AddSiteWizardModel::setCSSFramework(CSSFramework value) {
    m_choices.css = value;
    emit changed();
}

void AddSiteWizardModel::setJSFramework(JSFramework value) {
    m_choices.js = value;
    emit changed();
}

void AddSiteWizardModel::setInitializeGitRepository(bool on) {
    m_choices.initializeGit = on;
    emit changed();
}

void AddSiteWizardModel::setSiteName(const QString& name) {
    if (name == m_siteName)
        return;
    m_siteName = name;
    emit changed();
}

void AddSiteWizardModel::setSelectedRubyEnvironment(RuntimeEnvironment* environment) {
    m_ruby = environment;
    emit changed();
}

void AddSiteWizardModel::setSelectedNodeEnvironment(RuntimeEnvironment* environment) {
    m_node = environment;
    emit changed();
}

void AddSiteWizardModel::setSelectedOrganization(Organization* organization) {
    m_organization = organization;
    emit changed();
}

void AddSiteWizardModel::setCustomDomain(const QString& domain, bool use) {
    m_customDomain = domain;
    m_useCustomDomain = use;
    emit changed();
}

void AddSiteWizardModel::setAutoStart(bool on) {
    m_autoStart = on;
    emit changed();
}

void AddSiteWizardModel::setEnableSSL(bool on) {
    m_enableSSL = on;
    emit changed();
}

QList<RuntimeEnvironment*> AddSiteWizardModel::rubyRuntimes() const {
    return runtimesOfType(m_services.context, RuntimeType::Ruby);
}

QList<RuntimeEnvironment*> AddSiteWizardModel::nodeRuntimes() const {
    return runtimesOfType(m_services.context, RuntimeType::NodeJs);
}

QString AddSiteWizardModel::displayedProjectPath() const {
    if (m_projectPath.isEmpty())
        return QStringLiteral("~/Velmora");
    QString shown = m_projectPath;
    // Replacing an empty string would insert "~" around every character. With a home of /Users/me,
    // /Users/me/shop is shown as ~/shop.
    if (!m_services.homeFolder.isEmpty())
        shown.replace(m_services.homeFolder, QStringLiteral("~"));
    return shown;
}

QString AddSiteWizardModel::railsCommand() const {
    if (m_template != SiteTemplate::NewRails)
        return {};
    return railsCommandPreview(m_choices, m_siteName);
}

QString AddSiteWizardModel::stepTitle() const {
    switch (m_currentStep) {
    case WizardStep::Template:
        return tr("Choose a Template for Your New Site");
    case WizardStep::Framework:
        return tr("Configure Rails Application");
    case WizardStep::Configuration:
        return tr("Configure Your Site");
    }
    return {};
}

// NewRails walks Template, Framework, Configuration; other templates skip Framework.
// goToPreviousStep() must mirror this route.
void AddSiteWizardModel::goToNextStep() {
    if (m_currentStep == WizardStep::Configuration)
        return;
    const bool rails = m_template == SiteTemplate::NewRails;
    m_currentStep =
        (m_currentStep == WizardStep::Template && rails) ? WizardStep::Framework : WizardStep::Configuration;
    m_errorMessage.clear();
    emit changed();
}

void AddSiteWizardModel::goToPreviousStep() {
    if (m_currentStep == WizardStep::Template)
        return;
    const bool rails = m_template == SiteTemplate::NewRails;
    m_currentStep =
        (m_currentStep == WizardStep::Configuration && rails) ? WizardStep::Framework : WizardStep::Template;
    m_errorMessage.clear();
    emit changed();
}

// A name of blanks alone counts as missing. m_ruby is a QPointer, so a runtime deleted in the
// meantime also turns this false.
bool AddSiteWizardModel::canCreateSite() const {
    return !trimSpacesAndTabs(m_siteName).isEmpty() && !m_projectPath.isEmpty() && m_ruby;
}

// Leaves m_isLoading alone, so it suits the checks made before loading starts; later failures go
// through fail(), which ends loading as well.
void AddSiteWizardModel::setError(const QString& message) {
    m_errorMessage = message;
    emit changed();
}

void AddSiteWizardModel::fail(const QString& message) {
    m_errorMessage = message;
    m_isLoading = false;
    emit changed();
}

void AddSiteWizardModel::createSite() {
    m_errorMessage.clear();
    const QString name = trimSpacesAndTabs(m_siteName);
    if (name.isEmpty())
        return setError(tr("Site name is required"));
    if (!m_ruby)
        return setError(tr("Ruby environment selection is required"));
    if (auto unique = checkDuplicateName(m_services.context, name); !unique)
        return setError(unique.error());
    // The domain, typed or made from the name, is checked before anything is generated or stored.
    auto domain = chosenDomain(name, m_useCustomDomain, m_customDomain);
    if (!domain)
        return setError(domain.error());
    if (auto free = checkDuplicateDomain(m_services.context, domain.value()); !free)
        return setError(free.error());
    // Announced before the work starts so that the view can show it is busy. From here on a
    // failing path has to use fail(), or loading would stay on.
    m_isLoading = true;
    emit changed();
    if (m_template == SiteTemplate::NewRails)
        return createRailsProject(name, m_ruby);
    if (m_projectPath.isEmpty())
        return fail(tr("Project path is required"));
    // exists() follows links and reports false for a link whose target is missing; the second test
    // lets such a link pass.
    if (!QFileInfo::exists(m_projectPath) && !QFileInfo(m_projectPath).isSymLink())
        return fail(tr("Project path does not exist"));
    createProjectSite(name, m_ruby);
}

void AddSiteWizardModel::handleProjectFolderSelection(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    handleProjectCreated(paths.first());
}

void AddSiteWizardModel::handleProjectFolderError(const QString& description) {
    setError(tr("Failed to select project folder: ") + description);
}

void AddSiteWizardModel::handleProjectCreated(const QString& path) {
    m_projectPath = path;
    // A typed name is kept. cleanPath() drops a trailing slash; without it /work/shop/ would give
    // an empty name instead of shop.
    if (m_siteName.isEmpty())
        m_siteName = QFileInfo(QDir::cleanPath(path)).fileName();
    detectProcfile(path);
    detectProjectRuntimes(path);
    emit changed();
}

void AddSiteWizardModel::detectProcfile(const QString& folder) {
    m_procfileType = detectProcfileType(folder);
    emit changed();
}

namespace {

// Versions are compared as whole strings, so 3.3 does not match 3.3.0. Among equal versions the
// first in the list wins.
RuntimeEnvironment* withVersion(const QList<RuntimeEnvironment*>& runtimes, const QString& version) {
    for (RuntimeEnvironment* environment : runtimes)
        if (environment->version() == version)
            return environment;
    return nullptr;
}

} // namespace

// A matching version file overrides the current selection; with no file or no installed match the
// selection stays. If the folder asks for Ruby 3.3.0 and only 3.2.2 is listed, m_ruby is
// unchanged.
void AddSiteWizardModel::detectProjectRuntimes(const QString& folder) {
    const QDir dir(folder);
    if (const auto version = project_versions::readRubyVersionFile(folder))
        if (RuntimeEnvironment* match = withVersion(rubyRuntimes(), *version))
            m_ruby = match;
    const QList<RuntimeEnvironment*> node = nodeRuntimes();
    if (const auto version = project_versions::readNodeVersionFile(folder))
        if (RuntimeEnvironment* match = withVersion(node, *version))
            m_node = match;
    // Comes after the version file so that an exact match wins. A package.json alone picks the
    // first Node.js runtime, and only if none is selected yet.
    if (QFileInfo::exists(dir.filePath(QStringLiteral("package.json"))) && !m_node && !node.isEmpty())
        m_node = node.first();
    emit changed();
}

} // namespace velmora::sites::sheets
