// The two creation routines of the add-site wizard: generating a new Rails application and
// storing the site.
#include "sites/sheets/AddSiteWizardModel.h"

#include "models/ModelContext.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "sites/lifecycle/SiteManager.h"
#include "sites/sheets/SheetSupport.h"

#include <QDir>
#include <QFileInfo>

namespace velmora::sites::sheets {

void AddSiteWizardModel::createRailsProject(const QString& name, RuntimeEnvironment* ruby) {
    if (m_projectPath.isEmpty())
        return fail(tr("Project path is required"));
    // The name becomes one argument of `rails new` and a folder inside the chosen one: nothing
    // that reads as an option or climbs out of that folder gets through.
    if (const auto invalid = invalidRailsNameMessage(name))
        return fail(*invalid);
    const QString target = QDir(m_projectPath).filePath(name);
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink())
        return fail(tr("A directory with this name already exists at the selected location"));
    runRailsNew(name, ruby, target);
}

void AddSiteWizardModel::runRailsNew(const QString& name, RuntimeEnvironment* ruby, const QString& target) {
    SystemLog::log(QStringLiteral("🚀 Creating Rails project: ") + name + QStringLiteral(" with options: ") +
                   railsNewOptions(m_choices).join(u' '));
    const auto run =
        railsNewRun(name, *ruby, m_services.installRoot, m_choices, qEnvironmentVariable("PATH"));
    if (!run)
        return fail(tr("Ruby binary path not found for selected environment"));
    if (run->hasFullEnvironment)
        for (const QString& line : railsEnvironmentLogLines(*run))
            SystemLog::log(line);
    m_commandOutput = railsOutputStartLine();
    emit changed();

    ExecutionConfig config;
    config.workingDirectory = m_projectPath; // the parent folder; `rails new` makes the app inside
    config.environment = run->environment;
    config.captureOutput = true;
    config.logOutput = false;
    config.logPrefix = QStringLiteral("RailsNew");
    // Bound to this model: a wizard closed meanwhile never hears of the outcome.
    m_services.executor.executeAsync(
        run->command, config, this,
        [this, name, target, ruby = QPointer<RuntimeEnvironment>(ruby)](auto outcome) {
            if (!outcome)
                return fail(tr("Failed to create Rails project: ") + outcome.error().message());
            m_commandOutput = appendRailsOutput(m_commandOutput, outcome.value());
            if (outcome.value().exitCode != 0)
                return fail(tr("Failed to create Rails project: ") + outcome.value().standardError);
            if (!ruby)
                return fail(tr("Ruby environment selection is required"));
            m_projectPath = target;
            emit changed();
            createProjectSite(name, ruby);
        });
}

bool AddSiteWizardModel::saveOrRollBack(ProjectSite* site, bool removeOnFailure) {
    auto saved = m_services.context.save();
    if (saved)
        return true;
    // A site whose first save failed leaves the context again, so a later save of anything else
    // cannot store it behind the user's back.
    if (removeOnFailure)
        m_services.context.remove(site);
    fail(tr("Failed to create site: ") + saved.error().message);
    return false;
}

void AddSiteWizardModel::createProjectSite(const QString& name, RuntimeEnvironment* ruby) {
    const auto chosen = chosenDomain(name, m_useCustomDomain, m_customDomain);
    if (!chosen)
        return fail(chosen.error());
    const QString domain = chosen.value();
    std::optional<QString> organizationId;
    if (m_organization)
        organizationId = m_organization->id().toString(QUuid::WithoutBraces).toUpper();
    auto* site = new ProjectSite(name, m_projectPath, domain, organizationId);
    site->setAutoStart(m_autoStart);
    site->addEnvironment(ruby);
    if (m_node)
        site->addEnvironment(m_node);
    m_services.context.insert(site);
    if (!saveOrRollBack(site, true))
        return;
    m_services.siteManager.addSite(site);
    if (m_enableSSL) {
        if (domain.endsWith(QStringLiteral(".test"))) {
            SystemLog::log(QStringLiteral("🔐 Generating SSL certificate for new site: ") + domain);
            applyCertificateChoice(m_services.siteManager, m_services.context, *site, true);
        } else {
            site->setHasSSL(true);
            if (!saveOrRollBack(site, false))
                return;
        }
    }
    m_isLoading = false;
    emit changed();
    emit finished();
}

} // namespace velmora::sites::sheets
