/*
 * Takes a project folder to a saved site. The file is found, parsed on a worker, and handed back
 * to the manager's thread, where the configuration is validated, the Ruby environment built and
 * the site created through the registry. The integration ids are stored last, under a key made
 * from the new site's id. Each step that fails ends the import with an error of its own kind,
 * passed to the same completion.
 */
#include "settings/VelmoraConfigManager.h"

#include "models/DomainAlias.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "settings/SimplifiedAppSettings.h"
#include "settings/SiteRegistry.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

namespace velmora {

namespace {
using Kind = ConfigImportError::Kind;

Result<void, ConfigImportError> fail(Kind kind, const QString& message) {
    return Result<void, ConfigImportError>::failure({kind, message});
}

// The stored names are trimmed here but the given domain is not, so the caller passes it in the
// form DomainAlias produced.
bool domainInUse(const QString& domain, const QList<ProjectSite*>& sites) {
    for (const ProjectSite* site : sites) {
        if (site->domain().trimmed().compare(domain, Qt::CaseInsensitive) == 0)
            return true;
        for (const QString& alias : site->aliases())
            if (alias.trimmed().compare(domain, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}
} // namespace

Result<void, ConfigImportError> VelmoraConfigValidator::validate(const VelmoraConfig& config,
                                                                 const QList<ProjectSite*>& sites) {
    for (auto [value, key] : {std::pair{&config.name, QStringLiteral("name")},
                              std::pair{&config.domain, QStringLiteral("domain")},
                              std::pair{&config.ruby, QStringLiteral("ruby")}})
        if (value->isEmpty())
            return fail(Kind::MissingRequiredField, QStringLiteral("Missing required field: ") + key);
    const QString& domain = config.domain;
    // The dot has to stand inside the name: "shop.test" passes, "localhost", ".test" and "shop."
    // do not.
    const bool dotted = domain.contains(QLatin1Char('.')) && !domain.startsWith(QLatin1Char('.')) &&
                        !domain.endsWith(QLatin1Char('.'));
    const DomainAlias alias(domain);
    if (!dotted || !alias.isValid || alias.isWildcard)
        return fail(Kind::InvalidDomain, QStringLiteral("Invalid domain: ") + domain);
    // Compares the form that createSite later stores, not the text as typed in the file; the
    // message keeps the typed text.
    if (domainInUse(alias.domain, sites))
        return fail(Kind::DomainConflict,
                    QStringLiteral("Domain conflict: ") + domain + QStringLiteral(" is already in use"));
    // All three parts are needed: 3.2.1 passes, 3.2 and 3.3.0-preview1 are refused. Being static,
    // the pattern is built once.
    static const QRegularExpression version(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    if (!version.match(config.ruby).hasMatch())
        return fail(Kind::InvalidRubyVersion, QStringLiteral("Invalid Ruby version: ") + config.ruby);
    return {};
}

VelmoraConfigManager::VelmoraConfigManager(SiteRegistry& sites, SimplifiedAppSettings& settings,
                                           UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_sites(sites)
    , m_settings(settings)
    , m_defaults(defaults) {}

std::optional<QString> VelmoraConfigManager::findConfigFile(const QString& folder) {
    const QString path = folder + QStringLiteral("/velmora.yml");
    if (QFileInfo::exists(path))
        return path;
    return std::nullopt;
}

// The upper-case id without braces is part of the stored key. With another format, records saved
// earlier would no longer be found.
QString VelmoraConfigManager::integrationsKey(const ProjectSite& site) {
    return QStringLiteral("site_integrations_") + site.id().toString(QUuid::WithoutBraces).toUpper();
}

void VelmoraConfigManager::importProject(const QString& folder, Completion completion) {
    const auto file = findConfigFile(folder);
    if (!file) {
        // Here the completion runs before importProject returns; with a file present it comes
        // later, from the posted task. Callers have to cope with both orders.
        completion(Outcome::failure({Kind::ConfigFileNotFound,
                                     QStringLiteral("No velmora.yml file found in the selected directory")}));
        return;
    }
    loadConfiguration(*file, std::move(completion));
}

void VelmoraConfigManager::loadConfiguration(const QString& filePath, Completion completion) {
    // The manager may be gone when the worker finishes, so the task holds a guarded pointer and
    // touches no member; the parser is static.
    QPointer<VelmoraConfigManager> self(this);
    m_work.async([self, filePath, completion = std::move(completion)]() mutable {
        auto parsed = VelmoraConfigParser::parse(filePath);
        // The site's project path is the folder holding the file: /work/shop/velmora.yml gives
        // /work/shop.
        const QString projectPath = QFileInfo(filePath).absolutePath();
        postTo(self, [parsed = std::move(parsed), projectPath,
                      completion = std::move(completion)](VelmoraConfigManager& manager) {
            if (!parsed.ok()) {
                // Every parser error becomes ReadFailed, a missing key included.
                // MissingRequiredField is left for keys that are present with an empty string.
                completion(Outcome::failure({Kind::ReadFailed, parsed.error().message}));
                return;
            }
            completion(manager.createSite(parsed.value(), projectPath));
        });
    });
}

VelmoraConfigManager::Outcome VelmoraConfigManager::createSite(const VelmoraConfig& config,
                                                               const QString& projectPath) {
    // Runs before the environment is allocated, so a refused configuration leaves nothing to free.
    // The site list is fetched anew on each call.
    const auto valid = VelmoraConfigValidator::validate(config, m_sites.sites());
    if (!valid)
        return Outcome::failure(valid.error());
    auto* environment = new RuntimeEnvironment(QStringLiteral("Ruby ") + config.ruby, RuntimeType::Ruby,
                                               config.ruby, projectPath);
    // Installed only when the version is already in the install root; otherwise it waits for the
    // runtime installation.
    const QString root = m_settings.home().expandTilde(m_settings.velmoraInstallPath());
    // For 3.2.1 this looks for versions/ruby/3.2.1/bin/ruby under the install root.
    const bool installed = QFileInfo::exists(root + QStringLiteral("/versions/ruby/") + config.ruby +
                                             QStringLiteral("/bin/ruby"));
    environment->setInstallationStatus(installed ? InstallationStatus::Installed
                                                 : InstallationStatus::Pending);
    // The registry owns the environment from here on, whatever the result, so the failure branch
    // must not delete it.
    auto created =
        m_sites.createSite(config.name, projectPath, environment, DomainAlias(config.domain).domain);
    if (!created)
        return Outcome::failure(
            {Kind::CreateFailed, QStringLiteral("The site could not be saved: ") + created.error()});
    // Has to follow the creation, since the key needs the site's id.
    if (config.integrations)
        saveIntegrations(*config.integrations, *created.value());
    return created.value();
}

void VelmoraConfigManager::saveIntegrations(const Integrations& integrations, const ProjectSite& site) {
    // Returns without writing, so a record already stored for the site stays as it is.
    if (!integrations.hatchbox)
        return;
    // Has the same shape and key names as the integrations section in toJson.
    const QJsonObject record{{QStringLiteral("hatchbox"),
                              QJsonObject{{QStringLiteral("account_id"), integrations.hatchbox->accountId},
                                          {QStringLiteral("app_id"), integrations.hatchbox->appId}}}};
    m_defaults.set(integrationsKey(site),
                   QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

} // namespace velmora
