#pragma once

#include "database/CompactResult.h"

#include <QAbstractTableModel>

#include <memory>
#include "ui/DisplayText.h"

namespace velmora::database::views {

using ui::capitalizedWords;

// The rows of the SQL editor's last result, read straight from their compact form: a cell's text is
// made only when the view asks for it. Headers show the column name above its type word with its
// first letter in upper case ("Integer"). No sorting, no editing, no selection.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Roles { ColumnNameRole = Qt::UserRole + 1, ColumnTypeRole, IsNullRole };

    explicit ResultTableModel(QObject* parent = nullptr);

    void setResult(std::shared_ptr<const CompactResult> result);
    void clear();
    const CompactResult* result() const { return m_result.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const CompactResult> m_result;
};

} // namespace velmora::database::views
