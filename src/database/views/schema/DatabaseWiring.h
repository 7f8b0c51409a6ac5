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
};

// The site's Database tab: the database manager page, and the schema diagram one click away.
class DatabaseTabView : public QWidget {
    Q_OBJECT
public:
    DatabaseTabView(ProjectSite& site, const DatabaseAreaServices& services, QWidget* parent = nullptr);

    DatabaseManagerView* manager() const { return m_manager; }
    SchemaDiagramPage* diagramPage() const { return m_diagram; } // null until first shown
    void showManager();
    void showDiagram();
    QToolButton* managerButton() const { return m_managerButton; }
    QToolButton* diagramButton() const { return m_diagramButton; }

private:
    ProjectSite& m_site;
    std::function<void(ProjectSite&)> m_startSite;
    QStackedWidget* m_stack;
    DatabaseManagerView* m_manager;
    SchemaDiagramPage* m_diagram = nullptr;
    QToolButton* m_managerButton;
    QToolButton* m_diagramButton;
};

// Registers the site page's Database tab.
void wireDatabaseArea(sites::views::SiteTabRegistry& tabs, const DatabaseAreaServices& services);

} // namespace velmora::database::views
