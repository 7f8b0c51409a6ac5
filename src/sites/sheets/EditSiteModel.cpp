/*
 * Keeps a working copy of one site's editable values and turns it into a stored change. The
 * constructor copies the record's values, the sheet edits the copies, and saveChanges() then runs
 * validate(), write() and the context's save in that order. The snapshot returned by write() is
 * what failSave() puts back when the store refuses. A switched SSL flag is settled after that
 * first save: handed to the certificate callback for a domain ending in ".test", otherwise stored
 * by a second save. The free functions at the top work on plain values and know nothing of the
 * record.
 */
#include "sites/sheets/EditSiteModel.h"

#include "models/DomainAlias.h"
#include "models/ModelContext.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "sites/sheets/SheetSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace velmora::sites::sheets {

std::optional<ProcfileType> detectProcfile(const QString& folder) {
    const QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(QStringLiteral("Procfile.dev"))))
        return ProcfileType::ProcfileDev;
    if (QFileInfo::exists(dir.filePath(QStringLiteral("Procfile"))))
        return ProcfileType::Procfile;
    return std::nullopt;
}

// A detected file wins over everything else, and without one an empty path gives no notice, as
// there is no folder to speak about. After that the type decides: Rails and Mixed get the text
// that matches the refusal in validate(), the others a mere hint. No file, a chosen folder and
// Generic, for example, leave the switch by its break and end as OtherMissing.
std::optional<ProcfileNotice> procfileNotice(std::optional<ProcfileType> detected, const QString& projectPath,
                                             ProjectType type) {
    using Kind = ProcfileNotice::Kind;
    if (detected)
        return ProcfileNotice{Kind::Found, QStringLiteral("Found ") + fileName(*detected)};
    if (projectPath.isEmpty())
        return std::nullopt;
    switch (type) {
    case ProjectType::Rails:
    case ProjectType::Mixed:
        return ProcfileNotice{
            Kind::RailsMissing,
            QStringLiteral("No Procfile found - Rails projects require a Procfile or Procfile.dev")};
    case ProjectType::NodeJs:
        return ProcfileNotice{
            Kind::NodeMissing,
            QStringLiteral("No Procfile found - Node.js projects can use package.json scripts")};
    case ProjectType::Generic:
        break;
    }
    return ProcfileNotice{Kind::OtherMissing,
                          QStringLiteral("No Procfile found - may be optional for this project type")};
}

std::optional<QString> environmentSummary(bool hasRuby, bool hasNode) {
    if (hasRuby && hasNode)
        return QStringLiteral("This site uses both Ruby and Node.js environments, perfect for modern Rails "
                              "apps with JavaScript tooling.");
    if (hasRuby)
        return QStringLiteral("This site uses only Ruby. Add a Node.js environment if you need JavaScript "
                              "tooling like Yarn, esbuild, or Vite.");
    // Node.js without Ruby is a state the form can pass through, but validate() refuses to save
    // it.
    if (hasNode)
        return QString();
    return std::nullopt;
}

// What a save writes, as it was before, so that a refused save can put it back.
struct EditSiteModel::Previous {
    // write() fills this struct by position, so the order of the fields must match the order of
    // the getters there. Name, path and domain are all texts: swapping two of them would still
    // compile and restore the wrong values.
    QString name;
    QString projectPath;
    QString domain;
    bool autoStart = false;
    std::optional<QString> organizationId;
    // Kept as the stored text instead of the enum: a text that projectTypeFromRaw() does not know
    // shows as Generic in the form, yet must come back unchanged when a save is refused.
    QString projectTypeRawValue;
    // Pointers to the records, not copies of them. That is enough because the snapshot lives no
    // longer than one saveChanges() call.
    QList<RuntimeEnvironment*> environments;
    QDateTime updatedAt;
    bool hasSSL = false;
};

// The organization and the detected Procfile stay unset here; loadSiteData() looks them up later.
EditSiteModel::EditSiteModel(ModelContext& context, ProjectSite& site, CertificateWork certificateWork,
                             QObject* parent)
    : QObject(parent)
    , name(site.name())
    , projectPath(site.projectPath())
    , selectedRubyEnvironment(site.rubyRuntime())
    , selectedNodeEnvironment(site.nodeRuntime())
    , customDomain(site.domain())
    , autoStart(site.autoStart())
    , enableSSL(site.hasSSL())
    , selectedProjectType(projectTypeFromRaw(site.projectTypeRawValue()).value_or(ProjectType::Generic))
    , m_context(context)
    , m_site(&site)
    , m_certificateWork(std::move(certificateWork)) {}

