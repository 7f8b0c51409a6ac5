#pragma once

#include "models/Organization.h"
#include "models/ProjectType.h"
#include "models/RuntimeEnvironment.h"
#include "sites/sheets/AddSiteRailsCommand.h"

#include <QList>
#include <QObject>

#include <functional>
#include <QPointer>
#include <QString>

#include <optional>

namespace velmora {
class CommandExecutor;
class ModelContext;
class ProjectSite;
} // namespace velmora

namespace velmora::sites {
class SiteManager;
}

namespace velmora::sites::sheets {

// What the add-site wizard works with, made once by the application.
struct AddSiteWizardServices {
    ModelContext& context;
    CommandExecutor& executor;
    SiteManager& siteManager;
    QString installRoot; // the folder the runtimes are installed under
    QString homeFolder;  // shown as "~" in the project path
    // Installs a Ruby version for a machine that has none (the catalogue's default); none: the
    // wizard only says that one is needed.
    std::function<void()> installDefaultRuby = {};
};

// The state and the actions of the add-site wizard: the chosen template and Rails options, the
// name, folder and runtimes of the site, the step flow, the Rails generation and the creation of
// the site. Lives on the main thread; `changed` follows every field, `finished` asks the sheet to
// close once the site is stored. A generation still running when the model is destroyed is
// dropped on arrival, so a cancelled wizard creates no site.
class AddSiteWizardModel : public QObject {
    Q_OBJECT
public:
    explicit AddSiteWizardModel(AddSiteWizardServices services, QObject* parent = nullptr);

    WizardStep currentStep() const { return m_currentStep; }
    bool isLoading() const { return m_isLoading; }
    const QString& errorMessage() const { return m_errorMessage; }
    const QString& commandOutput() const { return m_commandOutput; }
    const std::function<void()>& installDefaultRuby() const { return m_services.installDefaultRuby; }

    SiteTemplate selectedTemplate() const { return m_template; }
    RailsConfiguration selectedRailsConfig() const { return m_choices.configuration; }
    RailsPreset selectedPreset() const { return m_preset; }
    CSSFramework selectedCSSFramework() const { return m_choices.css; }
    JSFramework selectedJSFramework() const { return m_choices.js; }
    bool initializeGitRepository() const { return m_choices.initializeGit; }

    const QString& siteName() const { return m_siteName; }
    const QString& projectPath() const { return m_projectPath; }
    RuntimeEnvironment* selectedRubyEnvironment() const { return m_ruby; }
    RuntimeEnvironment* selectedNodeEnvironment() const { return m_node; }
    Organization* selectedOrganization() const { return m_organization; }
    const QString& customDomain() const { return m_customDomain; }
    bool useCustomDomain() const { return m_useCustomDomain; }
    bool autoStart() const { return m_autoStart; }
    bool enableSSL() const { return m_enableSSL; }
    std::optional<ProcfileType> detectedProcfileType() const { return m_procfileType; }

    // The selection actions of the cards, rows and pickers.
    void chooseTemplate(SiteTemplate value);
    void chooseRailsConfiguration(RailsConfiguration value);
    void choosePreset(RailsPreset value);
    void setCSSFramework(CSSFramework value);
    void setJSFramework(JSFramework value);
    void setInitializeGitRepository(bool on);
    void setSiteName(const QString& name);
    void setSelectedRubyEnvironment(RuntimeEnvironment* environment);
    // Choices the wizard's screens do not offer; they keep their initial values there.
    void setSelectedNodeEnvironment(RuntimeEnvironment* environment);
    void setSelectedOrganization(Organization* organization);
    void setCustomDomain(const QString& domain, bool use);
    void setAutoStart(bool on);
    void setEnableSSL(bool on);

    QList<RuntimeEnvironment*> rubyRuntimes() const;
    QList<RuntimeEnvironment*> nodeRuntimes() const;
    // The path field's text: the home folder shown as "~"; "~/Velmora" while no folder is chosen.
    QString displayedProjectPath() const;
    QString railsCommand() const;
    QString stepTitle() const;

    void goToNextStep();
    void goToPreviousStep();
    bool canCreateSite() const;
    void createSite();

    // The folder picker's answer: the chosen folders (the first counts), or its error.
    void handleProjectFolderSelection(const QStringList& paths);
    void handleProjectFolderError(const QString& description);
    // The new-Rails-project sheet made a project here.
    void handleProjectCreated(const QString& path);
    void detectProcfile(const QString& folder);
    void detectProjectRuntimes(const QString& folder);

signals:
    void changed();
    void finished();

private:
    void setError(const QString& message);
    void fail(const QString& message); // the error, and creating ends
    void createRailsProject(const QString& name, RuntimeEnvironment* ruby);
    void runRailsNew(const QString& name, RuntimeEnvironment* ruby, const QString& target);
    void createProjectSite(const QString& name, RuntimeEnvironment* ruby);
    bool saveOrRollBack(ProjectSite* site, bool removeOnFailure);

    AddSiteWizardServices m_services;
    WizardStep m_currentStep = WizardStep::Template;
    bool m_isLoading = false;
    QString m_errorMessage;
    QString m_commandOutput;
    SiteTemplate m_template = SiteTemplate::NewRails;
    RailsPreset m_preset = RailsPreset::TailwindImportmap;
    RailsChoices m_choices;
    QString m_siteName;
    QString m_projectPath;
    QPointer<RuntimeEnvironment> m_ruby;
    QPointer<RuntimeEnvironment> m_node;
    QPointer<Organization> m_organization;
    QString m_customDomain;
    bool m_useCustomDomain = false;
    bool m_autoStart = false;
    bool m_enableSSL = false;
    std::optional<ProcfileType> m_procfileType;
};

} // namespace velmora::sites::sheets
