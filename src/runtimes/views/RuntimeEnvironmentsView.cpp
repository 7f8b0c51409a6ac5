/*
 * Shows the stored runtime environments as a filtered list of cards beside a detail pane and
 * carries out the actions of a card's context menu. Changes in the store and in the list model are
 * gathered into one refresh on the next turn of the event loop, while a change of the filters
 * refreshes at once. A refresh fetches the environments, filters them through the view model,
 * feeds the list model and then lets the view model keep, drop or choose the selection. The view
 * model owns that selection: a click in the list goes to it, and its signal updates the detail
 * pane and the list. The menu actions that edit records change the store and save, and leave the
 * list to the refresh.
 */
#include "runtimes/views/RuntimeEnvironmentsView.h"

#include "ui/AccessibleRole.h"
#include "ui/AccessibleRows.h"
#include "ui/Dialogs.h"
#include "ui/SearchBar.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/PlatformWords.h"
#include "platform/views/SymbolIcons.h"
#include "runtimes/views/EmptyEnvironmentsView.h"
#include "runtimes/views/EnvironmentCardDelegate.h"
#include "runtimes/views/EnvironmentDetailPane.h"
#include "runtimes/views/EnvironmentDialogs.h"
#include "runtimes/views/EnvironmentListModel.h"
#include "runtimes/views/EnvironmentPresentation.h"
#include "runtimes/views/EnvironmentRemoval.h"
#include "runtimes/views/RuntimeEnvironmentsViewModel.h"

#include <QAccessibleActionInterface>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

namespace velmora::runtimes::views {

namespace {
// The filters' background: the look's control background at half strength, drawn with the look in
// force at each paint, so it follows a change of the look.
class FiltersBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The painter is a temporary that ends with the statement, so painting is finished before the
    // event handler returns.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), ui::withOpacity(ui::currentColors().controlBackground, 0.5));
    }
};

// An environment card to assistive technology: named by the environment, described by its summary
// (and whether it is the active one); "Press" selects it as a click does and "Show Menu" opens its
// context menu.
class EnvironmentRows : public ui::AccessibleRows {
public:
    EnvironmentRows(QListView* list, std::function<void(const QModelIndex&)> showMenu)
        : AccessibleRows(list)
        , m_showMenu(std::move(showMenu)) {}

    // Only the description is made here; the name and the other kinds of text come from the base
    // class. For an active environment a summary "X" is read as "Active, X".
    QString text(const QModelIndex& index, QAccessible::Text kind) const override {
        if (kind != QAccessible::Description)
            return AccessibleRows::text(index, kind);
        const QString summary = index.data(EnvironmentListModel::SummaryRole).toString();
        return index.data(EnvironmentListModel::ActiveRole).toBool() ? QStringLiteral("Active, ") + summary : summary;
    }
    QStringList actionNames(const QModelIndex&) const override {
        return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()};
    }
    // Pressing only moves the current index. The handler that ensureList() connects to the
    // selection model passes it on to the view model, so the action takes the same path as a
    // click. Other action names do nothing.
    void doAction(const QModelIndex& index, const QString& name) override {
        if (name == QAccessibleActionInterface::pressAction())
            view()->setCurrentIndex(index);
        else if (name == QAccessibleActionInterface::showMenuAction())
            m_showMenu(index);
    }

private:
    std::function<void(const QModelIndex&)> m_showMenu;
};

} // namespace


