#pragma once

#include "sites/views/SiteRowDelegate.h"
#include "sites/views/SiteScreenServices.h"

#include <QWidget>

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
    // The row's actions by name: View, Start or Stop and Restart, Open in Browser.
    QMenu* rowMenu(ProjectSite* site);

private:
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
};

} // namespace velmora::sites::views
