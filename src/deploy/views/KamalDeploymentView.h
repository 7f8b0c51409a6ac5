/*
 * Holds what the screen needs between its asynchronous steps: copies of the repository and target,
 * a reference to the shared services, the last status, the log lines and the rollback and secrets
 * flags. Callers read that state through const accessors. The signals report loaded statuses,
 * loaded logs and finished rollbacks, so an owner need not poll.
 */
#pragma once

#include "deploy/KamalIntegration.h"
#include "deploy/views/DeployScreenServices.h"
#include "deploy/views/KamalBadges.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace velmora::deploy::views {

class KamalLogsSheet;

// The screen of a Kamal target: its servers and environment, the deployment's health and services
// as the deployment manager reports them, the project's secrets file, and the actions "View Logs",
// "Rollback" (after a confirmation) and "Refresh Status". It runs no command itself.
class KamalDeploymentView : public QWidget {
    Q_OBJECT
public:
    KamalDeploymentView(const GitRepository& repository, const DeploymentTarget& target,
                        const DeployScreenServices& services, QWidget* parent = nullptr);

    const std::optional<KamalStatus>& kamalStatus() const { return m_status; }
    bool isLoadingStatus() const { return m_loadingStatus > 0; }
    bool isRollingBack() const { return m_rollingBack; }
    bool secretsFileExists() const { return m_secretsFileExists; }
    const QStringList& logs() const { return m_logs; }
    QString secretsFilePath() const;
    QStringList servers() const;
    std::optional<QString> environment() const;
    KamalLogsSheet* logsSheet() const { return m_logsSheet; }

    // The default callback is an empty std::function, and calling an empty one throws, so it must
    // be tested before use.
    void loadKamalStatus(std::function<void()> then = {});
    void checkSecretsFile();
    void viewLogs();
    void loadLogs();
    void confirmRollback();
    void performRollback();
    void openSecretsFile();
    void revealSecretsFile();

signals:
    void statusLoaded();
    void logsLoaded();
    void rollbackFinished();

private:
    QWidget* makeHeader();
    QWidget* makeSecretsCard();
    QWidget* makeActionRow();
    void refresh();
    void refreshStatusCards();
    QWidget* makeServersCard(const QStringList& servers);
    QWidget* makeServicesCard(const KamalStatus& status);
    QWidget* makeErrorCard(const QString& error);
    void setLogs(QStringList logs);

    GitRepository m_repository;
    DeploymentTarget m_target;
    // A reference, unlike the two copies above it: the services object must outlive this view.
    const DeployScreenServices& m_services;
    std::optional<KamalStatus> m_status;
    // A count instead of a flag, since isLoadingStatus() is true for any value above 0: with two
    // loads under way, one ending leaves 1 and the view still reads as loading.
    int m_loadingStatus = 0;
    QStringList m_logs;
    bool m_rollingBack = false;
    bool m_secretsFileExists = false;
    // QPointer becomes null when the sheet is destroyed, so logsSheet() then returns null instead
    // of a dangling pointer.
    QPointer<KamalLogsSheet> m_logsSheet;

    QHBoxLayout* m_indicatorSlot = nullptr;
    QProgressBar* m_spinner = nullptr;
    QVBoxLayout* m_statusCards = nullptr;
    QLabel* m_secretsSymbol = nullptr;
    QLabel* m_secretsState = nullptr;
    QPushButton* m_secretsButton = nullptr;
    QPushButton* m_revealButton = nullptr;
    QPushButton* m_rollbackButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
};

} // namespace velmora::deploy::views