// The model's initializer reads m_services.activeTask, so m_services has to stay declared before
// m_model in the class: members are initialized in the order of their declaration, not of this
// list.
RuntimeEnvironmentsView::RuntimeEnvironmentsView(EnvironmentScreenServices services,
                                                 std::function<void(QWidget*)> presentAddEnvironment, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_presentAdd(std::move(presentAddEnvironment)),
      m_viewModel(new RuntimeEnvironmentsViewModel(this)),
      m_model(new EnvironmentListModel(m_services.activeTask, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    // The splitter measures every pane each time one is added: the sidebar is filled afterwards, so
    // its text is laid out once, when the screen is shown.
    auto* sidebar = new QWidget(split);
    split->addWidget(sidebar);
    m_detail = new EnvironmentDetailPane(m_services.installRoot, split);
    m_detail->setInstallActions({m_services.activeTask, m_services.retryInstallation, m_services.cancelInstallation});
    split->addWidget(m_detail);
    buildSidebar(sidebar);
    // Only the detail pane gets a stretch factor, so it takes the extra width when the window
    // grows.
    split->setStretchFactor(1, 1);
    layout->addWidget(split);

    // Both signals go through the queue. This also keeps a dataChanged raised while refresh() is
    // feeding the model from entering refresh() a second time.
    connect(&m_services.context, &ModelContext::objectsChanged, this, &RuntimeEnvironmentsView::scheduleRefresh);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &RuntimeEnvironmentsView::scheduleRefresh);
    connect(m_viewModel, &RuntimeEnvironmentsViewModel::filtersChanged, this, &RuntimeEnvironmentsView::refresh);
    // The list may itself be the source of this change. Setting its index again cannot loop,
    // because the view model ignores an environment that is already selected.
    connect(m_viewModel, &RuntimeEnvironmentsViewModel::selectionChanged, this, [this](RuntimeEnvironment* e) {
        m_detail->setEnvironment(e);
        syncListSelection();
    });
    // Needs the sidebar and the detail pane to exist, since it fills both. It also makes the first
    // selection, so the connections above have to be in place.
    refresh();
    // After the first refresh: the splitter measures its panes here, and they keep those sizes
    // until the screen is shown.
    split->setSizes({340, 560});
}

RuntimeEnvironmentsView::~RuntimeEnvironmentsView() = default;

void RuntimeEnvironmentsView::buildSidebar(QWidget* sidebar) {
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 12, 16, 8);
    titleRow->addWidget(ui::makeLabel(QStringLiteral("Runtime Environments"), ui::TextStyle::Title3, sidebar));
    titleRow->addStretch();
    auto* add = ui::makeButton(QStringLiteral("Add Environment"), ui::ButtonKind::Prominent, sidebar);
    titleRow->addWidget(add);
    column->addLayout(titleRow);
    // The filters are created as a child of the screen; adding them to this layout makes them a
    // child of the sidebar.
    column->addWidget(buildFilters());
    column->addWidget(ui::makeDivider(sidebar));

    // The stack starts with the empty state alone, which is therefore its current page;
    // ensureList() adds the list when it is needed.
    m_sidebarStack = new QStackedWidget(sidebar);
    m_empty = new EmptyEnvironmentsView(m_sidebarStack);
    m_sidebarStack->addWidget(m_empty);
    column->addWidget(m_sidebarStack, 1);

    // Shared by the header's button and the empty state's invitation. The callback may be unset,
    // and then both do nothing.
    auto present = [this] {
        if (m_presentAdd)
            m_presentAdd(this);
    };
    connect(add, &QPushButton::clicked, this, present);
    connect(m_empty, &EmptyEnvironmentsView::createRequested, this, present);
}

// Asking for the list can create it, which is why a const getter has to cast its constness away.
QListView* RuntimeEnvironmentsView::listView() const {
    return const_cast<RuntimeEnvironmentsView*>(this)->ensureList();
}

// Creates the list on the first call and returns the same one afterwards. It needs the sidebar's
// stack, so it must not run before buildSidebar() has made it.
QListView* RuntimeEnvironmentsView::ensureList() {
    if (m_list)
        return m_list;
    m_list = new QListView(m_sidebarStack);
    m_list->setAccessibleName(QStringLiteral("Environments"));
    // An accessible action has no pointer position, so the menu opens at the middle of the card.
    new EnvironmentRows(m_list, [this](const QModelIndex& index) {
        popUpMenuAt(index, m_list->viewport()->mapToGlobal(m_list->visualRect(index).center()));
    });
    m_list->setModel(m_model);
    m_list->setItemDelegate(new EnvironmentCardDelegate(m_services.activeTask, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; } QListView::item { border: none; }"));
    // Inserting before the current page keeps that page current: the empty state moves from index
    // 0 to 1 and stays visible until refresh() switches.
    m_sidebarStack->insertWidget(0, m_list);
    // setModel() gives the list a new selection model, so this connection must come after it. A
    // row without an environment leaves the view model's selection alone; dropping a selection is
    // the work of handleEnvironmentsChange().
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (RuntimeEnvironment* e = m_model->environmentAt(current.row()))
                    m_viewModel->setSelectedEnvironment(e);
            });
    connect(m_list, &QListView::customContextMenuRequested, this, &RuntimeEnvironmentsView::showContextMenu);
    // The view model may have had a selection before the list existed, so the new list takes it
    // over here.
    syncListSelection();
    return m_list;
}

