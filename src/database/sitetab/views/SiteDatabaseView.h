#pragma once

#include "database/sitetab/SiteDatabaseModel.h"
#include "database/views/schema/DatabaseWiring.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velmora::sites::views {
class SiteTabRegistry;
}

namespace velmora::database::sitetab::views {

class MigrationOutputSheet;
class SchemaBrowserView;

// The site's "Database & Schema" tab: a header with Refresh, the Management, Schema, Query Builder
// and Database Browser sub-tabs, the output sheet of the database commands and the confirmations
// of the destructive ones. Every appearance reloads the Management data and the schema files; a
// command still running goes on when the person leaves the tab, and its output shows on return.
class SiteDatabaseView : public QWidget {
    Q_OBJECT
public:
    SiteDatabaseView(ProjectSite& site, const database::views::DatabaseAreaServices& services,
                     QWidget* parent = nullptr);
    ~SiteDatabaseView() override;

    SiteDatabaseModel& model() { return *m_model; }
    void selectTab(DatabaseTab tab);
    // Rollback with several databases: a menu of them, each confirmed and rolled back alone.
    void chooseRollbackDatabase();
    QToolButton* tabButton(DatabaseTab tab) const;
    QPushButton* refreshButton() const { return m_refresh; }
    QProgressBar* busyIndicator() const { return m_busy; }
    QLabel* projectCaption() const { return m_project; }
    QWidget* currentContent() const;   // the selected sub-tab's page
    QWidget* managementState() const;  // the Management sub-tab's state shown
    SchemaBrowserView* schemaBrowser() const { return m_schema; }
    MigrationOutputSheet* outputSheet() const;
    // The database action button of the Management sub-tab with that title, when it is shown.
    QToolButton* actionButton(const QString& title) const;

    // What the action buttons do: Migrate runs at once; Rollback, Reset, and Setup over a database
    // that exists, ask first, naming the databases they write over.
    void requestCommand(DatabaseCommand command);
    // A press on a running command's button: it stops after the person confirms.
    void requestCancel(DatabaseCommand command);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildTabBar();
    void refreshHeader();
    void refreshManagement();
    void refreshTab();
    void refreshSheet();
    QWidget* makeManagementContent();

    ProjectSite& m_site;
    database::views::DatabaseAreaServices m_services;
    std::unique_ptr<SiteDatabaseModel> m_model;
    QPushButton* m_refresh = nullptr;
    QProgressBar* m_busy = nullptr;
    QLabel* m_project = nullptr;
    QList<QToolButton*> m_tabButtons;
    QStackedWidget* m_content = nullptr;
    QStackedWidget* m_management = nullptr;
    QWidget* m_managementState = nullptr;
    SchemaBrowserView* m_schema = nullptr;
    QWidget* m_hosted = nullptr; // the query builder or database manager page while its sub-tab is shown
    QPointer<QWidget> m_keptBrowser; // the database manager page kept with an open transaction
    QPointer<MigrationOutputSheet> m_sheet;
};

// Registers the site page's Database & Schema tab.
void wireSiteDatabaseArea(sites::views::SiteTabRegistry& tabs, const database::views::DatabaseAreaServices& services);

} // namespace velmora::database::sitetab::views
