#pragma once

#include "deploy/DeploymentRecords.h"
#include "deploy/views/DeployScreenServices.h"
#include "deploy/views/DeploymentDetailsSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velmora::deploy::views {

class DeploymentDetailsSheet;
class DeploymentHistoryModel;

// "Deployment History": the manager's records of one repository (all of them without one), newest
// first, following the manager's history as it changes. A row opens its details sheet (click,
// Return, or the accessible action); "Open" opens the address a deployment left.
class DeploymentHistoryView : public QWidget {
    Q_OBJECT
public:
    DeploymentHistoryView(const DeployScreenServices& services, std::optional<GitRepository> repository,
                          QWidget* parent = nullptr);

    // Shows this list instead of the manager's history (the manager's changes still replace it).
    void setHistory(const QList<DeploymentRecord>& history);
    DeploymentHistoryModel& model() const { return *m_model; }
    QListView* list() const { return m_list; }
    QString countText() const;
    bool showsEmptyState() const;
    const std::optional<DeploymentRecord>& selectedDeployment() const { return m_selected; }
    DeploymentDetailsSheet* detailsSheet() const { return m_sheet; }

    void showDetails(int row);
    void openUrl(int row);

private:
    void refreshCurrentActions();

    const DeployScreenServices& m_services;
    std::optional<GitRepository> m_repository;
    std::optional<DeploymentRecord> m_selected;
    DeploymentHistoryModel* m_model;
    QLabel* m_count;
    QStackedWidget* m_pages;
    QListView* m_list;
    QPushButton* m_open;
    QPointer<DeploymentDetailsSheet> m_sheet;
    bool m_skipClick = false;
};

} // namespace velmora::deploy::views
