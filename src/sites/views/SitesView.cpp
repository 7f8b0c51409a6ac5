/*
 * Builds the site list screen and carries out what the user does on it. Row buttons, menu items,
 * the Return key and Stop All meet in trigger(), which either calls an injected service or passes
 * start, stop and restart on to run(). The model decides which rows exist and calls back through
 * sitesChanged, and refresh() then switches the stack between the list and a freshly built empty
 * page. Pending requests are held in m_busy by site id; the row delegate reads them when it
 * paints, so changing an entry must be followed by a viewport update.
 */
#include "sites/views/SitesView.h"

#include "ui/AccessibleRows.h"
#include "ui/Widgets.h"
#include "models/AppState.h"
#include "models/ProjectSite.h"
#include "models/SiteRunner.h"
#include "platform/MainThread.h"
#include "sites/views/SiteActions.h"
#include "sites/views/SiteDetailPage.h"
#include "sites/views/SiteListModel.h"
#include "sites/views/SiteListView.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::sites::views {

namespace {

struct EmptyText {
    QString title;
    QString message;
};

// The text depends on the filter alone. All leaves the switch and shares the final return with any
// value that has no case of its own.
EmptyText emptyText(SiteTab tab) {
    switch (tab) {
    case SiteTab::Running:
        return {QStringLiteral("No Running Sites"),
                QStringLiteral("No sites are currently running. Start a site to see it here.")};
    case SiteTab::Stopped:
        return {QStringLiteral("No Stopped Sites"),
                QStringLiteral("All sites are currently running. Stop a site to see it here.")};
    case SiteTab::All:
        break;
    }
    return {QStringLiteral("No Project Sites"),
            QStringLiteral("Create your first project site to get started with local development.")};
}

// The sheet a toolbar or empty-state button opens; an unset one leaves the button disabled.
std::function<void(QWidget*)> sheetFor(const SiteSheets& sheets, const QString& label) {
    // Buttons are matched by their visible text, so renaming one where it is built needs the same
    // change here. A label without a match gives an empty function, which connectSheet turns into
    // a disabled button.
    if (label == QStringLiteral("Add Site"))
        return sheets.addSite;
    if (label == QStringLiteral("Clone Repository"))
        return sheets.cloneRepository;
    if (label == QStringLiteral("Import Config"))
        return sheets.importConfiguration;
    return {};
}

// The sheet function is copied into the click handler, so assigning a different one to sheets
// later does not reach buttons already connected. The widget passed as over is both the parent
// given to the sheet and the context of the connection, which ends when that widget is destroyed.
void connectSheet(QPushButton* button, const SiteSheets& sheets, QWidget* over) {
    if (auto open = sheetFor(sheets, button->text())) {
        QObject::connect(button, &QPushButton::clicked, over, [open, over] { open(over); });
        return;
    }
    button->setEnabled(false);
    button->setToolTip(QStringLiteral("Not available in this version"));
}

} // namespace

