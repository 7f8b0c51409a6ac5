#pragma once

#include "node/PackageScripts.h"
#include "node/ScriptRun.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace velmora {
class ProjectSite;
namespace ui {
class SearchBar;
}
} // namespace velmora

namespace velmora::node::views {

class ScriptListModel;
class ScriptOutputSheet;

// The Scripts tab: the project's package.json scripts, searchable, each run with the site's
// package manager (with the site's Node.js bin folder in front of PATH); when a run ends its
// output opens in a sheet. Reading and running happen off the main thread. Scripts still running
// when the tab goes away are stopped.
class SiteScriptsView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Error, NoScripts, NoMatch, List };

    SiteScriptsView(ProjectSite& site, std::function<QString()> runtimeInstallRoot, QWidget* parent = nullptr);

    void loadScripts();
    void runScript(const QString& name);
    void setSearchText(const QString& text);

    State state() const;
    PackageManager packageManager() const;
    ScriptListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    const QSet<QString>& runningScripts() const { return m_running; }
    const QHash<QString, QString>& scriptOutput() const { return m_output; }
    ScriptOutputSheet* outputSheet() const;

signals:
    void scriptsLoaded();
    void scriptFinished(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildList();
    ScriptRunRequest requestFor(const QString& name) const;
    void refresh();
    void showError();
    void showOutput(const QString& name);

    QPointer<ProjectSite> m_site;
    QString m_projectPath;
    std::function<QString()> m_installRoot;
    QList<PackageScript> m_scripts;
    std::optional<QString> m_error;
    QString m_search;
    QSet<QString> m_running;
    QHash<QString, QString> m_output;
    bool m_loading = false;
    JobTracker m_readJobs; // a newer read drops the result of an older one

    ScriptListModel* m_model;
    QPushButton* m_refresh = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_manager = nullptr;
    ui::SearchBar* m_searchBar = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_errorPage = nullptr;
    QListView* m_list = nullptr;
    QPushButton* m_rowRun = nullptr;
    QPointer<ScriptOutputSheet> m_sheet;
    // Runs (each may last as long as its child) apart from the reading of package.json.
    TaskOwner m_loads{QStringLiteral("com.velmora.node.scripts.load")};
    // A run holds no reference to the screen (copied values, a guarded result), so a closing screen
    // only tells it to stop: the group's TERM, the grace and the KILL happen on the run's worker.
    TaskOwner m_runs{QStringLiteral("com.velmora.node.scripts.run"), TaskOwner::Kind::Concurrent,
                     std::chrono::milliseconds(200)};
};

} // namespace velmora::node::views
