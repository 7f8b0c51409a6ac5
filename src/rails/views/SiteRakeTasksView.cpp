/*
 * Lists a project's rake tasks with search, type and namespace filters, runs them in the
 * background and shows their output. startLoad fills m_tasks, and refreshContent filters them into
 * m_shown, whose order is the order of the table rows. A run goes from requestRun, with a prompt
 * if the task takes arguments, to runTask, and its result is posted back to the view. m_running,
 * m_runCancels and m_output are keyed by the task's full name, so they outlive a reload of the
 * list. After a change to m_running, refresh must follow for the rows to show it.
 */
#include "rails/views/SiteRakeTasksView.h"

#include "rails/RailsListings.h"
#include "rails/views/ListingModel.h"
#include "rails/views/RailsTableSetup.h"
#include "rails/views/TaskSheets.h"
#include "ui/BusyWork.h"
#include "ui/RowButtons.h"
#include "ui/SearchBar.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora::rails::views {

namespace {

// Serves both as the picker's first entry and as the value that switches the namespace filter off,
// so the two must stay the same text.
const QString kAllNamespaces = QStringLiteral("All Namespaces");

QColor kindColor(TaskType type) {
    switch (type) {
    case TaskType::System:
        return ui::namedColor(ui::NamedColor::Blue);
    case TaskType::App:
        return ui::namedColor(ui::NamedColor::Green);
    case TaskType::All:
        break;
    }
    return ui::namedColor(ui::NamedColor::Gray);
}

// What the question at quit says of a running task.
QString runningText(const ProjectSite* site) {
    // The site can be gone while a run is still going, so a null pointer gets a general wording.
    return QStringLiteral("A rake task of %1 is running.").arg(site ? site->name() : QStringLiteral("a site"));
}

} // namespace

SiteRakeTasksView::SiteRakeTasksView(ProjectSite& site, const RailsScreenServices& services, QWidget* parent)
    : RailsTabFrame(
          site, services,
          {QStringLiteral("Rake Tasks"), QStringLiteral(" Tasks"), QStringLiteral("Loading rake tasks..."),
           QStringLiteral("Error Loading Tasks"), QStringLiteral("hammer.fill"),
           QStringLiteral("No Rake Tasks Found"), QStringLiteral("No rake tasks found in this project"),
           QStringLiteral("No Matching Tasks"), QStringLiteral("No tasks match your current filters")},
          parent) {
    // The order matters: refreshContent uses the pickers, the table and the run button, so all
    // must exist before the first refresh.
    buildFilters();
    setContent(buildContent());
    refresh();
}

SiteRakeTasksView::~SiteRakeTasksView() {
    // Asks the running tasks to stop when the view is destroyed. The flags are shared pointers, so
    // one stays valid for a job that still holds it.
    cancelRuns();
}

void SiteRakeTasksView::buildFilters() {
    m_search = new ui::SearchBar(QStringLiteral("Search tasks..."), this);
    m_search->setMaximumWidth(300);
    connect(m_search, &ui::SearchBar::textChanged, this, &SiteRakeTasksView::setSearchText);
    filterRow()->addWidget(m_search, 1);
    m_typePicker = makePicker(QStringLiteral("Task Type"), 120, this);
    for (TaskType type : allTaskTypes())
        m_typePicker->addItem(rawValue(type));
    connect(m_typePicker, &QComboBox::activated, this,
            [this](int index) { setSelectedTaskType(allTaskTypes().value(index, TaskType::All)); });
    filterRow()->addWidget(m_typePicker);
    // The namespace picker starts empty, since its entries depend on the loaded tasks;
    // refreshContent fills it.
    m_namespacePicker = makePicker(QStringLiteral("Namespace"), 180, this);
    connect(m_namespacePicker, &QComboBox::textActivated, this, &SiteRakeTasksView::setSelectedNamespace);
    filterRow()->addWidget(m_namespacePicker);
    filterRow()->addStretch();
}

QWidget* SiteRakeTasksView::buildContent() {
    auto* page = new QWidget(contentParent());
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new ListingModel({QStringLiteral("Kind"), QStringLiteral("Task"), QStringLiteral("Arguments"),
                                QStringLiteral("Description")},
                               this);
    m_table = makeListingTable(m_model, QStringLiteral("Rake tasks"), {120, 220, 140}, page);
    m_table->setItemDelegateForColumn(0, new BadgeColumnDelegate(m_table));
    layout->addWidget(m_table, 1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(12, 6, 12, 6);
    actions->addStretch();
    m_run = ui::makeButton(QStringLiteral("Run"), ui::ButtonKind::Bordered, page);
    // Return and a double-click do not go through the button, so its disabled state does not hold
    // them back. The check for a running task is therefore repeated here; the bookkeeping has room
    // for one run per full name.
    const auto runCurrent = [this] {
        if (const RakeTask* task = currentTask(); task && !m_running.contains(task->fullName))
            requestRun(*task);
    };
    connect(m_run, &QPushButton::clicked, this, runCurrent);
    ui::activateOnReturn(m_table, runCurrent);
    connect(m_table, &QTableView::doubleClicked, this, runCurrent);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SiteRakeTasksView::refreshRunButton);
    actions->addWidget(m_run);
    layout->addLayout(actions);
    return page;
}

