#pragma once

#include "deploy/DeploymentRecords.h"
#include "deploy/views/DeployScreenServices.h"
#include "platform/JobTracker.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {
class ProjectSite;
}

namespace velmora::ui {
class Card;
}

namespace velmora::deploy::views {

class DeploymentTargetRow;
class LiveDeploymentCard;
class LogLinesView;

// A site's Deployment tab: the project folder read as a git repository, the site's deployment
// target, the Deploy button with its confirmation sheet, and beside them the target's own screen
// (or the deployment history when the site has none). A deployment started here streams its log
// into the tab while it runs; the tab follows the manager, so a deployment of the repository that
// runs when the tab is made shows with its log so far, and it can be cancelled. The tab loads each
// time it is made.
class DeploymentView : public QWidget {
    Q_OBJECT
public:
    DeploymentView(ProjectSite& site, const DeployScreenServices& services, QWidget* parent = nullptr);

    const std::optional<GitRepository>& repository() const { return m_repository; }
    const QList<DeploymentTarget>& deploymentTargets() const { return m_targets; }
    const QList<GitCommit>& commits() const { return m_commits; }
    const std::optional<DeploymentTarget>& selectedTarget() const { return m_selectedTarget; }
    bool isLoadingRepository() const { return m_loading; }
    // The site's tokens are being read from the secure store; the targets show "Loading…".
    bool isLoadingSecrets() const { return m_loadingSecrets; }
    bool isDeploying() const { return m_deploying; }
    // The screen in the right pane (the target's screen or the history).
    QWidget* targetScreen() const { return m_targetScreen; }
    LogLinesView* liveLog() const;

    void loadRepository();
    void selectTarget(const DeploymentTarget& target);
    void deploy(const DeploymentRecord& record);
    void initializeGitRepository();
    // Opens the confirmation sheet (what the Deploy button does).
    void showDeploymentDialog();
    // Asks, then stops the running deployment (what the live card's Cancel button does).
    void cancelDeployment();
    // Whether the live card shows its log (collapsed to its title once the deployment is over).
    bool isLiveLogExpanded() const;

signals:
    void loaded();
    void deploymentFinished(bool success);

private:
    QWidget* makeNoRepositoryPage();
    QWidget* makeRepositoryPage();
    QWidget* makeLeftPane(QWidget* parent);
    QWidget* makeRightPane(QWidget* parent);
    void commitsLoaded(const JobTracker::Ticket& load, QList<GitCommit> commits);
    void refresh();
    void refreshRepositoryCard();
    void refreshTargetsCard();
    void refreshDeployButton();
    void refreshTargetScreen();
    void setLoading(bool loading);
    void loadSecrets(JobTracker::Ticket load);
    void takeTargets();
    void openSiteSettings();
    void followLog(const QUuid& id, const QStringList& lines);
    void followManager();

    QPointer<ProjectSite> m_site;
    QString m_projectPath;
    const DeployScreenServices& m_services;
    std::optional<GitRepository> m_repository;
    QList<DeploymentTarget> m_targets;
    QList<GitCommit> m_commits;
    std::optional<DeploymentTarget> m_selectedTarget;
    bool m_loading = false;
    bool m_loadingSecrets = false;
    bool m_deploying = false;
    JobTracker m_loads; // a newer load drops the repository, commits and secrets of an older one
    std::optional<QUuid> m_shownTargetId; // the target whose screen fills the right pane
    bool m_screenBuilt = false;
    QUuid m_liveDeployment;

    QLabel* m_siteName = nullptr;
    QProgressBar* m_spinner = nullptr;
    QStackedWidget* m_content = nullptr;
    QVBoxLayout* m_repositoryRows = nullptr;
    QVBoxLayout* m_targetRows = nullptr;
    QPushButton* m_deployButton = nullptr;
    QVBoxLayout* m_rightPane = nullptr;
    QWidget* m_targetScreen = nullptr;
    LiveDeploymentCard* m_liveCard = nullptr;
};

} // namespace velmora::deploy::views
