#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

namespace velmora::rails::views {

// A read-only table over a listing the screen keeps: the screen hands over the row count and a
// function that answers each cell for a role, and resets both when its list changes.
class ListingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Cell = std::function<QVariant(int row, int column, int role)>;

    ListingModel(QStringList headers, QObject* parent = nullptr);
    void reset(int rows, Cell cell);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    int m_rows = 0;
    Cell m_cell;
};

} // namespace velmora::rails::views