void SiteRakeTasksView::startLoad() {
    // Only m_tasks is replaced, so a task that was running before a reload is still marked as
    // running afterwards.
    fetch(
        [](const RailsSiteValues& values, const RunLimits& limits) { return listRakeTasks(values, limits); },
        [this](QList<RakeTask> tasks) { m_tasks = std::move(tasks); });
}

QStringList SiteRakeTasksView::namespaces() const {
    QStringList names;
    for (const RakeTask& task : m_tasks)
        if (task.nameSpace)
            names.append(*task.nameSpace);
    // The entry for all namespaces is added after sorting to keep it first: tasks in db, assets
    // and db give "All Namespaces", "assets", "db". Tasks without a namespace add nothing.
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    names.prepend(kAllNamespaces);
    return names;
}

QList<RakeTask> SiteRakeTasksView::filteredTasks() const {
    QList<RakeTask> shown;
    for (const RakeTask& task : m_tasks) {
        const bool search = m_searchText.isEmpty() || task.name.contains(m_searchText, Qt::CaseInsensitive) ||
                            task.description.contains(m_searchText, Qt::CaseInsensitive);
        // An absent namespace equals no string, so a task without one shows only under "All
        // Namespaces".
        const bool nameSpace = m_selectedNamespace == kAllNamespaces || task.nameSpace == m_selectedNamespace;
        const bool kind = m_selectedType == TaskType::All || task.taskType == m_selectedType;
        if (search && nameSpace && kind)
            shown.append(task);
    }
    return shown;
}

void SiteRakeTasksView::setSearchText(const QString& text) {
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    refresh();
}

// The picker is not touched here; refreshContent sets it from m_selectedType.
void SiteRakeTasksView::setSelectedTaskType(TaskType type) {
    m_selectedType = type;
    refresh();
}

void SiteRakeTasksView::setSelectedNamespace(const QString& nameSpace) {
    m_selectedNamespace = nameSpace;
    refresh();
}

// The pointer leads into m_shown and holds only until refreshContent assigns a new list. With no
// current row the index gives -1 and the result is null.
const RakeTask* SiteRakeTasksView::currentTask() const {
    const int row = m_table->currentIndex().row();
    return row >= 0 && row < m_shown.size() ? &m_shown[row] : nullptr;
}

void SiteRakeTasksView::refreshContent() {
    const QStringList options = namespaces();
    QStringList current;
    for (int i = 0; i < m_namespacePicker->count(); ++i)
        current.append(m_namespacePicker->itemText(i));
    // The picker is refilled only when the entries differ. Neither this nor setCurrentText emits
    // textActivated, so the setter is not called from here.
    if (current != options) {
        m_namespacePicker->clear();
        m_namespacePicker->addItems(options);
    }
    // A selected namespace that no task has any more is added back, so the picker still names the
    // filter that is in force.
    if (m_namespacePicker->findText(m_selectedNamespace) < 0)
        m_namespacePicker->addItem(m_selectedNamespace);
    m_namespacePicker->setCurrentText(m_selectedNamespace);
    m_typePicker->setCurrentIndex(int(allTaskTypes().indexOf(m_selectedType)));
    // The name must be read before m_shown changes, because currentTask looks up the table's old
    // row in the old list.
    const QString selected = currentTask() ? currentTask()->fullName : QString();
    m_shown = filteredTasks();
    // The model's function keeps copies of the rows and of the running names, so a run that starts
    // or ends shows only after another refresh.
    m_model->reset(int(m_shown.size()),
                   [shown = m_shown, running = m_running](int row, int column, int role) -> QVariant {
                       const RakeTask& task = shown[row];
                       if (column == 0 && role == BadgeColumnDelegate::BadgesRole) {
                           QVariantList badges{
                               QVariant::fromValue(Badge{rawValue(task.taskType), kindColor(task.taskType)})};
                           if (task.nameSpace)
                               badges.append(QVariant::fromValue(
                                   Badge{*task.nameSpace, ui::namedColor(ui::NamedColor::Gray)}));
                           return badges;
                       }
                       if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
                           return {};
                       switch (column) {
                       case 0:
                           return rawValue(task.taskType);
                       case 1:
                           return running.contains(task.fullName)
                                      ? QString(task.name + QStringLiteral("  (Running...)"))
                                      : task.name;
                       case 2:
                           // Arguments appear in brackets, such as "[name, email]"; a task without
                           // any gets an empty cell.
                           return task.hasArguments ? QString(QLatin1Char('[') +
                                                              task.argumentNames.join(QStringLiteral(", ")) +
                                                              QLatin1Char(']'))
                                                    : QString();
                       default:
                           return task.description;
                       }
                   });
    // The reset dropped the current row, so the same task is selected again by its full name,
    // wherever it now stands. If the filters hide it, nothing is selected.
    for (int row = 0; row < m_shown.size(); ++row)
        if (m_shown[row].fullName == selected)
            m_table->setCurrentIndex(m_model->index(row, 0));
    refreshRunButton();
}