// Builds the runtime segments and the search field. Neither filters by itself: both hand their
// value to the view model, whose filtersChanged signal runs refresh().
QWidget* RuntimeEnvironmentsView::buildFilters() {
    auto* box = new FiltersBox(this);
    box->setObjectName(QStringLiteral("filters"));
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_runtimeFilter = new QButtonGroup(box);
    auto addSegment = [&](const QString& text, const QString& symbol, int id, int color) {
        // One filter of several, filled with the accent when chosen; its accessible action filters
        // as a click does.
        auto* button = new ui::RoleToolButton(QAccessible::RadioButton, box);
        button->setText(text);
        button->setAccessibleName(text);
        button->setCheckable(true);
        button->setProperty("segment", true);
        button->setToolButtonStyle(symbol.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
        // The color counts only together with a symbol, so the 0 passed for "All Runtimes" is
        // never turned into a color.
        if (!symbol.isEmpty())
            button->setIcon(SymbolIcons::icon(symbol, ui::namedColor(static_cast<ui::NamedColor>(color))));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_runtimeFilter->addButton(button, id);
        segments->addWidget(button);
    };
    addSegment(QStringLiteral("All Runtimes"), QString(), 0, 0);
    // Id 0 is taken by "All Runtimes", so a runtime's id is its enum value plus one. A type with
    // the value 0 gets id 1, and the click handler below subtracts one to get back to 0. Both
    // places have to change together.
    for (RuntimeType type : {RuntimeType::Ruby, RuntimeType::NodeJs}) {
        const Presentation p = runtimePresentation(type);
        addSegment(p.text, p.symbol, int(type) + 1, p.color);
    }
    // Matches the view model's initial state of no runtime filter. Checking a button in code does
    // not emit idClicked, so this causes no filter change. The group is exclusive by default, so
    // choosing another segment unchecks this one.
    m_runtimeFilter->button(0)->setChecked(true);
    connect(m_runtimeFilter, &QButtonGroup::idClicked, this, [this](int id) {
        m_viewModel->setSelectedRuntimeType(id == 0 ? std::nullopt : std::optional(static_cast<RuntimeType>(id - 1)));
    });
    auto* runtimeLabel = ui::makeLabel(QStringLiteral("Runtime"), ui::TextStyle::Caption, box, true);
    column->addWidget(runtimeLabel);
    column->addLayout(segments);
    m_search = new ui::SearchBar(QStringLiteral("Search environments..."), box);
    m_search->field()->setAccessibleName(QStringLiteral("Search environments"));
    connect(m_search, &ui::SearchBar::textChanged, m_viewModel, &RuntimeEnvironmentsViewModel::setSearchText);
    column->addWidget(m_search);
    return box;
}

// Compares the widget rather than its index, because the index of the empty state changes once the
// list is inserted before it.
bool RuntimeEnvironmentsView::showsEmptyState() const {
    return m_sidebarStack->currentWidget() == m_empty;
}

// Folds a burst of changes into one refresh: if three records change in one turn, the first call
// queues the timer and the other two return early. With the view as the timer's context, the
// refresh is dropped if the view is destroyed first.
void RuntimeEnvironmentsView::scheduleRefresh() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change that arrives during it queues another one
        // instead of being lost.
        m_refreshQueued = false;
        refresh();
    });
}

// The order matters: the list model gets its rows before the selection is settled, because
// syncListSelection() looks up the selected environment's row in it.
void RuntimeEnvironmentsView::refresh() {
    const QList<RuntimeEnvironment*> all = m_services.context.fetch<RuntimeEnvironment>();
    const QList<RuntimeEnvironment*> shown = m_viewModel->filteredEnvironments(all);
    m_model->setEnvironments(shown);
    // The empty state serves two cases. With five environments stored and none matching the
    // filters, it is shown but told that environments exist; with none stored it is told so.
    m_empty->setHasEnvironments(!all.isEmpty());
    // The list is asked for only when there is something to show, so an empty screen does not
    // create it.
    m_sidebarStack->setCurrentWidget(shown.isEmpty() ? static_cast<QWidget*>(m_empty) : ensureList());
    // The first refresh runs in the constructor, where there is no earlier selection to drop.
    // Later ones also have to check whether the selected environment is still shown.
    if (!m_shown) {
        m_shown = true;
        m_viewModel->selectFirstEnvironmentIfNeeded(shown);
    } else {
        m_viewModel->handleEnvironmentsChange(shown);
    }
    // The selection signal fires only when another environment is selected. The pane is handed the
    // environment here as well, since its data may have changed while the selection stayed the
    // same.
    m_detail->setEnvironment(m_viewModel->selectedEnvironment());
    syncListSelection();
}

