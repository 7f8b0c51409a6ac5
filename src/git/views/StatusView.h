#pragma once

#include "git/GitFileStatus.h"
#include "git/views/GitScreenServices.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"

#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QStackedWidget;

namespace velmora::git::views {

class FileStatusModel;

// The Status tab of a repository: staged changes, unstaged changes and untracked files, with
// Stage All, Unstage All and Refresh, and per file Diff and Stage or Unstage (on the row, and for
// the current row on the buttons below the list, which the keyboard reaches; Return stages or
// unstages the current row). Loads when shown; a newer load overtakes an older one.
class StatusView : public QWidget {
    Q_OBJECT
public:
    StatusView(QString repositoryPath, const GitScreenServices& services, QWidget* parent = nullptr);

    void setRepositoryPath(const QString& path) { m_path = path; }
    void loadStatus();
    void stageAll();
    void unstageAll();
    void stageOrUnstage(const QModelIndex& index);
    void showDiff(const QModelIndex& index);

    bool isLoading() const { return m_loading; }
    // Git's error of the last failed read or action, empty once one succeeds.
    QString errorText() const { return m_errorText; }
    FileStatusModel* model() const { return m_model; }
    QListView* list() const { return m_list; }

signals:
    void statusLoaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using GitWork = std::function<sites::GitCommandResult(const sites::GitCommandRunner&, const QString&)>;
    void runThenReload(const QStringList& arguments);
    void runThenReload(GitWork work);
    void refresh();
    void refreshRowActions();
    QWidget* buildHeader();
    QWidget* buildList();

    QString m_path;
    const GitScreenServices& m_services;
    FileStatusModel* m_model;
    QPushButton* m_unstageAll = nullptr;
    QPushButton* m_stageAll = nullptr;
    QPushButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_current = nullptr;
    QPushButton* m_rowDiff = nullptr;
    QPushButton* m_rowStage = nullptr;
    QLabel* m_error = nullptr;
    QString m_errorText;
    bool m_readFailed = false;
    bool m_loading = false;
    bool m_loadedOnce = false;
    JobTracker m_loads; // a newer load drops the result of an older one
    TaskOwner m_tasks{QStringLiteral("com.velmora.git.status"), TaskOwner::Kind::Serial, kGitWorkBound};
};

} // namespace velmora::git::views