void SiteRakeTasksView::refreshRunButton() {
    const RakeTask* task = currentTask();
    const bool running = task && m_running.contains(task->fullName);
    // The dots in "Run..." tell that a prompt for arguments comes first. Without a current task
    // the text is "Run" and the button is disabled.
    m_run->setText(running ? QStringLiteral("Running...")
                           : (task && task->hasArguments ? QStringLiteral("Run...") : QStringLiteral("Run")));
    m_run->setAccessibleName(m_run->text());
    m_run->setEnabled(task && !running);
}

void SiteRakeTasksView::requestRun(const RakeTask& task) {
    if (!task.hasArguments) {
        runTask(task, {});
        return;
    }
    // One empty string per argument name, in the same order: two names give two blanks.
    m_arguments = QStringList(task.argumentNames.size(), QString());
    if (m_prompt)
        m_prompt->close();
    m_prompt = new TaskArgumentsPrompt(task, m_arguments, this);
    m_prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_prompt, &TaskArgumentsPrompt::runRequested, this, [this] {
        // The values are read before runTask, which closes the prompt as its first step.
        m_arguments = m_prompt->values();
        runTask(m_prompt->task(), m_arguments);
    });
    connect(m_prompt, &TaskArgumentsPrompt::cancelRequested, m_prompt, &QDialog::close);
    m_prompt->open();
}

// The task is taken by value on purpose: it may come from m_shown, which the refresh below
// replaces while the task is still needed to build the command.
void SiteRakeTasksView::runTask(RakeTask task, const QStringList& arguments) {
    if (m_prompt)
        m_prompt->close();
    m_running.insert(task.fullName);
    // Leaving the tab lets the task run to its end.
    ui::setBusyWork(this, true, runningText(site()));
    // The flag is shared between m_runCancels, where cancelRuns sets it, and the job, which passes
    // it on in its limits.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    m_runCancels.insert(task.fullName, flag);
    refresh();
    QPointer<SiteRakeTasksView> guard(this);
    // The site's values and the command are worked out here, before the job starts, so the job
    // itself does not read the view.
    m_runs.async([guard, flag, site = siteValues(), fullName = task.fullName,
                  argument = buildRakeTaskCommand(task, arguments)] {
        const auto ran = runRakeTask(site, argument, RunLimits{std::nullopt, flag});
        // A failed run yields text as well, so it is shown in the same sheet as the output of a
        // successful one.
        const QString text = ran ? ran.value() : QStringLiteral("Error: ") + ran.error().message;
        postTo(guard, [fullName, text](SiteRakeTasksView& view) {
            // The name is removed first, so the busy state and the refreshed row no longer count
            // this run. If another task is still running, m_running is not empty and the view
            // stays busy. The output is stored before showOutput looks it up.
            view.m_running.remove(fullName);
            view.m_runCancels.remove(fullName);
            ui::setBusyWork(&view, !view.m_running.isEmpty(),
                            runningText(view.site()));
            view.m_output.insert(fullName, text);
            view.refresh();
            view.showOutput(fullName);
            emit view.taskFinished(fullName);
        });
    });
}

// Only sets the flags; the entries are removed when each run reports back.
void SiteRakeTasksView::cancelRuns() {
    for (const auto& flag : std::as_const(m_runCancels))
        *flag = true;
}

void SiteRakeTasksView::showOutput(const QString& fullName) {
    // A sheet that is still there is used again, so a second finished run replaces the text of the
    // first.
    if (!m_sheet) {
        m_sheet = new TaskOutputSheet(this);
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_sheet->setOutput(fullName, m_output.value(fullName));
    ui::openWhenShown(m_sheet, this); // a run that ended while the tab was away shows on return
}

} // namespace velmora::rails::views