QList<RuntimeEnvironment*> EditSiteModel::rubyRuntimes() const {
    return runtimesOfType(m_context, RuntimeType::Ruby);
}

QList<RuntimeEnvironment*> EditSiteModel::nodeRuntimes() const {
    return runtimesOfType(m_context, RuntimeType::NodeJs);
}

QList<Organization*> EditSiteModel::organizations() const {
    // QString's < compares character codes, so "Zeta" comes before "alpha".
    return m_context.fetch<Organization>(
        {{}, [](const Organization& a, const Organization& b) { return a.name() < b.name(); }});
}

// Tests for presence alone, cheap enough to run on each refresh of the sheet. Format, duplicates
// and the disk are left to validate() at save time, so an enabled Save button does not promise a
// successful save.
bool EditSiteModel::isFormValid() const {
    return !trimSpacesAndTabs(name).isEmpty() && !projectPath.isEmpty() && selectedRubyEnvironment &&
           !trimSpacesAndTabs(customDomain).isEmpty();
}

// An error leaves the path as it was, and so does a cancelled picker. A chosen path must be
// followed by a new Procfile detection, or the notice and validate() would still speak of the old
// folder.
void EditSiteModel::handleProjectFolderSelection(const QString& path, const QString& error) {
    if (!error.isEmpty())
        errorMessage = QStringLiteral("Failed to select project folder: ") + error;
    else if (!path.isEmpty()) {
        projectPath = path;
        detectProcfileType(path);
    }
    emit changed();
}

// The result is remembered, and validate() relies on it without looking at the disk again, so this
// has to run whenever projectPath changes.
void EditSiteModel::detectProcfileType(const QString& path) {
    detectedProcfileType = detectProcfile(path);
    emit changed();
}

void EditSiteModel::loadSiteData() {
    detectProcfileType(projectPath);
    const std::optional<QString> id = m_site ? m_site->organizationId() : std::nullopt;
    // fromString() gives a null id for text it cannot read; such an id is not searched for. The
    // selection also stays as it is when no organization has the id.
    if (id && !QUuid::fromString(*id).isNull()) {
        const QUuid wanted = QUuid::fromString(*id);
        for (Organization* organization : organizations())
            if (organization->id() == wanted) {
                selectedOrganization = organization;
                break;
            }
    }
    emit changed();
}

// The guarded pointers clear themselves only when the object is destroyed. A record that has left
// the store but still exists is found by asking whether a fresh list contains the same pointer.
void EditSiteModel::forgetRemovedRecords() {
    if (selectedRubyEnvironment && !rubyRuntimes().contains(selectedRubyEnvironment.data()))
        selectedRubyEnvironment = nullptr;
    if (selectedNodeEnvironment && !nodeRuntimes().contains(selectedNodeEnvironment.data()))
        selectedNodeEnvironment = nullptr;
    if (selectedOrganization && !organizations().contains(selectedOrganization.data()))
        selectedOrganization = nullptr;
    emit changed();
}

// Returns the first failure as the text to show, or none when the edit may be written. Missing
// values come first, then the domain's format, then the lookups in the store, then the disk and
// the Procfile.
std::optional<QString> EditSiteModel::validate() const {
    const QString trimmedName = trimSpacesAndTabs(name);
    if (trimmedName.isEmpty())
        return QStringLiteral("Site name is required");
    if (projectPath.isEmpty())
        return QStringLiteral("Project path is required");
    if (!selectedRubyEnvironment)
        return QStringLiteral("Ruby environment selection is required");
    const QString domain = trimSpacesAndTabs(customDomain);
    if (domain.isEmpty())
        return QStringLiteral("Domain is required");
    // The domain goes into the web server's configuration and the hosts file: only a plain host
    // name is taken.
    if (const ValidationResult valid = DomainAlias::validate(domain); !valid.isValid)
        return valid.error.value_or(QStringLiteral("Invalid domain format"));
    // The site's own id goes along because its current name and domain are already in the store.
    // m_site is used without a test: saveChanges() has returned before this when the site is gone.
    if (auto unique = checkDuplicateName(m_context, trimmedName, m_site->id()); !unique)
        return unique.error();
    if (auto free = checkDuplicateDomain(m_context, domain, m_site->id()); !free)
        return free.error();
    if (!QFileInfo::exists(projectPath))
        return QStringLiteral("Project path does not exist");
    // Only Rails and Mixed need a Procfile to save; for Node.js and Generic its absence stays a
    // notice.
    if ((selectedProjectType == ProjectType::Rails || selectedProjectType == ProjectType::Mixed) &&
        !detectedProcfileType)
        return QStringLiteral(
            "No Procfile found in project. Rails projects require a Procfile or Procfile.dev.");
    return std::nullopt;
}