// Brings the list in line with the view model, never the other way round. A negative row means
// that the selected environment is not among the rows, or that nothing is selected.
void RuntimeEnvironmentsView::syncListSelection() {
    if (!m_list)
        return; // made later, with the selection of that moment
    const int row = m_model->rowOf(m_viewModel->selectedEnvironment());
    const QModelIndex index = m_model->index(row, 0);
    // Setting the index calls back into the view model through currentChanged, which ends there
    // because the environment is already the selected one.
    if (row >= 0 && m_list->currentIndex() != index)
        m_list->setCurrentIndex(index);
    else if (row < 0)
        m_list->clearSelection();
}

// The position is in the viewport's coordinates, as both indexAt() and the mapping to the screen
// expect. Below the last card the index is invalid.
void RuntimeEnvironmentsView::showContextMenu(const QPoint& at) {
    popUpMenuAt(m_list->indexAt(at), m_list->viewport()->mapToGlobal(at));
}

void RuntimeEnvironmentsView::popUpMenuAt(const QModelIndex& index, const QPoint& globalPosition) {
    if (RuntimeEnvironment* environment = m_model->environmentAt(index.row()))
        ui::popUpRowMenu(m_list, index, contextMenuFor(*environment), globalPosition);
}

// Which actions appear, and whether they are enabled, is decided once from the environment's state
// when the menu is built. The record can vanish while the menu is open, so the actions hold a
// guarded pointer and check it again when triggered.
QMenu* RuntimeEnvironmentsView::contextMenuFor(RuntimeEnvironment& environment) {
    auto* menu = new QMenu(this);
    menu->setAccessibleName(QStringLiteral("Environment actions"));
    QPointer<RuntimeEnvironment> target(&environment);
    // For actions that are methods of this screen; it returns the action so that the caller can
    // adjust it.
    auto act = [this, menu, target](const QString& text, void (RuntimeEnvironmentsView::*slot)(RuntimeEnvironment&)) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, [this, target, slot] {
            if (target && !target->isDeleted())
                (this->*slot)(*target);
        });
        return action;
    };
    // For actions carried out by a service function. The function is copied into the handler, and
    // an unset one makes the action do nothing.
    auto call = [this, menu, target](const QString& text, const std::function<void(RuntimeEnvironment&)>& work) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, [target, work] {
            if (target && !target->isDeleted() && work)
                work(*target);
        });
        return action;
    };
    act(QStringLiteral("Rename"), &RuntimeEnvironmentsView::rename);
    menu->addSeparator();
    act(QStringLiteral("Activate"), &RuntimeEnvironmentsView::activate)
        ->setEnabled(!environment.isActive() && environment.isInstalled());
    act(QStringLiteral("Duplicate"), &RuntimeEnvironmentsView::duplicate);
    if (environment.installationStatus() == InstallationStatus::Failed)
        call(QStringLiteral("Retry Installation"), m_services.retryInstallation);
    // The stored status does not tell whether an installation is at work, so the running task is
    // asked for. A pending environment without a task offers "Install"; one with a task offers
    // "Cancel Installation" instead.
    const bool running = m_services.activeTask && m_services.activeTask(environment.id());
    if (environment.installationStatus() == InstallationStatus::Pending && !running)
        call(QStringLiteral("Install"), m_services.retryInstallation); // e.g. left waiting by an import
    if (running)
        call(QStringLiteral("Cancel Installation"), m_services.cancelInstallation);
    if (const auto path = environment.projectPath()) {
        menu->addSeparator();
        // The path is copied into the handlers, so these two actions work without the record.
        const QString folder = *path;
        QAction* reveal = menu->addAction(words::revealInFileManager(QStringLiteral("Show in Finder")));
        connect(reveal, &QAction::triggered, this, [this, folder] {
            if (m_services.showInFileBrowser)
                m_services.showInFileBrowser(folder);
        });
        connect(menu->addAction(QStringLiteral("Open in Terminal")), &QAction::triggered, this, [this, folder] {
            if (m_services.openTerminal)
                m_services.openTerminal(folder);
        });
    }
    menu->addSeparator();
    act(QStringLiteral("Remove"), &RuntimeEnvironmentsView::confirmRemoval)->setProperty("destructive", true);
    return menu;
}

// A failure goes to the log only, with the prefix naming the action that was being saved; callers
// get no result.
void RuntimeEnvironmentsView::save(const QString& failurePrefix) {
    auto saved = m_services.context.save();
    if (!saved && m_services.log)
        m_services.log(failurePrefix + saved.error().message);
}

