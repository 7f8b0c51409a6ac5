/*
 * Answers a view's questions from a row count and a cell function, so no cell values are stored
 * here; reset() swaps both, while the headers stay as constructed.
 */
#include "rails/views/ListingModel.h"

namespace velmora::rails::views {

ListingModel::ListingModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers(std::move(headers)) {}

void ListingModel::reset(int rows, Cell cell) {
    // Both members change between begin and end, so attached views drop their old indexes and do
    // not pair the new count with the old function.
    beginResetModel();
    m_rows = rows;
    m_cell = std::move(cell);
    endResetModel();
}

int ListingModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int ListingModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ListingModel::data(const QModelIndex& index, int role) const {
    // An empty function, as before the first reset(), gives an empty value instead of a throwing
    // call.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || !m_cell)
        return {};
    return m_cell(index.row(), index.column(), role);
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_headers.size())
        return {};
    return m_headers[section];
}

} // namespace velmora::rails::views
