#pragma once

#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/ProjectType.h"
#include "models/RuntimeEnvironment.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {
class ModelContext;
class Organization;
class ProjectSite;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::sites::sheets {

// The certificate change a save asks for, taken before the site was written.
struct SslChange {
    bool enable = false;
    QString newDomain;
    bool domainChanged = false;
    QString previousDomain;
};

// The line under the project path telling what the folder holds.
struct ProcfileNotice {
    enum class Kind { Found, RailsMissing, NodeMissing, OtherMissing };
    Kind kind = Kind::Found;
    QString text;
};
std::optional<ProcfileNotice> procfileNotice(std::optional<ProcfileType> detected, const QString& projectPath,
                                             ProjectType type);
// "Procfile.dev" when that item exists in the folder, else "Procfile", else none.
std::optional<ProcfileType> detectProcfile(const QString& folder);
// The text under "Environment Configuration"; none hides the summary, an empty text shows the
// header alone.
std::optional<QString> environmentSummary(bool hasRuby, bool hasNode);

// The edit-site sheet's state and its save. The fields are copies of the site's values: nothing
// reaches the record before saveChanges(), and a save that the store refuses puts the record's
// previous values back, so a later save of the context elsewhere cannot store a half-made edit.
class EditSiteModel : public QObject {
    Q_OBJECT
public:
    // Starts the certificate work after a save; it outlives the sheet (see EditSiteCertificates).
    using CertificateWork = std::function<void(ProjectSite& site, const SslChange& change)>;

    EditSiteModel(ModelContext& context, ProjectSite& site, CertificateWork certificateWork,
                  QObject* parent = nullptr);

    ProjectSite* site() const { return m_site.data(); }
    QString name;
    QString projectPath;
    // Guarded: a record removed from the store elsewhere while the sheet is open drops out.
    QPointer<RuntimeEnvironment> selectedRubyEnvironment;
    QPointer<RuntimeEnvironment> selectedNodeEnvironment;
    QPointer<Organization> selectedOrganization;
    QString customDomain;
    bool autoStart = false;
    bool enableSSL = false;
    ProjectType selectedProjectType = ProjectType::Generic;
    QString errorMessage;
    bool isLoading = false;
    std::optional<ProcfileType> detectedProcfileType;

    QList<RuntimeEnvironment*> rubyRuntimes() const;
    QList<RuntimeEnvironment*> nodeRuntimes() const;
    QList<Organization*> organizations() const; // by name, ascending
    bool isFormValid() const;

    // The folder picker's answer: a path, an empty text when cancelled, or the picker's error.
    void handleProjectFolderSelection(const QString& path, const QString& error = {});
    void detectProcfileType(const QString& path);
    void loadSiteData();
    // Clears a selection whose record has left the store.
    void forgetRemovedRecords();
    // True when the sheet may close.
    bool saveChanges();

signals:
    void changed();

private:
    struct Previous;
    std::optional<QString> validate() const;
    Previous write(ProjectSite& site);
    void restore(ProjectSite& site, const Previous& previous);
    bool failSave(ProjectSite& site, const Previous& previous, const QString& message);

    ModelContext& m_context;
    QPointer<ProjectSite> m_site;
    CertificateWork m_certificateWork;
};

} // namespace velmora::sites::sheets
