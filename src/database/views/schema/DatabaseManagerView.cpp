/*
 * Builds the database page of one site and drives it: showing the page opens a connection, the
 * table list is loaded over it, and the chosen table appears as the content of the current mode.
 * One connection manager sits under a table service and a record service, and the hosted screens
 * work on those same objects. m_mode and m_selected decide what is shown, so the methods that
 * change them call refreshModeContent afterwards, while refreshMain picks between the status page,
 * the split view and the query page. Callbacks given to the services hold the page through a
 * QPointer, since they may outlast it.
 */
#include "database/views/schema/DatabaseManagerView.h"

#include "database/DataService.h"
#include "database/TableMetadataService.h"
#include "database/views/schema/SchemaTexts.h"
#include "database/views/schema/TableBrowserSidebar.h"
#include "database/views/schema/TableBrowserView.h"
#include "database/views/schema/TableStructureView.h"
#include "models/ProjectSite.h"
#include "platform/TaskOwner.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"

#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace velmora::database::views {

namespace {

// Has to list every ViewMode: viewModeFromRaw searches it and setViewMode walks it to update the
// buttons, so a mode left out could be neither parsed nor unchecked.
constexpr DatabaseManagerView::ViewMode kModes[] = {
    DatabaseManagerView::ViewMode::Browser, DatabaseManagerView::ViewMode::Data,
    DatabaseManagerView::ViewMode::Structure, DatabaseManagerView::ViewMode::Query};

// A plain stand-in for a hosted screen that was not provided.
QWidget* placeholder(const QString& title, QWidget* parent) {
    return new ui::EmptyState(QStringLiteral("tablecells"), title,
                              QStringLiteral("This view is not available in this version."), parent);
}

} // namespace

// These strings are used in three places: viewModeFromRaw parses them back, modeButton appends
// them to "mode" to find a button, and the "Select a Table" text shows them in lower case.
QString DatabaseManagerView::rawValue(ViewMode mode) {
    switch (mode) {
    case ViewMode::Browser: return QStringLiteral("Browser");
    case ViewMode::Data: return QStringLiteral("Data");
    case ViewMode::Structure: return QStringLiteral("Structure");
    case ViewMode::Query: return QStringLiteral("Query");
    }
    return {};
}

