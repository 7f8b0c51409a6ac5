#pragma once

#include "database/DatabaseConnectionManager.h"
#include "database/DatabaseRecords.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QPushButton;

namespace velmora {
class TaskOwner;
class ProjectSite;
namespace ui {
class StatusDot;
}
} // namespace velmora

namespace velmora::database {
class DataService;
class TableMetadataService;
} // namespace velmora::database

namespace velmora::database::views {

class TableBrowserSidebar;

// The screens the page hosts but does not build: the records grid of the Data mode and the SQL
// editor of the Query mode. An empty factory leaves a plain placeholder.
struct DatabaseManagerHosts {
    std::function<QWidget*(const DatabaseTableInfo&, DataService&, QWidget*)> recordViewer;
    // Hands a kept records grid another table.
    std::function<void(QWidget*, const DatabaseTableInfo&)> setTable;
    std::function<QWidget*(ProjectSite&, DatabaseConnectionManager&, QWidget*)> sqlEditor;
};

// The database manager page of one site: connects to the site's database each time it comes on
// screen, shows the connection's state, lists the tables in a sidebar and shows the chosen table
// in one of four modes (Browser, Data, Structure, Query). It owns one connection manager and the
// table and record services over it; their work runs on the page's own queue, and leaving the page
// stops a running count.
class DatabaseManagerView : public QWidget {
    Q_OBJECT
public:
    enum class ViewMode { Browser, Data, Structure, Query };
    static QString rawValue(ViewMode mode);
    static std::optional<ViewMode> viewModeFromRaw(const QString& raw);

    DatabaseManagerView(ProjectSite& site, DatabaseManagerHosts hosts = {}, QWidget* parent = nullptr);
    ~DatabaseManagerView() override;

    DatabaseConnectionManager& connectionManager() { return *m_connection; }
    TableMetadataService& metadataService() { return *m_metadata; }
    DataService& dataService() { return *m_data; }

    ViewMode viewMode() const { return m_mode; }
    void setViewMode(ViewMode mode);
    const std::optional<DatabaseTableInfo>& selectedTable() const { return m_selected; }
    void selectTable(const DatabaseTableInfo& table);

    void connectDatabase(); // the connect sequence
    void refresh();         // the refresh sequence

    // What the screen shows, for tests and for the keyboard.
    TableBrowserSidebar* sidebar() const { return m_sidebar; }
    QWidget* modeContent() const { return m_modeContent; }
    QWidget* statusView() const;
    QString pillText() const;
    QString infoText() const; // the database info row, empty while hidden
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* reconnectButton() const { return m_reconnect; }
    QToolButton* modeButton(ViewMode mode) const;
    bool showsSplitView() const;

signals:
    // Each finished connect sequence (after the alert was raised, if it was).
    void connectSequenceFinished(bool ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeInfoRow(QWidget* header);
    QWidget* makeModeBar();
    QWidget* makeStatusView();
    QWidget* makeModeContent();
    void refreshConnectionState();
    void refreshInfoRow();
    void refreshMain();
    void refreshModeContent();
    void showConnectionAlert();

    QPointer<ProjectSite> m_site;
    DatabaseManagerHosts m_hosts;
    std::unique_ptr<TaskOwner> m_queue; // outlives the services below, which run on it
    std::unique_ptr<DatabaseConnectionManager> m_connection;
    std::unique_ptr<TableMetadataService> m_metadata;
    std::unique_ptr<DataService> m_data;

    std::optional<DatabaseTableInfo> m_selected;
    ViewMode m_mode = ViewMode::Browser;

    ui::StatusDot* m_dot = nullptr;
    QLabel* m_pill = nullptr;
    QWidget* m_pillBox = nullptr;
    QToolButton* m_refresh = nullptr;
    QPushButton* m_reconnect = nullptr;
    QWidget* m_infoRow = nullptr;
    QLabel* m_dbName = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_tableCount = nullptr;
    QStackedWidget* m_main = nullptr;
    QWidget* m_status = nullptr;
    QSplitter* m_split = nullptr;
    TableBrowserSidebar* m_sidebar = nullptr;
    QStackedWidget* m_modeHolder = nullptr;
    QWidget* m_modeContent = nullptr;
    QWidget* m_records = nullptr;   // the kept records grid of the Data mode
    QWidget* m_sqlEditor = nullptr; // the kept SQL editor of the Query mode
    QWidget* m_queryHolder = nullptr;
};

} // namespace velmora::database::views
