#pragma once

#include "platform/Result.h"
#include "platform/TaskOwner.h"
#include "settings/VelmoraConfig.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class ProjectSite;
class SimplifiedAppSettings;
class SiteRegistry;
class UserDefaults;

struct ConfigImportError {
    enum class Kind {
        ConfigFileNotFound,
        ReadFailed, // the file could not be read or decoded
        MissingRequiredField,
        InvalidRubyVersion,
        InvalidDomain,
        DomainConflict,
        CreateFailed, // the store refused the new site
    };
    Kind kind = Kind::ReadFailed;
    QString message;
};

// The checks of an imported configuration against the sites already known.
class VelmoraConfigValidator {
public:
    // The first failing rule decides: empty name, domain, ruby; a domain that is not a valid site
    // domain; a domain already used by a site as its domain or alias (in any letter case); a Ruby
    // version that is not three dot-separated numbers.
    static Result<void, ConfigImportError> validate(const VelmoraConfig& config,
                                                    const QList<ProjectSite*>& sites);
};

// Creates sites from a project's velmora.yml: reads it off the main thread, validates it, creates
// the Ruby environment record and the site, and keeps the Hatchbox ids in the user defaults.
class VelmoraConfigManager : public QObject {
    Q_OBJECT
public:
    using Outcome = Result<ProjectSite*, ConfigImportError>;
    using Completion = std::function<void(const Outcome&)>;

    VelmoraConfigManager(SiteRegistry& sites, SimplifiedAppSettings& settings, UserDefaults& defaults,
                         QObject* parent = nullptr);

    // velmora.yml directly in the folder, or nothing.
    static std::optional<QString> findConfigFile(const QString& folder);
    // The key of the integrations record of a site.
    static QString integrationsKey(const ProjectSite& site);

    // The project folder: reports ConfigFileNotFound when it holds no velmora.yml.
    void importProject(const QString& folder, Completion completion);
    // Reads the file on a worker thread; validation, creation and the completion run on the main
    // thread, bound to this object (dropped when it is gone).
    void loadConfiguration(const QString& filePath, Completion completion);
    Outcome createSite(const VelmoraConfig& config, const QString& projectPath);
    void saveIntegrations(const Integrations& integrations, const ProjectSite& site);

private:
    SiteRegistry& m_sites;
    SimplifiedAppSettings& m_settings;
    UserDefaults& m_defaults;
    TaskOwner m_work{QStringLiteral("velmora-config")}; // last: the file reading is waited for first
};

} // namespace velmora
