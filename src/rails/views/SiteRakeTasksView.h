#pragma once

#include "rails/RakeTasks.h"
#include "rails/views/RailsTabFrame.h"
#include "rails/views/TaskSheets.h"

#include <QHash>
#include <QSet>

class QComboBox;
class QTableView;

namespace velmora::ui {
class SearchBar;
}

namespace velmora::rails::views {

class ListingModel;
class TaskArgumentsPrompt;
class TaskOutputSheet;

// The Rake Tasks tab: the project's tasks with a search, a kind filter (starting at "App") and a
// namespace filter; "Run" runs the current task, "Run..." first asks for its arguments. A finished
// run, success or failure, opens its output in a sheet. Runs can be cancelled from the header; a
// run goes on when the person leaves the tab, whose screen is kept until they come back to it.
class SiteRakeTasksView : public RailsTabFrame {
    Q_OBJECT
public:
    SiteRakeTasksView(ProjectSite& site, const RailsScreenServices& services, QWidget* parent = nullptr);
    ~SiteRakeTasksView() override;

    void setSearchText(const QString& text);
    void setSelectedTaskType(TaskType type);
    void setSelectedNamespace(const QString& nameSpace);
    // The row's Run action: the prompt for a task with arguments, else the run itself.
    void requestRun(const RakeTask& task);
    // The task is copied first: a caller's may be a row of the list the run's refresh replaces.
    void runTask(RakeTask task, const QStringList& arguments);

    QStringList namespaces() const;
    QList<RakeTask> filteredTasks() const;
    const QList<RakeTask>& tasks() const { return m_tasks; }
    const QSet<QString>& runningTasks() const { return m_running; }
    const QHash<QString, QString>& taskOutput() const { return m_output; }
    QTableView* table() const { return m_table; }
    ListingModel* model() const { return m_model; }
    QComboBox* typePicker() const { return m_typePicker; }
    QComboBox* namespacePicker() const { return m_namespacePicker; }
    ui::SearchBar* searchBar() const { return m_search; }
    QPushButton* runButton() const { return m_run; }
    TaskArgumentsPrompt* argumentsPrompt() const { return m_prompt.data(); }
    TaskOutputSheet* outputSheet() const { return m_sheet.data(); }

signals:
    void taskFinished(const QString& fullName);

protected:
    void startLoad() override;
    bool hasData() const override { return !m_tasks.isEmpty(); }
    bool hasMatches() const override { return !filteredTasks().isEmpty(); }
    bool hasRuns() const override { return !m_running.isEmpty(); }
    void cancelRuns() override;
    void refreshContent() override;

private:
    QWidget* buildContent();
    void buildFilters();
    void refreshRunButton();
    void showOutput(const QString& fullName);
    const RakeTask* currentTask() const;

    QList<RakeTask> m_tasks;
    QString m_searchText;
    QString m_selectedNamespace = QStringLiteral("All Namespaces");
    TaskType m_selectedType = TaskType::App;
    QList<RakeTask> m_shown;
    QSet<QString> m_running;
    QHash<QString, std::shared_ptr<std::atomic<bool>>> m_runCancels;
    QHash<QString, QString> m_output;
    QStringList m_arguments;

    ui::SearchBar* m_search = nullptr;
    QComboBox* m_typePicker = nullptr;
    QComboBox* m_namespacePicker = nullptr;
    QTableView* m_table = nullptr;
    ListingModel* m_model = nullptr;
    QPushButton* m_run = nullptr;
    QPointer<TaskArgumentsPrompt> m_prompt;
    QPointer<TaskOutputSheet> m_sheet;
    TaskOwner m_runs{QStringLiteral("com.velmora.rails.rake.run"), TaskOwner::Kind::Concurrent};
};

} // namespace velmora::rails::views
