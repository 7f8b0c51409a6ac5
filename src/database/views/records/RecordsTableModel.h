#pragma once

#include "database/DataRecords.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QUuid>

namespace velmora::database::records {

// One loaded page as a table: column 0 is the row's tick box, then one column per column of the
// page. The model keeps the ticked rows' ids; ids are new at every load, so a tick never carries
// over to the rows of a later load.
class RecordsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class SelectAllState { None, Some, All };
    static constexpr int kCheckColumn = 0;

    explicit RecordsTableModel(QObject* parent = nullptr);

    void setPage(std::optional<TableData> page);
    const std::optional<TableData>& page() const { return m_page; }
    const DatabaseRecord* recordAt(int row) const;

    const QSet<QUuid>& selectedRows() const { return m_selected; }
    void toggleRow(int row);
    // Ticks every row of the page, or clears the ticks when every row is ticked already.
    void toggleAll();
    SelectAllState selectAllState() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void selectionCountChanged();

private:
    void emitRowChanged(int row);

    std::optional<TableData> m_page;
    QSet<QUuid> m_selected;
};

// "Integer", "Datetime": the type word with each word's first letter in upper case.
QString capitalizedType(const QString& type);

} // namespace velmora::database::records
