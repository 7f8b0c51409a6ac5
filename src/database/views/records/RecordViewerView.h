#pragma once

#include "database/DataRecords.h"
#include "database/DatabaseRecords.h"
#include "platform/JobTracker.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace velmora::ui {
class SearchBar;
class EmptyState;
} // namespace velmora::ui

namespace velmora::database {
class DataService;
}

namespace velmora::database::records {

class RecordFilterPanel;
class RecordsTableModel;

// The records of one table, a page at a time, through the data service the host owns: sorting by a
// header click, ticking rows, filters, paging, the record sheet and the export sheet. Loads start
// when the view is shown and when its table changes; a page of another table is never shown under
// this one's name. Hiding the view stops a load or count still running.
class RecordViewerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 150;

    RecordViewerView(const DatabaseTableInfo& table, DataService& dataService, QWidget* parent = nullptr);
    ~RecordViewerView() override;

    const DatabaseTableInfo& table() const { return m_table; }
    // Shows another table, keeping the sort, filters, search text and ticks; loads its first page.
    void setTable(const DatabaseTableInfo& table);

    void loadData();
    void loadPage(int page);
    void refresh();

    const std::optional<QString>& sortColumn() const { return m_sortColumn; }
    SortDirection sortDirection() const { return m_sortDirection; }
    // The header click: the same column flips the direction, another starts ascending.
    void sortBy(const QString& column);
    void openRecord(int row);
    void openExport();

    // For tests and hosts.
    QTableView* grid() const { return m_grid; }
    RecordsTableModel* model() const { return m_model; }
    RecordFilterPanel* filterPanel() const { return m_filters; }
    ui::SearchBar* searchBar() const { return m_search; }
    QWidget* currentContent() const;
    QPushButton* button(const QString& accessibleName) const;
    QLabel* pageLabel() const { return m_pageLabel; }

signals:
    // A load this view started has ended; `error` is empty on success.
    void loadFinished(const QString& error);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildContent();
    QWidget* buildFooter();
    QWidget* buildFailurePage();
    void startLoad(int page, const QString& failurePrefix);
    void showFailure(const QString& message);
    void syncFromService();
    void updateControls();

    DatabaseTableInfo m_table;
    DataService& m_service;
    std::optional<QString> m_sortColumn;
    SortDirection m_sortDirection = SortDirection::Ascending;
    struct Sort {
        std::optional<QString> column;
        SortDirection direction = SortDirection::Ascending;
    };
    QHash<QString, Sort> m_sorts; // of the tables shown before, by name
    std::optional<QString> m_failure; // why the newest load failed, shown until the next one
    std::function<void()> m_retry;    // that load again
    JobTracker m_loads; // of the newest load; older completions are dropped

    RecordsTableModel* m_model;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    ui::SearchBar* m_search = nullptr;
    QPushButton* m_filterButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    RecordFilterPanel* m_filters = nullptr;
    QWidget* m_filterBox = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loading = nullptr;
    ui::EmptyState* m_noTable = nullptr;
    ui::EmptyState* m_noData = nullptr;
    QWidget* m_gridPage = nullptr;
    QWidget* m_failed = nullptr;
    QLabel* m_failureText = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_pageOf = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
};

} // namespace velmora::database::records
