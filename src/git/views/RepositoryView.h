#pragma once

#include "git/views/GitScreenServices.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"
#include "sites/git/GitRecords.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace velmora::ui {
class EmptyState;
class StatusDot;
} // namespace velmora::ui

namespace velmora::git::views {

// The Repository tab of a site: a header with the branch, the clean or modified state and
// whether a remote is set, Fetch, Pull and Refresh; below it loading, an error, "No Git
// Repository" with "Initialize Git Repository", or the repository with its Commits, Branches and
// Status tabs. Fetch and pull never wait for a password; when they fail, git's message shows
// under the header.
class RepositoryView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { Commits, Branches, Status };
    enum class State { Loading, Error, NoRepository, Repository };

    RepositoryView(QString siteName, QString projectPath, const GitScreenServices& services,
                   QWidget* parent = nullptr);

    void loadRepository();
    void fetchRepository();
    void pullRepository();
    void initializeRepository();
    void selectTab(Tab tab);

    State state() const;
    Tab selectedTab() const { return m_tab; }
    const std::optional<sites::GitRepository>& repository() const { return m_repository; }
    QWidget* tabView() const { return m_tabView; }
    QString message() const;
    QString errorMessage() const { return m_error.value_or(QString()); }

signals:
    void repositoryLoaded();
    void remoteCommandFinished(bool success);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildInfoRow(QWidget* header);
    QWidget* buildRepositoryPage();
    void runRemote(const QString& what, bool pull);
    void refresh();
    void showError();
    void showTabView();

    QString m_name;
    QString m_projectPath;
    const GitScreenServices& m_services;
    std::optional<sites::GitRepository> m_repository;
    std::optional<QString> m_error;
    Tab m_tab = Tab::Commits;
    bool m_loading = false;
    bool m_loadedOnce = false;
    JobTracker m_loads; // a newer load drops the result of an older one

    QPushButton* m_fetch = nullptr;
    QPushButton* m_pull = nullptr;
    QPushButton* m_refresh = nullptr;
    QWidget* m_info = nullptr;
    QLabel* m_branch = nullptr;
    ui::StatusDot* m_cleanDot = nullptr;
    QLabel* m_clean = nullptr;
    QWidget* m_remote = nullptr;
    QLabel* m_message = nullptr;
    QStackedWidget* m_main = nullptr;
    ui::EmptyState* m_errorState = nullptr;
    QButtonGroup* m_tabs = nullptr;
    QWidget* m_tabHost = nullptr;
    QWidget* m_tabView = nullptr;
    TaskOwner m_tasks{QStringLiteral("com.velmora.git.repository"), TaskOwner::Kind::Concurrent, kGitWorkBound};
};

QString title(RepositoryView::Tab tab);

} // namespace velmora::git::views
