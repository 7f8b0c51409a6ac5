/*
 * Puts a header, a tab bar and the content pages around one SiteDatabaseModel, which holds the
 * state. Presses go to the model, and its signals come back to the refresh methods:
 * managementChanged rebuilds the management page, tabChanged swaps the content, outputChanged
 * opens or closes the output sheet. Loading starts when the view is shown, not when it is made.
 * Rollback, Reset, Setup over existing databases and stopping a command are confirmed first; the
 * answer may come after the view is gone, so those callbacks hold guarded pointers.
 */
#include "database/sitetab/views/SiteDatabaseView.h"

#include "database/sitetab/views/ManagementSections.h"
#include "database/sitetab/views/MigrationOutputSheet.h"
#include "database/sitetab/views/SchemaBrowserView.h"
#include "database/views/schema/SchemaWidgets.h"
#include "models/ProjectSite.h"
#include "sites/views/SiteTabHost.h"
#include "ui/BusyWork.h"
#include "ui/Dialogs.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QCursor>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velmora::database::sitetab::views {

// The model is made in the initializer list because buildHeader() and the schema browser take hold
// of it. An installRoot that is not set gives an empty path.
SiteDatabaseView::SiteDatabaseView(ProjectSite& site, const database::views::DatabaseAreaServices& services,
                                   QWidget* parent)
    : QWidget(parent)
    , m_site(site)
    , m_services(services)
    , m_model(std::make_unique<SiteDatabaseModel>(
          rails::RailsSiteValues::of(site, services.installRoot ? services.installRoot() : QString()))) {
    setWindowTitle(site.name() + QStringLiteral(" Database"));
    setAccessibleName(QStringLiteral("Database & Schema"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(buildTabBar());
    layout->addWidget(ui::makeDivider(this));
    m_content = new QStackedWidget(this);
    m_management = new QStackedWidget(m_content);
    m_schema = new SchemaBrowserView(*m_model, site, m_content);
    connect(m_schema, &SchemaBrowserView::startSiteRequested, this, [this] {
        if (m_services.startSite)
            m_services.startSite(m_site);
    });
    m_content->addWidget(m_management);
    m_content->addWidget(m_schema);
    layout->addWidget(m_content, 1);
    // Busy holds while at least one command runs; the change that reports the last one as ended
    // passes false and so releases it.
    connect(m_model.get(), &SiteDatabaseModel::managementChanged, this, [this] {
        // A running command goes on when the person leaves the tab; the screen is kept meanwhile.
        ui::setBusyWork(this,
                        std::any_of(kAllDatabaseCommands.begin(), kAllDatabaseCommands.end(),
                                    [this](DatabaseCommand c) { return m_model->isRunning(c); }),
                        QStringLiteral("A database command of %1 is running.").arg(m_site.name()));
        refreshHeader();
        refreshManagement();
    });
    connect(m_model.get(), &SiteDatabaseModel::schemaChanged, this, &SiteDatabaseView::refreshHeader);
    connect(m_model.get(), &SiteDatabaseModel::tabChanged, this, &SiteDatabaseView::refreshTab);
    connect(m_model.get(), &SiteDatabaseModel::outputChanged, this, &SiteDatabaseView::refreshSheet);
    // The signals tell of changes only, so the first state is drawn by hand.
    refreshHeader();
    refreshManagement();
    refreshTab();
}

SiteDatabaseView::~SiteDatabaseView() {
    // Closing a visible sheet emits finished, which is connected to the model. In the destructor's
    // body the model still exists; later it would not, as members are destroyed before the child
    // widgets.
    if (m_sheet)
        m_sheet->close();
}

QWidget* SiteDatabaseView::buildHeader() {
    auto* header = new QWidget(this);
    ui::fillWithControlBackground(header);
    auto* layout = new QVBoxLayout(header);
    layout->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(database::views::makeSemiboldLabel(QStringLiteral("Database & Schema"), ui::TextStyle::Title2, header));
    row->addStretch(1);
    m_refresh = ui::makeButton(QStringLiteral("Refresh"), ui::ButtonKind::Bordered, header);
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    connect(m_refresh, &QPushButton::clicked, m_model.get(), &SiteDatabaseModel::refreshCurrentTab);
    row->addWidget(m_refresh);
    m_busy = new QProgressBar(header);
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(60);
    m_busy->setTextVisible(false);
    m_busy->setAccessibleName(QStringLiteral("Loading"));
    row->addWidget(m_busy);
    layout->addLayout(row);
    m_project = ui::makeLabel(QStringLiteral("Project: ") + m_site.projectPath(), ui::TextStyle::Caption, header, true);
    m_project->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_project->setAccessibleName(QStringLiteral("Project"));
    layout->addWidget(m_project);
    return header;
}

QWidget* SiteDatabaseView::buildTabBar() {
    auto* bar = new QWidget(this);
    ui::fillWithControlBackground(bar);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(0);
    // The buttons are stored in kAllDatabaseTabs order and looked up by int(tab), so that array
    // must list the tabs in the order of their enum values.
    for (DatabaseTab tab : kAllDatabaseTabs) {
        QToolButton* button = database::views::makeTabButton(tabSymbol(tab), tabText(tab), bar);
        button->setAutoExclusive(true);
        connect(button, &QToolButton::clicked, this, [this, tab] { selectTab(tab); });
        m_tabButtons.append(button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return bar;
}

void SiteDatabaseView::selectTab(DatabaseTab tab) {
    m_model->setSelectedTab(tab);
}

QToolButton* SiteDatabaseView::tabButton(DatabaseTab tab) const {
    return m_tabButtons.value(int(tab));
}

QWidget* SiteDatabaseView::currentContent() const {
    return m_content->currentWidget();
}

MigrationOutputSheet* SiteDatabaseView::outputSheet() const {
    return m_sheet.data();
}

QWidget* SiteDatabaseView::managementState() const {
    return m_managementState;
}

// Searches the current management page only, so a replaced page still waiting for its deletion is
// not found. The answer is null while the page shows loading or an error, and for an unknown
// title.
QToolButton* SiteDatabaseView::actionButton(const QString& title) const {
    if (!m_managementState)
        return nullptr;
    for (auto* button : m_managementState->findChildren<DatabaseActionButton*>()) {
        if (button->accessibleName() == title)
            return button;
    }
    return nullptr;
}

void SiteDatabaseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window, and starts no
    // reading. A show by the program, as when the tab is opened, reads both areas again.
    if (event->spontaneous())
        return;
    m_model->loadDatabaseData();
    m_model->loadSchemaFiles();
}

void SiteDatabaseView::refreshHeader() {
    const bool busy = m_model->isLoading() || m_model->isLoadingSchema();
    m_refresh->setEnabled(!busy);
    m_busy->setVisible(busy);
}

void SiteDatabaseView::refreshTab() {
    const DatabaseTab tab = m_model->selectedTab();
    // setChecked() emits no clicked signal, so this does not run selectTab() again.
    m_tabButtons[int(tab)]->setChecked(true);
    // The query builder and the browser are built when chosen and normally deleted when left,
    // while the management and schema pages stay in the stack.
    if (m_hosted) {
        // The browser with a transaction open in its SQL editor stays, hidden, until it is chosen again.
        if (ui::hasBusyWork(m_hosted) && qobject_cast<database::views::DatabaseManagerView*>(m_hosted))
            m_keptBrowser = m_hosted;
        else
            m_hosted->deleteLater();
        m_hosted = nullptr;
    }
    // Without a queryBuilder service the tab shows a blank widget. exchange() takes the kept
    // browser out of its place, so leaving it again decides anew whether it stays: with a
    // transaction open, going from Browser to Schema and back gives the same widget.
    if (tab == DatabaseTab::QueryBuilder)
        m_hosted = m_services.queryBuilder ? m_services.queryBuilder(m_site, m_content) : new QWidget(m_content);
    else if (tab == DatabaseTab::Browser && m_keptBrowser)
        m_hosted = std::exchange(m_keptBrowser, nullptr);
    else if (tab == DatabaseTab::Browser)
        m_hosted = new database::views::DatabaseManagerView(m_site, m_services.hosts, m_content);
    if (m_hosted) {
        // A kept browser is still in the stack from before; only a new page is added.
        if (m_content->indexOf(m_hosted) < 0)
            m_content->addWidget(m_hosted);
        m_content->setCurrentWidget(m_hosted);
    } else {
        m_content->setCurrentWidget(tab == DatabaseTab::Schema ? static_cast<QWidget*>(m_schema) : m_management);
    }
}

// Builds a whole new page for each change instead of updating the old one. Loading is asked before
// the error, so the message of an earlier load is not shown while a new one runs.
void SiteDatabaseView::refreshManagement() {
    QWidget* next = nullptr;
    if (m_model->isLoading()) {
        next = database::views::makeLoadingView(QStringLiteral("Loading database information..."), m_management);
    } else if (m_model->errorMessage()) {
        auto* panel = new ui::EmptyState(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Error Loading Database"),
                                         *m_model->errorMessage(), m_management);
        panel->setAccessibleName(QStringLiteral("Error Loading Database"));
        QPushButton* retry = panel->addAction(QStringLiteral("Retry"));
        retry->setAccessibleName(QStringLiteral("Retry"));
        // Queued, so that the load and the rebuild it brings begin after the button's own click
        // has been handled.
        connect(retry, &QPushButton::clicked, m_model.get(), &SiteDatabaseModel::loadDatabaseData, Qt::QueuedConnection);
        next = panel;
    } else {
        next = makeManagementContent();
    }
    // The new page is shown before the old one goes, so the stack is never empty in between.
    // deleteLater() keeps the old page alive while a signal from one of its rows or buttons may
    // still be running.
    m_management->addWidget(next);
    m_management->setCurrentWidget(next);
    if (m_managementState) {
        m_managementState->hide();
        m_managementState->deleteLater();
    }
    m_managementState = next;
}

QWidget* SiteDatabaseView::makeManagementContent() {
    auto* scroll = new QScrollArea(m_management);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(20);
    if (m_model->databaseInfo())
        layout->addWidget(makeDatabaseInfoSection(*m_model->databaseInfo(), page));
    if (m_model->migrationStatus()) {
        // Indexed by the command's enum value, while the cancel callback below reads
        // kAllDatabaseCommands by the button's place. Both must follow Migrate, Rollback, Reset,
        // Setup: 2 has to mean Reset in each.
        std::array<bool, 4> running{};
        for (DatabaseCommand command : kAllDatabaseCommands)
            running[size_t(command)] = m_model->isRunning(command);
        // Queued: the press rebuilds this page, which must not happen inside the button's own signal.
        const auto later = [this](DatabaseCommand command) {
            // The call is posted to this view, so Qt drops it if the view is destroyed before it
            // is delivered.
            return [this, command] {
                QMetaObject::invokeMethod(this, [this, command] { requestCommand(command); }, Qt::QueuedConnection);
            };
        };
        const MigrationActions actions{later(DatabaseCommand::Migrate), later(DatabaseCommand::Rollback),
                                       later(DatabaseCommand::Reset), later(DatabaseCommand::Setup),
                                       [this](size_t index) { requestCancel(kAllDatabaseCommands[index]); }};
        layout->addWidget(makeMigrationStatusSection(*m_model->migrationStatus(), running, actions, page));
        if (QWidget* databases = makeDatabaseStatesSection(m_model->databases(), page))
            layout->addWidget(databases);
    }
    layout->addWidget(makeMigrationsListSection(
        m_model->migrations(), [this](const RailsMigration& migration) { m_model->setSelectedMigration(migration); }, page));
    layout->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// Decides whether a command runs at once: Migrate does, and so does Setup when no database exists
// yet. Rollback asks, through a menu first if there are several databases; Reset asks whether or
// not a database exists.
void SiteDatabaseView::requestCommand(DatabaseCommand command) {
    QPointer<SiteDatabaseView> guard(this);
    // The answer arrives through this callback. The guard turns null when the view is destroyed,
    // and a yes then does nothing.
    const auto confirmed = [guard, command](bool yes) {
        if (yes && guard)
            guard->m_model->run(command);
    };
    // Setup and Reset write over the databases that are there; the question names them.
    const QStringList existing = existingDatabases(m_model->databases());
    // With app_dev and app_cache present this is "Database: app_dev, app_cache" and a blank line;
    // with none it is empty, and Reset's question starts directly.
    const QString naming = existing.isEmpty()
                               ? QString()
                               : QStringLiteral("Database: ") + existing.join(QStringLiteral(", ")) +
                                     QStringLiteral("\n\n");
    // Must come before the plain rollback branch, which would otherwise take this case too.
    // Without database information the plain one is used.
    if (command == DatabaseCommand::Rollback && m_model->databaseInfo() &&
        !m_model->databaseInfo()->additionalDatabases.empty()) {
        chooseRollbackDatabase();
    } else if (command == DatabaseCommand::Rollback) {
        ui::MessageBox::confirm(this, QStringLiteral("Confirm Rollback"),
                                QStringLiteral("Are you sure you want to rollback the last migration? This action "
                                               "cannot be undone."),
                                QStringLiteral("Rollback"), true, confirmed);
    } else if (command == DatabaseCommand::Reset) {
        ui::MessageBox::confirm(this, QStringLiteral("Confirm Database Reset"),
                                naming + QStringLiteral("Are you sure you want to reset the database? This will drop the "
                                                        "database, recreate it, run all migrations, and load the seed "
                                                        "data. ALL DATA WILL BE LOST!"),
                                QStringLiteral("Reset Database"), true, confirmed);
    } else if (command == DatabaseCommand::Setup && !existing.isEmpty()) {
        // arg() applies to the literal alone, before the + joins it to naming, so a "%1" within a
        // database name in that prefix is not taken for the placeholder.
        ui::MessageBox::confirm(this, QStringLiteral("Confirm Database Setup"),
                                naming + QStringLiteral("Setup loads the schema and the seed data into every database "
                                                        "of the application, also into %1, which already exists: "
                                                        "ITS TABLES ARE REPLACED AND THEIR DATA IS LOST!")
                                             .arg(existing.join(QStringLiteral(", "))),
                                QStringLiteral("Run Setup"), true, confirmed);
    } else {
        m_model->run(command);
    }
}

// With several databases Rails rolls back one at a time (db:rollback:<name>): a menu names them,
// the primary first, and the chosen one is confirmed before it runs.
void SiteDatabaseView::chooseRollbackDatabase() {
    // Needs databaseInfo() to be set; requestCommand() has checked that before calling.
    QStringList names{m_model->databaseInfo()->name};
    for (const AdditionalDatabase& more : m_model->databaseInfo()->additionalDatabases)
        names << more.name;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("rollbackDatabases"));
    menu->setAccessibleName(QStringLiteral("Rollback database"));
    // popup() returns at once, so the choice and then its confirmation arrive later; each looks at
    // the guard again.
    QPointer<SiteDatabaseView> guard(this);
    for (const QString& name : names) {
        // The name is captured by value, as the list it comes from is gone when the action is
        // triggered.
        menu->addAction(QStringLiteral("Rollback ") + name, this, [guard, name] {
            if (!guard)
                return;
            ui::MessageBox::confirm(guard, QStringLiteral("Confirm Rollback"),
                                    QStringLiteral("Are you sure you want to rollback the last migration of the %1 "
                                                   "database? This action cannot be undone.")
                                        .arg(name),
                                    QStringLiteral("Rollback"), true, [guard, name](bool yes) {
                                        if (yes && guard)
                                            guard->m_model->run(DatabaseCommand::Rollback, name);
                                    });
        });
    }
    // The menu opens under the Rollback button, at its lower left corner: the point (0, height) in
    // the button's own coordinates. If no button has that name, it opens at the pointer.
    QWidget* rollback = nullptr;
    for (auto* button : m_management->findChildren<QToolButton*>())
        if (button->accessibleName() == QLatin1String("Rollback"))
            rollback = button;
    menu->popup(rollback ? rollback->mapToGlobal(QPoint(0, rollback->height())) : QCursor::pos());
}

// A press on a running command's button stops it only when the person says so: a double click on
// Migrate would otherwise start the migration and stop it half way.
void SiteDatabaseView::requestCancel(DatabaseCommand command) {
    // The command may have ended since the button was drawn; then there is nothing left to stop or
    // to ask.
    if (!m_model->isRunning(command))
        return;
    QPointer<SiteDatabaseView> guard(this);
    const QString name = commandArguments(command).last();
    ui::MessageBox::confirm(this, QStringLiteral("Stop %1?").arg(name),
                            QStringLiteral("%1 is still running. Stopping it part way may leave the database "
                                           "half changed.")
                                .arg(name),
                            QStringLiteral("Stop"), true, [guard, command](bool yes) {
                                if (yes && guard)
                                    guard->m_model->cancel(command);
                            });
}

void SiteDatabaseView::refreshSheet() {
    if (!m_model->showingMigrationOutput()) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    if (m_sheet)
        m_sheet->close();
    auto* sheet = new MigrationOutputSheet(m_model->migrationOutput(), this);
    // The sheet deletes itself when closed. finished comes whether the person uses Done or Escape,
    // so the model learns of it either way.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, m_model.get(), &SiteDatabaseModel::dismissOutput);
    m_sheet = sheet;
    ui::openWhenShown(sheet, this); // a command that ended while the tab was away shows on return
}

// services is copied into the factory, which can thus be called after the caller's object is gone.
// The new view belongs to the given parent.
void wireSiteDatabaseArea(sites::views::SiteTabRegistry& tabs, const database::views::DatabaseAreaServices& services) {
    tabs.add(SiteDetailTab::Database, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteDatabaseView(site, services, parent);
    });
}

} // namespace velmora::database::sitetab::views
