#pragma once

#include "sites/views/SiteRowDelegate.h"
#include "sites/views/SiteScreenServices.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QAction;
class QButtonGroup;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace velmora::ui {
class EmptyState;
}

namespace velmora::sites::views {

class SiteListModel;

// The Sites tab: the run-state filter, the toolbar and the sites grouped by organization, or an
// empty state that fits the filter.
class SitesView : public QWidget {
    Q_OBJECT
public:
    explicit SitesView(SiteScreenServices services, QWidget* parent = nullptr);

    SiteListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    ui::EmptyState* emptyState() const { return m_empty; }
    void trigger(ProjectSite* site, SiteRowAction action);
    void stopAllSites();
    // The row's context menu: View Site, Start or Stop and Restart (and Open in Browser), then
    // Edit Site, Show in Folder and Remove.
    QMenu* rowMenu(ProjectSite* site);
    // The row's actions menu (its ellipsis button): Open in Browser, Edit Site, Show in Folder, Remove.
    QMenu* actionsMenu(ProjectSite* site);
    SiteRowBusy busy(const ProjectSite& site) const;

private:
    void run(ProjectSite& site, SiteRowAction action);
    void popUpActionsMenu(ProjectSite* site);
    QMenu* newMenu(const QString& name);
    QAction* addItem(QMenu* menu, ProjectSite* site, const QString& text, SiteRowAction action);
    void addLaterItems(QMenu* menu, ProjectSite* site);
    QWidget* buildToolbar();
    QWidget* buildFilter();
    void refresh();

    SiteScreenServices m_services;
    SiteListModel* m_model;
    QPushButton* m_stopAll = nullptr;
    QButtonGroup* m_filter = nullptr;
    QStackedWidget* m_stack = nullptr;
    ui::EmptyState* m_empty = nullptr;
    QListView* m_list = nullptr;
    QHash<QUuid, SiteRowBusy> m_busy;
};

} // namespace velmora::sites::views
