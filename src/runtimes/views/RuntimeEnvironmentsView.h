#pragma once

#include "runtimes/views/EnvironmentScreenServices.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QListView;
class QMenu;
class QModelIndex;
class QPushButton;
class QStackedWidget;

namespace velmora::ui {
class SearchBar;
}

namespace velmora::runtimes::views {

class EmptyEnvironmentsView;
class EnvironmentDetailPane;
class EnvironmentListModel;
class RuntimeEnvironmentsViewModel;

// The Runtime Environments tab: a sidebar with the runtime filter, the search and the environment
// cards (or the empty state), and the selected environment's details beside it.
class RuntimeEnvironmentsView : public QWidget {
    Q_OBJECT
public:
    // `presentAddEnvironment` opens the add-environment wizard over the screen.
    RuntimeEnvironmentsView(EnvironmentScreenServices services,
                            std::function<void(QWidget* parent)> presentAddEnvironment, QWidget* parent = nullptr);
    ~RuntimeEnvironmentsView() override;

    RuntimeEnvironmentsViewModel& viewModel() const { return *m_viewModel; }
    EnvironmentListModel& listModel() const { return *m_model; }
    // The cards' list, made when first shown (or asked for): with no environment the screen opens on
    // its invitation and never needs it.
    QListView* listView() const;
    EmptyEnvironmentsView* emptyView() const { return m_empty; }
    EnvironmentDetailPane* detailPane() const { return m_detail; }
    bool showsEmptyState() const;

    // The card's context menu; the caller owns it (the screen pops it up and lets it delete itself).
    QMenu* contextMenuFor(RuntimeEnvironment& environment);
    // Store changes are applied on the next turn of the event loop, in one go; tests call this.
    void refresh();

private:
    void buildSidebar(QWidget* sidebar);
    QListView* ensureList();
    QWidget* buildFilters();
    void scheduleRefresh();
    void syncListSelection();
    void showContextMenu(const QPoint& at);
    void popUpMenuAt(const QModelIndex& index, const QPoint& globalPosition);
    void activate(RuntimeEnvironment& environment);
    void rename(RuntimeEnvironment& environment);
    void duplicate(RuntimeEnvironment& environment);
    void confirmRemoval(RuntimeEnvironment& environment);
    void removeRecord(RuntimeEnvironment& environment);
    void removeWithInstallation(RuntimeEnvironment& environment);
    void save(const QString& failurePrefix);

    EnvironmentScreenServices m_services;
    std::function<void(QWidget*)> m_presentAdd;
    RuntimeEnvironmentsViewModel* m_viewModel;
    EnvironmentListModel* m_model;
    QButtonGroup* m_runtimeFilter = nullptr;
    ui::SearchBar* m_search = nullptr;
    QListView* m_list = nullptr;
    EmptyEnvironmentsView* m_empty = nullptr;
    QStackedWidget* m_sidebarStack = nullptr;
    EnvironmentDetailPane* m_detail = nullptr;
    bool m_shown = false;
    bool m_refreshQueued = false;
};

} // namespace velmora::runtimes::views