// The match is exact and case-sensitive: "Data" gives ViewMode::Data, while "data" or an empty
// string gives nullopt.
std::optional<DatabaseManagerView::ViewMode> DatabaseManagerView::viewModeFromRaw(const QString& raw) {
    for (ViewMode mode : kModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

// The initialisers follow the member order: the connection takes the queue, and both services take
// the connection, so each object exists before another one refers to it.
DatabaseManagerView::DatabaseManagerView(ProjectSite& site, DatabaseManagerHosts hosts, QWidget* parent)
    : QWidget(parent)
    , m_site(&site)
    , m_hosts(std::move(hosts))
    , m_queue(std::make_unique<TaskOwner>(QStringLiteral("velmora.database.manager"), TaskOwner::Kind::Concurrent))
    , m_connection(std::make_unique<DatabaseConnectionManager>(DatabaseConnectionManager::projectPathOf(site), *m_queue))
    , m_metadata(std::make_unique<TableMetadataService>(*m_connection))
    , m_data(std::make_unique<DataService>(*m_connection)) {
    setAccessibleName(QStringLiteral("Database Manager"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(makeModeBar());
    layout->addWidget(ui::makeDivider(this));

    // Three pages share this stack: the status page, the split view for Browser, Data and
    // Structure, and the query page, which takes the full width without the sidebar.
    m_main = new QStackedWidget(this);
    m_status = new QWidget(m_main);
    new QVBoxLayout(m_status);
    m_main->addWidget(m_status);
    m_split = new QSplitter(Qt::Horizontal, m_main);
    m_split->setChildrenCollapsible(false);
    m_sidebar = new TableBrowserSidebar(*m_metadata, m_split);
    m_sidebar->setMinimumWidth(250);
    m_sidebar->setMaximumWidth(400);
    m_modeHolder = new QStackedWidget(m_split);
    m_modeHolder->setMinimumWidth(500);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_modeHolder);
    // Only the right pane has a stretch factor, so extra width goes to the content rather than to
    // the sidebar.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({280, 800});
    m_main->addWidget(m_split);
    m_queryHolder = new QWidget(m_main);
    new QVBoxLayout(m_queryHolder);
    m_queryHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_main->addWidget(m_queryHolder);
    layout->addWidget(m_main, 1);

    connect(m_sidebar, &TableBrowserSidebar::tableSelected, this, &DatabaseManagerView::selectTable);
    connect(m_connection.get(), &DatabaseConnectionManager::connectionStatusChanged, this,
            &DatabaseManagerView::refreshConnectionState);
    connect(m_connection.get(), &DatabaseConnectionManager::databaseInfoChanged, this,
            &DatabaseManagerView::refreshInfoRow);
    connect(m_metadata.get(), &TableMetadataService::tablesChanged, this, &DatabaseManagerView::refreshInfoRow);
    // No signal has arrived yet, so the first picture is made by direct calls. With no table
    // chosen, the last call puts in the "Select a Table" page.
    refreshConnectionState();
    refreshInfoRow();
    refreshModeContent();
}

DatabaseManagerView::~DatabaseManagerView() {
    // The hosted screens hold the services: they go first, and nothing the services publish while
    // they close reaches this page any more.
    for (QObject* service : {static_cast<QObject*>(m_connection.get()), static_cast<QObject*>(m_metadata.get()),
                             static_cast<QObject*>(m_data.get())})
        QObject::disconnect(service, nullptr, this, nullptr);
    // Deleted by hand because QWidget's destructor deletes children only after this class's
    // members are gone; the sidebar and the hosted screens would then outlive the services they
    // were given.
    delete m_main;
    // The record service stops its count first; the owner then waits, bounded, for what already
    // runs.
    m_data.reset();
    // Both services were built on the connection, and the connection on the queue, so they are
    // released in the reverse order of their construction.
    m_metadata.reset();
    m_connection.reset();
    m_queue.reset();
}

void DatabaseManagerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A fresh connection would close the one whose transaction the SQL editor holds open.
    if (const auto adapter = m_connection->adapter(); adapter && adapter->isInTransaction())
        return;
    // Runs even if a connection is already open, so each showing without an open transaction
    // reconnects and reloads the tables.
    connectDatabase();
}

// Works in two steps, each continuing in a callback: connect, then load the tables. Either failure
// raises the alert, and connectSequenceFinished reports false for a failed connection or else the
// result of the load.
void DatabaseManagerView::connectDatabase() {
    QPointer<DatabaseManagerView> self(this);
    m_connection->connect([self](const DatabaseResult<void>& connected) {
        if (!self)
            return;
        if (!connected) {
            self->showConnectionAlert();
            emit self->connectSequenceFinished(false);
            return;
        }
        self->m_metadata->loadTables([self](const DatabaseResult<void>& loaded) {
            if (!self)
                return;
            if (!loaded)
                self->showConnectionAlert();
            emit self->connectSequenceFinished(loaded.ok());
        });
    });
}

// Reloads over the existing connection, without the connect step. Failures are printed to standard
// output and raise no alert.
void DatabaseManagerView::refresh() {
    QPointer<DatabaseManagerView> self(this);
    const auto report = [](const QString& message) {
        std::printf("Failed to refresh data: %s\n", qPrintable(message));
        std::fflush(stdout);
    };
    m_metadata->loadTables([self, report](const DatabaseResult<void>& loaded) {
        if (!self)
            return;
        if (!loaded) {
            report(loaded.error().message());
            return;
        }
        // Mode and selection are read when the tables have arrived, not when the refresh began, so
        // a switch made in between counts. The inner callback needs no page guard because it
        // captures only report.
        if (self->m_mode == ViewMode::Data && self->m_selected) {
            self->m_data->refreshData([report](const DataResult<void>& done) {
                if (!done)
                    report(done.error().message());
            });
        }
    });
}

// Falls back to a fixed text when the connection has no message of its own. Retry starts the whole
// sequence again, which can lead back here; Cancel changes nothing.
void DatabaseManagerView::showConnectionAlert() {
    const QString message = m_connection->errorMessage().value_or(QStringLiteral("Failed to connect to database"));
    QPointer<DatabaseManagerView> self(this);
    ui::MessageBox::ask(this, QStringLiteral("Connection Error"), message, QMessageBox::Retry | QMessageBox::Cancel,
                        QMessageBox::Retry, [self](ui::MessageBox::Button answer) {
                            if (self && answer == QMessageBox::Retry)
                                self->connectDatabase();
                        });
}

void DatabaseManagerView::setViewMode(ViewMode mode) {
    // Set first, because both refresh calls below read m_mode. Calling with the current mode is
    // not a no-op: Browser and Structure content is built anew.
    m_mode = mode;
    for (ViewMode each : kModes)
        modeButton(each)->setChecked(each == mode);
    refreshMain();
    refreshModeContent();
}

// Keeps its own copy of the table. In Query mode nothing visible changes on the right, and the
// choice shows once another mode is set.
void DatabaseManagerView::selectTable(const DatabaseTableInfo& table) {
    m_selected = table;
    m_sidebar->setSelectedTable(table);
    refreshModeContent();
}

// Finds the button by object name, for example "modeData", so the mode bar has to name its buttons
// this way. setViewMode uses the result without a null check.
QToolButton* DatabaseManagerView::modeButton(ViewMode mode) const {
    return findChild<QToolButton*>(QStringLiteral("mode") + rawValue(mode));
}

bool DatabaseManagerView::showsSplitView() const {
    return m_main->currentWidget() == m_split;
}

QWidget* DatabaseManagerView::statusView() const {
    return m_main->currentWidget() == m_status ? m_status : nullptr;
}

// The connection state outranks the mode: without a connection the status page shows even in Query
// mode.
void DatabaseManagerView::refreshMain() {
    const bool connected = m_connection->connectionStatus().state == DatabaseConnectionManager::ConnectionStatus::State::Connected;
    if (!connected)
        m_main->setCurrentWidget(m_status);
    else
        m_main->setCurrentWidget(m_mode == ViewMode::Query ? m_queryHolder : static_cast<QWidget*>(m_split));
}

void DatabaseManagerView::refreshModeContent() {
    if (m_mode == ViewMode::Query) {
        // The editor is made on the first visit and then kept, so switching modes does not discard
        // it. The early return leaves m_modeContent alone for the way back.
        if (!m_sqlEditor) {
            m_sqlEditor = m_hosts.sqlEditor ? m_hosts.sqlEditor(*m_site, *m_connection, m_queryHolder)
                                            : placeholder(QStringLiteral("SQL Editor"), m_queryHolder);
            m_queryHolder->layout()->addWidget(m_sqlEditor);
        }
        return;
    }
    QWidget* next = nullptr;
    if (!m_selected) {
        next = new ui::EmptyState(QStringLiteral("tablecells"), QStringLiteral("Select a Table"),
                                  QStringLiteral("Choose a table from the sidebar to view its ") + rawValue(m_mode).toLower(),
                                  m_modeHolder);
    } else if (m_mode == ViewMode::Data) {
        // The grid is built for the first table and reused later. Returning to Data mode also
        // hands it the table again, since another may have been chosen meanwhile.
        if (!m_records)
            m_records = m_hosts.recordViewer ? m_hosts.recordViewer(*m_selected, *m_data, m_modeHolder)
                                             : placeholder(QStringLiteral("Records"), m_modeHolder);
        else if (m_hosts.setTable)
            m_hosts.setTable(m_records, *m_selected);
        next = m_records;
    } else {
        next = makeModeContent();
    }
    // Old content is dropped only after its replacement exists, because makeModeContent reads the
    // old structure view. Going from Browser to Data to Structure deletes the browser view but
    // spares the records grid.
    if (m_modeContent && m_modeContent != next && m_modeContent != m_records)
        m_modeContent->deleteLater();
    // A kept grid is already in the stack; only new content has index -1 and is added.
    if (m_modeHolder->indexOf(next) < 0)
        m_modeHolder->addWidget(next);
    m_modeHolder->setCurrentWidget(next);
    m_modeContent = next;
}

// Expects a chosen table, as it dereferences m_selected, and a mode of Browser or Structure;
// refreshModeContent handles the other cases before calling it.
QWidget* DatabaseManagerView::makeModeContent() {
    if (m_mode == ViewMode::Browser)
        return new TableBrowserView(*m_selected, m_modeHolder);
    // The structure keeps its section when another table is chosen.
    const auto* previous = qobject_cast<TableStructureView*>(m_modeContent);
    auto* structure = new TableStructureView(*m_selected, m_modeHolder);
    if (previous)
        structure->selectSection(previous->selectedSection());
    return structure;
}

} // namespace velmora::database::views
