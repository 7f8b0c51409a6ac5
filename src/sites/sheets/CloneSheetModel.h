#pragma once

#include "models/Organization.h"
#include "models/RuntimeEnvironment.h"
#include "sites/lifecycle/GitCloneManager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {
class ModelContext;
}

namespace velmora::sites {
class SiteManager;
}

namespace velmora::sites::sheets {

// What the clone sheet works with; the application hands in its one instance of each.
struct CloneSheetServices {
    ModelContext& context;
    GitCloneManager& cloneManager;
    SiteManager& siteManager;
    QString homeFolder;                                         // the default destination lives under it
    std::function<void(const QString& folder)> openFolder = {}; // the file browser
    std::function<void()> installDefaultRuby = {};              // a Ruby for a machine that has none
};

// The state and actions of the sheet that clones a repository and makes a site of the clone.
// Before a successful clone it holds the address and destination; afterwards the site's settings.
// A clone that ends after the sheet is gone is dropped with it.
class CloneSheetModel : public QObject {
    Q_OBJECT
public:
    explicit CloneSheetModel(CloneSheetServices services, QObject* parent = nullptr);

    // A text worth putting into the address field: a known host's address, a ".git" address or
    // an owner/name shorthand. Nothing that git could read as an option.
    static bool looksLikeGitURL(const QString& text);
    // Fills the address field from the clipboard when its text looks like a repository.
    void prefill(const std::optional<QString>& clipboardText);

    const QString& repositoryURL() const { return m_repositoryURL; }
    void setRepositoryURL(const QString& url);
    const QString& customDestination() const { return m_customDestination; }
    void setCustomDestination(const QString& path);
    bool useCustomDestination() const { return m_useCustomDestination; }
    void setUseCustomDestination(bool on);
    // ~/Projects/<repository name as typed>; only shown.
    QString defaultDestination() const;

    bool isCloning() const { return m_services.cloneManager.isCloning(); }
    const std::function<void()>& installDefaultRuby() const { return m_services.installDefaultRuby; }
    QString cloneProgress() const { return m_services.cloneManager.cloneProgress(); }
    bool canStartClone() const { return !m_repositoryURL.isEmpty() && !isCloning(); }
    void startClone();
    const std::optional<CloneResult>& cloneResult() const { return m_cloneResult; }
    const QString& errorMessage() const { return m_errorMessage; }
    void openInFinder();

    // The site's settings, used once the clone succeeded.
    const QString& siteName() const { return m_siteName; }
    void setSiteName(const QString& name);
    QList<RuntimeEnvironment*> rubyRuntimes() const;
    QList<RuntimeEnvironment*> nodeRuntimes() const;
    QList<Organization*> organizations() const; // by name
    RuntimeEnvironment* selectedRubyEnvironment() const { return m_ruby; }
    void setSelectedRubyEnvironment(RuntimeEnvironment* environment);
    RuntimeEnvironment* selectedNodeEnvironment() const { return m_node; }
    void setSelectedNodeEnvironment(RuntimeEnvironment* environment);
    Organization* selectedOrganization() const { return m_organization; }
    void setSelectedOrganization(Organization* organization);
    const QString& customDomain() const { return m_customDomain; }
    void setCustomDomain(const QString& domain);
    bool useCustomDomain() const { return m_useCustomDomain; }
    void setUseCustomDomain(bool on);
    bool autoStart() const { return m_autoStart; }
    void setAutoStart(bool on);
    bool enableSSL() const { return m_enableSSL; }
    void setEnableSSL(bool on);
    QString generatedDomain() const;

    bool canCreateSite() const;
    // Stores the site and registers it; finished() follows on success. A failed save takes the
    // site out of the store again, so nothing half-made stays behind.
    void createSite();

signals:
    void changed();
    void finished(); // the sheet is done and closes

private:
    void handleCloneResult(const GitCloneManager::Outcome& outcome);
    void setErrorMessage(const QString& message);
    template <typename T> void assign(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    CloneSheetServices m_services;
    QString m_repositoryURL;
    QString m_customDestination;
    bool m_useCustomDestination = false;
    std::optional<CloneResult> m_cloneResult;
    QString m_errorMessage;
    QString m_siteName;
    QPointer<RuntimeEnvironment> m_ruby;
    QPointer<RuntimeEnvironment> m_node;
    QPointer<Organization> m_organization;
    QString m_customDomain;
    bool m_useCustomDomain = false;
    bool m_autoStart = false;
    bool m_enableSSL = false;
};

} // namespace velmora::sites::sheets