// The context is read from m_services because the parameter has already been moved from. This
// relies on m_services being declared before m_model in the class, since members are initialized
// in declaration order.
SitesView::SitesView(SiteScreenServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_model(new SiteListModel(m_services.context, this)) {
    setAccessibleName(QStringLiteral("Project Sites"));
    setWindowTitle(QStringLiteral("Project Sites"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(buildFilter());

    m_list = new SiteListView(this);
    m_list->setAccessibleName(QStringLiteral("Sites"));
    m_list->setModel(m_model);
    auto* delegate = new SiteRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // Without selection the view still has a current index, and the keyboard path of the context
    // menu below depends on it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    // The lookup runs at paint time. value() returns a default, idle state for an id that is not
    // in the hash and does not insert one.
    delegate->setBusyLookup([this](const ProjectSite& site) { return m_busy.value(site.id()); });
    connect(delegate, &SiteRowDelegate::actionTriggered, this, &SitesView::trigger);
    // The painted buttons have named counterparts in the context menu (the menu key or Shift+F10 on
    // the current row) and Return opens a row, so every action is reachable from the keyboard; to
    // assistive technology they are the rows' own actions.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QModelIndex index = m_list->indexAt(at);
        QPoint where = at;
        // A position that hits no row, or a pointer that is not over the list, counts as a
        // keyboard request, and the menu then opens at the centre of the current row. When
        // siteAt() gives null for the index, no menu opens.
        if (!index.isValid() || !m_list->underMouse()) { // from the keyboard: the current row
            index = m_list->currentIndex();
            where = m_list->visualRect(index).center();
        }
        if (ProjectSite* site = m_model->siteAt(index.row()))
            ui::popUpRowMenu(m_list, index, rowMenu(site), m_list->viewport()->mapToGlobal(where));
    });
    connect(m_list, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { trigger(m_model->siteAt(index.row()), SiteRowAction::View); });

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_list);
    layout->addWidget(m_stack, 1);
    connect(m_model, &SiteListModel::sitesChanged, this, &SitesView::refresh);
    // A row's run-state badge is its accessible description: a screen reader hears of its change.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
        // The row number serves as the child number of the event. A change of rows 2 to 4 sends
        // three events, for children 2, 3 and 4; with no assistive technology active the loop ends
        // before the first.
        for (int row = first.row(); QAccessible::isActive() && row <= last.row(); ++row) {
            QAccessibleEvent changed(m_list, QAccessible::DescriptionChanged);
            changed.setChild(row);
            QAccessible::updateAccessibility(&changed);
        }
    });
    // The first refresh has to come last, because it uses m_stopAll, m_list and m_stack, which are
    // null until the steps above have created them.
    refresh();
}

QWidget* SitesView::buildToolbar() {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 0);
    layout->addWidget(ui::makeLabel(QStringLiteral("Project Sites"), ui::TextStyle::Title2, bar));
    layout->addStretch(1);
    m_stopAll = ui::makeButton(QStringLiteral("Stop All"), ui::ButtonKind::Destructive, bar);
    connect(m_stopAll, &QPushButton::clicked, this, &SitesView::stopAllSites);
    layout->addWidget(m_stopAll);
    // The sheets that create sites, each enabled when the application hands it in.
    const std::pair<QString, Qt::Key> sheets[] = {{QStringLiteral("Clone Repository"), Qt::Key_G},
                                                  {QStringLiteral("Import Config"), Qt::Key_I},
                                                  {QStringLiteral("Add Site"), Qt::Key_N}};
    for (const auto& [text, key] : sheets) {
        QPushButton* button = ui::makeButton(text, ui::ButtonKind::Bordered, bar);
        button->setShortcut(QKeySequence(Qt::CTRL | key));
        button->setToolTip(text + QStringLiteral(" (") + button->shortcut().toString(QKeySequence::NativeText) +
                           QLatin1Char(')'));
        // This comes after the tooltip is set, so that a button without a sheet ends up with the
        // explanation from connectSheet instead of the shortcut hint.
        connectSheet(button, m_services.sheets, this);
        layout->addWidget(button);
    }
    return bar;
}

