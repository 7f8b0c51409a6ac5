#pragma once

#include "database/views/schema/CardList.h"
#include "sites/rails/SchemaRecords.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QStackedWidget;
class QTableView;

namespace velmora::database::views {

// The columns of a parsed schema table: Column (name, PRIMARY KEY tag), Type, Constraints
// (NOT NULL, UNIQUE tags) and Default (an em dash, dimmed, when there is none).
class SchemaColumnsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { TagsRole = Qt::UserRole + 1, DimRole };
    explicit SchemaColumnsModel(QObject* parent = nullptr);
    void setColumns(std::vector<TableColumn> columns);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static std::vector<Tag> nameTags(const TableColumn& column);
    static std::vector<Tag> constraintTags(const TableColumn& column);

private:
    std::vector<TableColumn> m_columns;
};

// Paints a cell's text with its column tags under it.
class TaggedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ColumnsView : public QWidget {
    Q_OBJECT
public:
    explicit ColumnsView(std::vector<TableColumn> columns, QWidget* parent = nullptr);
    QTableView* table() const { return m_table; }
    SchemaColumnsModel* model() const { return m_model; }

private:
    SchemaColumnsModel* m_model;
    QTableView* m_table;
};

// A list of cards, or an empty state when there are none.
class CardListView : public QWidget {
    Q_OBJECT
public:
    CardListView(const QString& accessibleName, const QString& emptySymbol, const QString& emptyTitle,
                 const QString& emptyDescription, QWidget* parent = nullptr);
    void setCards(std::vector<Card> cards);
    CardListModel* model() const { return m_model; }
    bool showsEmptyState() const;

private:
    CardListModel* m_model;
    QStackedWidget* m_stack;
};

CardListView* makeIndexesView(const std::vector<TableIndex>& indexes, QWidget* parent);
CardListView* makeRelationshipsView(const std::vector<ForeignKey>& keys, QWidget* parent);

} // namespace velmora::database::views
