#pragma once

#include "database/views/schema/DatabaseManagerView.h"

#include <QWidget>

class QStackedWidget;
class QToolButton;

namespace velmora::sites::views {
class SiteTabRegistry;
}

namespace velmora::database::views {

class SchemaDiagramPage;

// What the site's Database tab needs from the application: the screens it hosts from elsewhere.
struct DatabaseAreaServices {
    DatabaseManagerHosts hosts;
    // Starts the site (the "Start Site" button of a table's data preview); none leaves it inert.
    std::function<void(ProjectSite&)> startSite;
    // The query builder page of the site; none leaves its button out.
    std::function<QWidget*(ProjectSite&, QWidget*)> queryBuilder;
};

// The site's Database tab: the database manager page, with the schema diagram and the query
// builder one click away.
class DatabaseTabView : public QWidget {
    Q_OBJECT
public:
    DatabaseTabView(ProjectSite& site, const DatabaseAreaServices& services, QWidget* parent = nullptr);

    DatabaseManagerView* manager() const { return m_manager; }
    SchemaDiagramPage* diagramPage() const { return m_diagram; } // null until first shown
    void showManager();
    void showDiagram();
    void showQueryBuilder();
    QToolButton* managerButton() const { return m_managerButton; }
    QToolButton* diagramButton() const { return m_diagramButton; }
    QToolButton* queryBuilderButton() const { return m_queryBuilderButton; } // null without a builder

private:
    ProjectSite& m_site;
    std::function<void(ProjectSite&)> m_startSite;
    std::function<QWidget*(ProjectSite&, QWidget*)> m_makeQueryBuilder;
    QStackedWidget* m_stack;
    DatabaseManagerView* m_manager;
    SchemaDiagramPage* m_diagram = nullptr;
    QWidget* m_queryBuilder = nullptr;
    QToolButton* m_managerButton;
    QToolButton* m_diagramButton;
    QToolButton* m_queryBuilderButton = nullptr;
};

// Registers the site page's Database tab.
void wireDatabaseArea(sites::views::SiteTabRegistry& tabs, const DatabaseAreaServices& services);

} // namespace velmora::database::views
