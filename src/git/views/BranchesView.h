#pragma once

#include "git/views/GitScreenServices.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"

#include <QPointer>
#include <QWidget>

class QListView;
class QModelIndex;
class QPushButton;

namespace velmora::git::views {

class BranchListModel;
class NewBranchSheet;

// The Branches tab: local and remote branches with Checkout (on the row, on the button below the
// list for the current row, and by Return), and "New Branch", which opens the creation sheet. The
// typed name outlives a cancelled sheet. Loads when first shown and after a checkout or creation.
class BranchesView : public QWidget {
    Q_OBJECT
public:
    BranchesView(QString repositoryPath, QString currentBranch, const GitScreenServices& services,
                 QWidget* parent = nullptr);

    void setRepository(const QString& path, const QString& currentBranch);
    void loadBranches();
    void checkout(const QModelIndex& index);
    NewBranchSheet* openNewBranchSheet();

    BranchListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    const QString& newBranchName() const { return m_newBranchName; }

signals:
    void branchesLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshRowAction();

    QString m_path;
    QString m_currentBranch;
    const GitScreenServices& m_services;
    BranchListModel* m_model;
    QListView* m_list;
    QPushButton* m_rowCheckout;
    QString m_newBranchName;
    bool m_loadedOnce = false;
    JobTracker m_loads; // a newer load drops the result of an older one
    TaskOwner m_tasks{QStringLiteral("com.velmora.git.branches"), TaskOwner::Kind::Serial, kGitWorkBound};
};

} // namespace velmora::git::views
