/*
 * Holds the entered values, runs the clone and turns its result into a stored ProjectSite. Setters
 * compare before they emit, so changed() follows just a real difference and a listener may write a
 * value back without starting a loop. startClone() passes the address to the shared
 * GitCloneManager, whose outcome returns through handleCloneResult() and fills m_cloneResult;
 * createSite() does nothing until that is set. Both actions report failure as text in
 * m_errorMessage, and finished() is emitted once the site is saved and registered.
 */
#include "sites/sheets/CloneSheetModel.h"

#include "models/DomainAlias.h"
#include "models/ModelContext.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "sites/lifecycle/SiteManager.h"
#include "sites/sheets/SheetSupport.h"

#include <algorithm>

namespace velmora::sites::sheets {

CloneSheetModel::CloneSheetModel(CloneSheetServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {
    // The shared manager's progress belongs to whichever clone it runs; the sheet shows it.
    connect(&m_services.cloneManager, &GitCloneManager::isCloningChanged, this, &CloneSheetModel::changed);
    connect(&m_services.cloneManager, &GitCloneManager::cloneProgressChanged, this,
            &CloneSheetModel::changed);
    // The runtime and organization lists are fetched from the store at each call and not cached,
    // so a change in the store is passed on for listeners to read them again.
    connect(&m_services.context, &ModelContext::objectsChanged, this, &CloneSheetModel::changed);
}

bool CloneSheetModel::looksLikeGitURL(const QString& text) {
    const QString t = text.trimmed();
    // Has to come before the host test: a text such as "--x=github.com" contains a known host and
    // would be accepted there.
    if (t.startsWith(QLatin1Char('-')))
        return false;
    // A substring test, so the host may stand anywhere in the text and both the web and the SSH
    // form of an address match.
    for (const char* host : {"github.com", "gitlab.com", "bitbucket.org"})
        if (t.contains(QLatin1String(host)))
            return true;
    if (t.endsWith(QStringLiteral(".git")))
        return true;
    if (!t.contains(QLatin1Char('/')) || t.contains(QLatin1Char(' ')))
        return false;
    // Empty parts are dropped before counting: "owner/name" and "owner/name/" both give 2 and
    // pass, "a/b/c" gives 3 and "/" gives 0, so both of these fail.
    return t.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() == 2;
}

void CloneSheetModel::prefill(const std::optional<QString>& clipboardText) {
    if (clipboardText && looksLikeGitURL(*clipboardText))
        setRepositoryURL(*clipboardText);
}

void CloneSheetModel::setRepositoryURL(const QString& url) {
    assign(m_repositoryURL, url);
}

void CloneSheetModel::setCustomDestination(const QString& path) {
    assign(m_customDestination, path);
}

void CloneSheetModel::setUseCustomDestination(bool on) {
    assign(m_useCustomDestination, on);
}

QString CloneSheetModel::defaultDestination() const {
    return m_services.homeFolder + QStringLiteral("/Projects/") + extractRepositoryName(m_repositoryURL);
}

// Clears the old error first, so a second try does not run under the message of the first.
// canStartClone() is not consulted here; the caller has to do that.
void CloneSheetModel::startClone() {
    setErrorMessage({});
    // Without a custom destination the manager gets nullopt and picks the folder itself; the path
    // from defaultDestination() is not handed over.
    const std::optional<QString> destination =
        m_useCustomDestination ? std::optional<QString>(m_customDestination) : std::nullopt;
    // The manager is shared and can outlive this model. The QPointer turns null when the model is
    // destroyed, where a captured "this" would dangle.
    QPointer<CloneSheetModel> self(this);
    m_services.cloneManager.cloneRepository(m_repositoryURL, destination,
                                            [self](GitCloneManager::Outcome outcome) {
                                                if (self)
                                                    self->handleCloneResult(outcome);
                                            });
}

// A failure sets just the message and leaves the address and destination as they were, ready for
// another try.
void CloneSheetModel::handleCloneResult(const GitCloneManager::Outcome& outcome) {
    if (!outcome) {
        setErrorMessage(outcome.error().message());
        return;
    }
    // The fields are set directly and not through assign(), so listeners get one changed() when
    // the site name and both runtimes already belong to the new result, and never see a mixture.
    m_cloneResult = outcome.value();
    m_siteName = m_cloneResult->suggestedSiteName;
    QList<RuntimeEnvironment*> all = m_services.context.fetch<RuntimeEnvironment>();
    const auto [ruby, node] = suggestEnvironments(m_cloneResult->detectedRuntime, all);
    m_ruby = ruby;
    m_node = node;
    emit changed();
}

void CloneSheetModel::openInFinder() {
    // The openFolder function is empty by default, and calling an empty std::function throws,
    // hence the test.
    if (m_cloneResult && m_services.openFolder)
        m_services.openFolder(m_cloneResult->projectPath);
}

void CloneSheetModel::setSiteName(const QString& name) {
    assign(m_siteName, name);
}

QList<RuntimeEnvironment*> CloneSheetModel::rubyRuntimes() const {
    return runtimesOfType(m_services.context, RuntimeType::Ruby);
}

QList<RuntimeEnvironment*> CloneSheetModel::nodeRuntimes() const {
    return runtimesOfType(m_services.context, RuntimeType::NodeJs);
}

QList<Organization*> CloneSheetModel::organizations() const {
    // QString's "<" compares code units, so the order depends on case: "Zeta" comes before
    // "alpha".
    return m_services.context.fetch<Organization>(
        {{}, [](const Organization& a, const Organization& b) { return a.name() < b.name(); }});
}

// assign() needs a field and a value of the same type, and here a QPointer meets a plain pointer,
// so the comparison and the signal are written out. Null clears the choice. The Node and
// organization setters work the same way.
void CloneSheetModel::setSelectedRubyEnvironment(RuntimeEnvironment* environment) {
    if (m_ruby == environment)
        return;
    m_ruby = environment;
    emit changed();
}

void CloneSheetModel::setSelectedNodeEnvironment(RuntimeEnvironment* environment) {
    if (m_node == environment)
        return;
    m_node = environment;
    emit changed();
}

void CloneSheetModel::setSelectedOrganization(Organization* organization) {
    if (m_organization == organization)
        return;
    m_organization = organization;
    emit changed();
}

void CloneSheetModel::setCustomDomain(const QString& domain) {
    assign(m_customDomain, domain);
}

void CloneSheetModel::setUseCustomDomain(bool on) {
    assign(m_useCustomDomain, on);
}

void CloneSheetModel::setAutoStart(bool on) {
    assign(m_autoStart, on);
}

void CloneSheetModel::setEnableSSL(bool on) {
    assign(m_enableSSL, on);
}

QString CloneSheetModel::generatedDomain() const {
    return sheets::generatedDomain(m_siteName);
}

bool CloneSheetModel::canCreateSite() const {
    if (!m_cloneResult || trimSpacesAndTabs(m_siteName).isEmpty())
        return false;
    // Also fails when the chosen Ruby has been deleted since, because the QPointer is then null.
    // Node has no such test: a site can be made without one.
    if (m_cloneResult->detectedRuntime.hasRuby && !m_ruby)
        return false;
    // Text left in the custom domain field counts only while its switch is on.
    return !m_useCustomDomain || !trimSpacesAndTabs(m_customDomain).isEmpty();
}

// The checks come before the ProjectSite is allocated, so their early returns have nothing to
// undo. After that the order is fill, insert, save, register, certificate.
void CloneSheetModel::createSite() {
    if (!m_cloneResult)
        return;
    setErrorMessage({});
    const QString name = trimSpacesAndTabs(m_siteName);
    if (name.isEmpty())
        return setErrorMessage(QStringLiteral("Site name is required"));
    if (auto unique = checkDuplicateName(m_services.context, name); !unique)
        return setErrorMessage(unique.error());
    const auto chosen = chosenDomain(name, m_useCustomDomain, m_customDomain);
    if (!chosen)
        return setErrorMessage(chosen.error());
    const QString domain = chosen.value();
    if (auto free = checkDuplicateDomain(m_services.context, domain); !free)
        return setErrorMessage(free.error());
    // The site gets the organization's id and not a pointer. If the chosen organization was
    // deleted in the meantime, the QPointer is null and the site is made without one.
    const std::optional<QString> organizationId =
        m_organization ? std::optional<QString>(m_organization->uuidString()) : std::nullopt;
    auto* site = new ProjectSite(name, m_cloneResult->projectPath, domain, organizationId);
    site->setAutoStart(m_autoStart);
    if (m_ruby)
        site->addEnvironment(m_ruby);
    if (m_node)
        site->addEnvironment(m_node);
    // With SSL on, "shop.test" gives true and is left to the certificate step at the end, while
    // "shop.example" gives false and is marked just below. With SSL off neither happens.
    const bool certificateWork = m_enableSSL && domain.endsWith(QStringLiteral(".test"));
    // Any other domain gets no certificate: it is marked before the one save, so a failure
    // cannot leave a listed site whose SSL choice is lost.
    if (m_enableSSL && !certificateWork)
        site->setHasSSL(true);
    m_services.context.insert(site);
    if (auto saved = m_services.context.save(); !saved) {
        m_services.context.remove(site);
        return setErrorMessage(QStringLiteral("Failed to create site: ") + saved.error().message);
    }
    // Registered only after the save succeeded, so the manager is never given a site that the
    // failure branch has taken out of the store.
    m_services.siteManager.addSite(site);
    // Comes last because it works on a site that is already stored and registered. No result is
    // looked at here, so finished() follows either way.
    if (certificateWork)
        applyCertificateChoice(m_services.siteManager, m_services.context, *site, true);
    emit finished();
}

void CloneSheetModel::setErrorMessage(const QString& message) {
    assign(m_errorMessage, message);
}

} // namespace velmora::sites::sheets