// The service does the work, and only an error comes back here, to be shown in a message box.
void RuntimeEnvironmentsView::activate(RuntimeEnvironment& environment) {
    if (!m_services.activate)
        return;
    m_services.activate(environment, this, [this](const QString& error) {
        ui::MessageBox::warn(this, QStringLiteral("Activate Environment"), error);
    });
}

void RuntimeEnvironmentsView::rename(RuntimeEnvironment& environment) {
    auto* dialog = new RenameEnvironmentDialog(environment.name(), this);
    QPointer<RuntimeEnvironment> target(&environment);
    // open() returns at once and the name arrives later, by which time the record may have been
    // removed; the rename is then dropped.
    connect(dialog, &RenameEnvironmentDialog::renameRequested, this, [this, target](const QString& name) {
        if (!target || target->isDeleted())
            return;
        target->setName(name);
        target->setUpdatedAt(QDateTime::currentDateTimeUtc());
        save(QStringLiteral("Failed to rename environment: "));
    });
    dialog->open();
}

// The copy gets the source's runtime, version, project path and configuration under a new name:
// "Web" becomes "Web Copy". The installation status is not handed over.
void RuntimeEnvironmentsView::duplicate(RuntimeEnvironment& source) {
    auto* copy = new RuntimeEnvironment(source.name() + QStringLiteral(" Copy"), source.runtimeType(), source.version(),
                                        source.projectPath());
    copy->setConfiguration(source.configuration());
    m_services.context.insert(copy);
    save(QStringLiteral("Failed to duplicate environment: "));
}

// Asks before anything is removed and leaves the choice to the dialog: the record alone, or the
// record with its installation. The label for the second is passed only for an installed
// environment, otherwise an empty string. The sites are fetched because the message is made from
// them too.
void RuntimeEnvironmentsView::confirmRemoval(RuntimeEnvironment& environment) {
    const QString message = removalMessage(environment, m_services.context.fetch<ProjectSite>());
    auto* dialog = new RemoveEnvironmentDialog(
        message, environment.isInstalled() ? removeWithInstallationLabel(environment) : QString(), this);
    QPointer<RuntimeEnvironment> target(&environment);
    connect(dialog, &RemoveEnvironmentDialog::removeRecordRequested, this, [this, target] {
        if (target && !target->isDeleted())
            removeRecord(*target);
    });
    connect(dialog, &RemoveEnvironmentDialog::removeWithInstallationRequested, this, [this, target] {
        if (target && !target->isDeleted())
            removeWithInstallation(*target);
    });
    dialog->open();
}

// Touches only the store; files on disk are left to removeWithInstallation().
void RuntimeEnvironmentsView::removeRecord(RuntimeEnvironment& environment) {
    m_services.context.remove(&environment);
    save(QStringLiteral("Failed to remove environment: "));
}

// The folder check comes first: a refused removal keeps the record too and says why.
void RuntimeEnvironmentsView::removeWithInstallation(RuntimeEnvironment& environment) {
    const QString root = m_services.installRoot ? m_services.installRoot() : QString();
    auto isRunning = [this](const QUuid& id) { return m_services.activeTask && m_services.activeTask(id); };
    // The result is either the folder to delete or the reason for refusing. The check needs the
    // record and the store as they are now, so it cannot move behind removeRecord().
    auto folder = checkFolderRemoval(m_services.context, environment, root, isRunning);
    if (!folder) {
        ui::MessageBox::warn(this, QStringLiteral("Remove Environment"), folder.error().message);
        return;
    }
    // Copied before the record is removed, because the log line is written later and the
    // environment must not be used after that.
    const QString runtime = runtimePresentation(environment.runtimeType()).text;
    const QString version = environment.version();
    removeRecord(environment);
    // A large version folder takes a while to delete; the log line is written on the main thread even
    // when the screen has gone meanwhile.
    auto log = m_services.log;
    // Runs on a pool thread, so it captures values only: neither the screen nor the record may be
    // touched from there.
    QThreadPool::globalInstance()->start([log, path = folder.value(), runtime, version] {
        const auto removed = removeVersionFolder(path);
        // The application object as the target queues the call to the main thread, and it outlives
        // the screen.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [log, removed, path, runtime, version] {
            if (!log)
                return;
            // There are three outcomes: an error is logged, true is logged as a removal, and false
            // writes nothing.
            if (!removed)
                log(QStringLiteral("Failed to remove ") + runtime + QStringLiteral(" installation: ") +
                    removed.error().message);
            else if (removed.value())
                log(QStringLiteral("Removed ") + runtime + QLatin1Char(' ') + version +
                    QStringLiteral(" installation from ") + path);
        });
    });
}

} // namespace velmora::runtimes::views