QWidget* SitesView::buildFilter() {
    auto* box = new QWidget(this);
    box->setAccessibleName(QStringLiteral("Site Filter"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);
    layout->addStretch(1);
    m_filter = new QButtonGroup(box);
    // The tab value doubles as the button id, which lets the click handler cast it straight back
    // to a SiteTab. A button group is exclusive by default, so checking one segment unchecks the
    // previous one.
    for (SiteTab tab : allSiteTabs()) {
        QPushButton* segment = ui::makeButton(rawValue(tab), ui::ButtonKind::Bordered, box);
        segment->setCheckable(true);
        // Checking a segment in code does not emit idClicked, so the model's filter is not set
        // here. The highlighted segment is right at the start only as long as the model itself
        // starts with All.
        segment->setChecked(tab == SiteTab::All);
        m_filter->addButton(segment, int(tab));
        layout->addWidget(segment);
    }
    layout->addStretch(1);
    connect(m_filter, &QButtonGroup::idClicked, this, [this](int id) { m_model->setFilter(SiteTab(id)); });
    return box;
}

// Runs once at construction and then on each sitesChanged. When rows are back, the empty page
// stays hidden in the stack until the next empty result replaces it.
void SitesView::refresh() {
    m_stopAll->setVisible(!m_model->runningSites().isEmpty());
    if (m_model->rowCount() > 0) {
        m_stack->setCurrentWidget(m_list);
        return;
    }
    // The page is rebuilt because its text and buttons depend on the filter and on whether any
    // site exists. deleteLater() keeps the old page alive until control is back in the event loop,
    // so a signal from one of its own buttons can still finish.
    if (m_empty) {
        m_stack->removeWidget(m_empty);
        m_empty->deleteLater();
    }
    const EmptyText text = emptyText(m_model->filter());
    m_empty = new ui::EmptyState(QStringLiteral("globe"), text.title, text.message, m_stack);
    // The create buttons appear only when there are no sites at all. With three stopped sites and
    // the Running filter, the page shows its text without buttons.
    if (!m_model->hasAnySite()) {
        // A button whose sheet is not set says so instead of doing nothing.
        connectSheet(m_empty->addAction(QStringLiteral("Clone Repository")), m_services.sheets, this);
        connectSheet(m_empty->addAction(QStringLiteral("Add Site"), ui::ButtonKind::Bordered), m_services.sheets,
                     this);
    }
    m_stack->addWidget(m_empty);
    m_stack->setCurrentWidget(m_empty);
}

// A null site is accepted and ignored. Menu items rely on this when their site has been deleted,
// and so does the activated handler when its row yields no site.
void SitesView::trigger(ProjectSite* site, SiteRowAction action) {
    if (!site)
        return;
    switch (action) {
    case SiteRowAction::View:
        // The site and its initial tab are stored before the tab switch, so that code reacting to
        // the switch finds both already in place.
        m_services.appState.setSelectedSite(site);
        m_services.appState.setSiteDetailInitialTab(AppState::SiteDetailTab::Overview);
        m_services.appState.setSelectedTab(AppState::AppTab::SiteDetail);
        break;
    case SiteRowAction::Start:
    case SiteRowAction::Stop:
    case SiteRowAction::Restart:
        run(*site, action);
        break;
    case SiteRowAction::OpenDomain:
        if (const QUrl url(QStringLiteral("http://") + site->domain(), QUrl::StrictMode);
            url.isValid() && m_services.openUrl)
            m_services.openUrl(url);
        break;
    case SiteRowAction::Menu:
        popUpActionsMenu(site);
        break;
    case SiteRowAction::Edit:
        if (m_services.sheets.editSite)
            m_services.sheets.editSite(*site, this);
        break;
    case SiteRowAction::ShowInFolder:
        if (m_services.revealFolder)
            m_services.revealFolder(site->projectPath());
        break;
    case SiteRowAction::Remove:
        confirmSiteRemoval(this, *site, m_services);
        break;
    }
}

SiteRowBusy SitesView::busy(const ProjectSite& site) const {
    return m_busy.value(site.id());
}

// The row's busy state shows at once ("Starting...", "Stopping...", disabled buttons) and ends
// when the request has answered.
void SitesView::run(ProjectSite& site, SiteRowAction action) {
    // The id is copied because the answer may arrive after the site object is gone; the callback
    // uses only the id to find its entry.
    const QUuid id = site.id();
    // The subscript inserts an idle entry when there is none. Stop sets the stopping flag, while
    // Start and Restart both set starting, so a restart is shown like a start.
    SiteRowBusy& busy = m_busy[id];
    (action == SiteRowAction::Stop ? busy.stopping : busy.starting) = true;
    m_list->viewport()->update();
    const SiteRunAction runAction = action == SiteRowAction::Start  ? SiteRunAction::Start
                                    : action == SiteRowAction::Stop ? SiteRunAction::Stop
                                                                    : SiteRunAction::Restart;
    QPointer<SitesView> self(this);
    runSiteAction(m_services, site, runAction, [self, id, action] {
        // The clearing is handed to postToMain because it changes m_busy and a widget, and Qt
        // widgets may be used only on the main thread.
        postToMain(self, [self, id, action] {
            SiteRowBusy& busy = self->m_busy[id];
            (action == SiteRowAction::Stop ? busy.stopping : busy.starting) = false;
            // The entry goes only when both flags are clear. If a stop answers while a start is
            // still pending, starting stays true and the row remains busy. The reference is dead
            // after remove(), so nothing below may use it.
            if (!busy.starting && !busy.stopping)
                self->m_busy.remove(id);
            self->m_list->viewport()->update();
        });
    }, this);
}

// Edit, show and remove end both menus; an item whose service the application did not hand in
// is not offered.
void SitesView::addLaterItems(QMenu* menu, ProjectSite* site) {
    // Items without a service are added and then hidden, so they are still found among the menu's
    // actions.
    addItem(menu, site, QStringLiteral("Edit Site"), SiteRowAction::Edit)->setVisible(bool(m_services.sheets.editSite));
    addItem(menu, site, QStringLiteral("Show in Folder"), SiteRowAction::ShowInFolder)
        ->setVisible(bool(m_services.revealFolder));
    menu->addSeparator();
    addItem(menu, site, QStringLiteral("Remove"), SiteRowAction::Remove)->setVisible(bool(m_services.tools.removeSite));
}

// The menu is a child of this view, so it is destroyed with the view at the latest.
QMenu* SitesView::newMenu(const QString& name) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    menu->setAccessibleName(name);
    return menu;
}

