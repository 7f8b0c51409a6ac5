#pragma once

#include "deploy/DeploymentRecords.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QProgressBar;

namespace velmora::deploy::views {

// "Confirm Deployment": the target, the commit and (for a Kamal target) the Kamal settings the
// target holds, with Cancel (Escape) and Deploy (Return). Deploy hands a new pending record to the
// caller and closes the sheet; the caller starts the deployment. Window-modal, deleted on close.
class DeploymentConfirmationSheet : public QDialog {
    Q_OBJECT
public:
    using OnDeploy = std::function<void(const DeploymentRecord& record)>;

    DeploymentConfirmationSheet(const DeploymentTarget& target, const GitCommit& commit,
                                const std::optional<GitRepository>& repository, QWidget* parent = nullptr);
    void setOnDeploy(OnDeploy onDeploy) { m_onDeploy = std::move(onDeploy); }
    bool isDeploying() const { return m_deploying; }

    void confirm();

private:
    QWidget* makeTargetCard();
    QWidget* makeCommitCard();
    QWidget* makeKamalCard();

    DeploymentTarget m_target;
    GitCommit m_commit;
    std::optional<GitRepository> m_repository;
    OnDeploy m_onDeploy;
    bool m_deploying = false;
    QPushButton* m_deploy;
    QProgressBar* m_progress;
};

} // namespace velmora::deploy::views