// Takes the snapshot before the first setter runs, then writes the form's values, trimmed just as
// validate() checked them. The SSL flag is in the snapshot but is not written here, since
// saveChanges() settles it later.
EditSiteModel::Previous EditSiteModel::write(ProjectSite& site) {
    Previous previous{site.name(),         site.projectPath(),    site.domain(),
                      site.autoStart(),    site.organizationId(), site.projectTypeRawValue(),
                      site.environments(), site.updatedAt(),      site.hasSSL()};
    site.setName(trimSpacesAndTabs(name));
    site.setProjectPath(projectPath);
    site.setDomain(trimSpacesAndTabs(customDomain));
    site.setAutoStart(autoStart);
    site.setOrganizationId(selectedOrganization ? std::optional(selectedOrganization->uuidString())
                                                : std::nullopt);
    site.setProjectType(selectedProjectType);
    // The list is rebuilt from empty, so an environment deselected in the form disappears from the
    // site. validate() has already made sure that a Ruby environment is there to add.
    site.setEnvironments({});
    site.addEnvironment(selectedRubyEnvironment);
    if (selectedNodeEnvironment)
        site.addEnvironment(selectedNodeEnvironment);
    // Adding an environment derives the type anew; the user's choice is what stays.
    site.setProjectType(selectedProjectType);
    return previous;
}

void EditSiteModel::restore(ProjectSite& site, const Previous& previous) {
    site.setName(previous.name);
    site.setProjectPath(previous.projectPath);
    site.setDomain(previous.domain);
    site.setAutoStart(previous.autoStart);
    site.setOrganizationId(previous.organizationId);
    // The environments go back before the type, as in write(), so that the type set afterwards is
    // the one that stays.
    site.setEnvironments(previous.environments);
    site.setProjectTypeRawValue(previous.projectTypeRawValue);
    site.setHasSSL(previous.hasSSL);
    // Last of all, so that no setter above can leave a newer time behind.
    site.setUpdatedAt(previous.updatedAt);
}

// The result is always false, which lets saveChanges() undo, report and return in one statement.
// The record is restored before changed() goes out, so listeners see the old values together with
// the message.
bool EditSiteModel::failSave(ProjectSite& site, const Previous& previous, const QString& message) {
    restore(site, previous);
    errorMessage = QStringLiteral("Failed to save changes: ") + message;
    isLoading = false;
    emit changed();
    return false;
}

bool EditSiteModel::saveChanges() {
    errorMessage.clear();
    ProjectSite* site = m_site.data();
    if (!site) {
        errorMessage = QStringLiteral("Failed to save changes: the site was removed");
        emit changed();
        return false;
    }
    if (const auto failure = validate()) {
        errorMessage = *failure;
        emit changed();
        return false;
    }
    isLoading = true;
    const QString newDomain = trimSpacesAndTabs(customDomain);
    // Must be built before write(), which overwrites site->domain(). Going from "old.test" to
    // "new.test" gives newDomain "new.test", domainChanged true and previousDomain "old.test";
    // built afterwards, both domains would be equal.
    const SslChange change{enableSSL, newDomain, newDomain != site->domain(), site->domain()};
    const bool sslChanged = site->hasSSL() != enableSSL;
    const Previous previous = write(*site);
    if (auto saved = m_context.save(); !saved)
        return failSave(*site, previous, saved.error().message);
    // By now the rest of the edit is stored. On this path the model does not set the flag itself
    // but passes the wanted state along in the change.
    if (sslChanged && newDomain.endsWith(QStringLiteral(".test"))) {
        if (m_certificateWork)
            m_certificateWork(*site, change);
    } else if (sslChanged) {
        site->setHasSSL(enableSSL);
        if (auto saved = m_context.save(); !saved) {
            // The rest of the edit is stored already; only the flag goes back.
            site->setHasSSL(previous.hasSSL);
            errorMessage = QStringLiteral("Failed to save changes: ") + saved.error().message;
            isLoading = false;
            emit changed();
            return false;
        }
    }
    isLoading = false;
    emit changed();
    return true;
}

} // namespace velmora::sites::sheets
