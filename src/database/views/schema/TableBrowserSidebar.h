#pragma once

#include "database/DatabaseRecords.h"
#include "database/views/schema/SchemaTexts.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QComboBox;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace velmora::ui {
class EmptyState;
class SearchBar;
} // namespace velmora::ui

namespace velmora::database {
class TableMetadataService;
}

namespace velmora::database::views {

// The tables the sidebar lists, with the page's chosen one highlighted (by id).
class TableListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SelectedRole = Qt::UserRole + 1, ColumnsTextRole, LastRole };
    explicit TableListModel(QObject* parent = nullptr);
    void setTables(std::vector<DatabaseTableInfo> tables);
    const std::vector<DatabaseTableInfo>& tables() const { return m_tables; }
    void setSelectedId(const QUuid& id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<DatabaseTableInfo> m_tables;
    QUuid m_selectedId;
};

class TableRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The left column of the database manager: the tables of the connected database, searchable by
// table and column name, sorted by name, row count or size, with the bookkeeping tables of SQLite
// and Rails hidden unless asked for. A click reports the table; the page keeps the selection.
class TableBrowserSidebar : public QWidget {
    Q_OBJECT
public:
    explicit TableBrowserSidebar(TableMetadataService& metadataService, QWidget* parent = nullptr);

    void setSelectedTable(const std::optional<DatabaseTableInfo>& table);
    const std::vector<DatabaseTableInfo>& filteredTables() const { return m_model->tables(); }

    void setSearchText(const QString& text);
    void setShowSystemTables(bool show);
    void setSortBy(TableSortOption option);
    bool showSystemTables() const { return m_showSystem; }

    QListView* list() const { return m_list; }
    ui::SearchBar* searchBar() const { return m_search; }
    QComboBox* sortPicker() const { return m_sort; }
    QToolButton* systemToggle() const { return m_system; }
    QString countBadgeText() const;
    QStringList statistics() const; // "3 Total", "1 System", "1,234 Rows" while shown
    enum class Content { Loading, List, Empty };
    Content content() const;
    ui::EmptyState* emptyState() const { return m_empty; }

signals:
    void tableSelected(const DatabaseTableInfo& table);

private:
    QWidget* makeHeader();
    QWidget* makeSearchSection();
    void updateFilteredTables(std::optional<size_t> sourceCount = std::nullopt);
    void traceUpdate(std::optional<size_t> sourceCount, const std::vector<DatabaseTableInfo>& result);
    void refreshHeader();
    void refreshContent();
    void refreshSystemToggle();
    void select(const QModelIndex& index);

    TableMetadataService& m_service;
    QString m_searchText;
    bool m_showSystem = false;
    TableSortOption m_sortBy = TableSortOption::Name;

    TableListModel* m_model;
    QLabel* m_count = nullptr;
    QWidget* m_stats = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_systemCount = nullptr;
    QLabel* m_rows = nullptr;
    ui::SearchBar* m_search = nullptr;
    QComboBox* m_sort = nullptr;
    QToolButton* m_system = nullptr;
    QStackedWidget* m_content = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_emptyHolder = nullptr;
    ui::EmptyState* m_empty = nullptr;
};

} // namespace velmora::database::views
