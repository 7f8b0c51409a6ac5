#pragma once

#include "deploy/HatchboxDeploymentIntegration.h"
#include "deploy/views/DeployScreenServices.h"
#include "deploy/views/HatchboxRows.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace velmora::deploy::views {

class HatchboxAddDomainSheet;

// The screen of a Hatchbox target: the app's information, its domains (add through a sheet,
// remove per row), the repository's recent commits each with a Deploy action that calls the
// deploy webhook, and the deployments the manager made for this target. One error line shows the
// last failure. It loads when made and on "Refresh"; it never polls.
class HatchboxDeploymentView : public QWidget {
    Q_OBJECT
public:
    HatchboxDeploymentView(const GitRepository& repository, const DeploymentTarget& target,
                           const DeployScreenServices& services, QWidget* parent = nullptr);

    const std::optional<HatchboxAppInfo>& appInfo() const { return m_appInfo; }
    const QList<HatchboxDomain>& domains() const { return m_domains; }
    const QList<GitCommit>& commits() const { return m_commits; }
    bool isLoadingAppInfo() const { return m_loadingAppInfo; }
    bool isLoadingDomains() const { return m_loadingDomains; }
    bool isLoadingCommits() const { return m_loadingCommits; }
    const QString& newDomainName() const { return m_newDomainName; }
    bool isShowingAddDomain() const { return m_addSheet != nullptr; }
    HatchboxAddDomainSheet* addDomainSheet() const { return m_addSheet; }
    const QString& errorMessage() const { return m_errorMessage; }
    const QSet<QString>& deployingCommits() const { return m_deployingCommits; }

    void refreshAll();
    void loadAppInfo();
    void loadDomains();
    void loadCommits();
    void showAddDomain();
    void addDomain(const QString& name);
    void removeDomain(const HatchboxDomain& domain);
    void deployCommit(const GitCommit& commit);

signals:
    // After any request of the screen has come back and been applied.
    void changed();

private:
    struct Credentials {
        QString appId;
        QString accountId;
        QString token;
    };
    std::optional<Credentials> credentials(const QString& tokenKey) const;
    QWidget* makeHeader();
    QVBoxLayout* makeSection(const QString& title, QProgressBar** spinner, QPushButton* action);
    // The failure shows at the top of the card whose action or load failed (`section`'s card).
    void setError(const QString& message, QVBoxLayout* section = nullptr);
    void closeAddDomain();
    void redraw();
    void redrawAppInfo();
    void redrawDomains();
    void redrawCommits();
    void redrawDeployments();

    GitRepository m_repository;
    DeploymentTarget m_target;
    const DeployScreenServices& m_services;
    std::optional<HatchboxAppInfo> m_appInfo;
    QList<HatchboxDomain> m_domains;
    QList<GitCommit> m_commits;
    bool m_loadingAppInfo = false;
    bool m_loadingDomains = false;
    bool m_loadingCommits = false;
    QString m_newDomainName;
    QString m_errorMessage;
    QSet<QString> m_deployingCommits;
    QPointer<HatchboxAddDomainSheet> m_addSheet;

    QPushButton* m_refresh = nullptr;
    QProgressBar* m_appSpinner = nullptr;
    QProgressBar* m_domainSpinner = nullptr;
    QProgressBar* m_commitSpinner = nullptr;
    QVBoxLayout* m_appRows = nullptr;
    QVBoxLayout* m_domainRows = nullptr;
    QVBoxLayout* m_commitRows = nullptr;
    QVBoxLayout* m_deploymentRows = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
};

} // namespace velmora::deploy::views