QAction* SitesView::addItem(QMenu* menu, ProjectSite* site, const QString& text, SiteRowAction action) {
    // The guarded pointer turns null if the site is deleted while the menu is open, and trigger()
    // then ignores the click.
    QPointer<ProjectSite> guarded(site);
    QAction* item = menu->addAction(text);
    connect(item, &QAction::triggered, this, [this, guarded, action] { trigger(guarded, action); });
    return item;
}

// The running state and the domain are read once, while the menu is built; an open menu does not
// follow later changes.
QMenu* SitesView::rowMenu(ProjectSite* site) {
    QMenu* menu = newMenu(QStringLiteral("Site Menu"));
    addItem(menu, site, QStringLiteral("View Site"), SiteRowAction::View);
    menu->addSeparator();
    if (site->isRunning()) {
        addItem(menu, site, QStringLiteral("Stop"), SiteRowAction::Stop);
        addItem(menu, site, QStringLiteral("Restart"), SiteRowAction::Restart);
        if (!site->domain().isEmpty())
            addItem(menu, site, QStringLiteral("Open in Browser"), SiteRowAction::OpenDomain);
    } else {
        addItem(menu, site, QStringLiteral("Start"), SiteRowAction::Start);
    }
    menu->addSeparator();
    addLaterItems(menu, site);
    return menu;
}

// For a stopped site, or one without a domain, the menu begins directly with the shared items and
// has no leading separator.
QMenu* SitesView::actionsMenu(ProjectSite* site) {
    QMenu* menu = newMenu(QStringLiteral("Site Actions"));
    if (site->isRunning() && !site->domain().isEmpty()) {
        addItem(menu, site, QStringLiteral("Open in Browser"), SiteRowAction::OpenDomain);
        menu->addSeparator();
    }
    addLaterItems(menu, site);
    return menu;
}

void SitesView::popUpActionsMenu(ProjectSite* site) {
    QModelIndex index;
    // The delegate reports only the site, so its row is found again by comparing pointers.
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (m_model->siteAt(i) == site)
            index = m_model->index(i, 0);
    // The button geometry comes from the delegate's own function, given the same row rectangle and
    // running state. The menu hangs from the bottom left corner of the last button, so the menu
    // button has to stay last in that list.
    const QRect button = SiteRowDelegate::buttons(m_list->visualRect(index), site->isRunning()).last().rect;
    ui::popUpRowMenu(m_list, index, actionsMenu(site), m_list->viewport()->mapToGlobal(button.bottomLeft()));
}

// Going through trigger() gives each site its own request and its own busy state, so one slow stop
// does not hold the other rows in "Stopping...".
void SitesView::stopAllSites() {
    for (ProjectSite* site : m_model->runningSites())
        trigger(site, SiteRowAction::Stop);
}

} // namespace velmora::sites::views
