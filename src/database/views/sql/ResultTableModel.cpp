/*
 * Presents a shared, read-only query result as a table without copying its cells. A new result
 * replaces the old one inside a model reset, after which views ask again for counts, headers and
 * cell texts. Without a result the table has no rows or columns.
 */
#include "database/views/sql/ResultTableModel.h"

#include "ui/Theme.h"

#include <QFontDatabase>

namespace velmora::database::views {

ResultTableModel::ResultTableModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void ResultTableModel::setResult(std::shared_ptr<const CompactResult> result) {
    beginResetModel();
    // The swap lies between the reset calls so that no view keeps indexes into the old result. A
    // null pointer is allowed and empties the table.
    m_result = std::move(result);
    endResetModel();
}

void ResultTableModel::clear() {
    setResult(nullptr);
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_result)
        return 0;
    // Qt counts rows in int, so a larger result is capped at the highest int instead of wrapping
    // to a negative count.
    return int(std::min<size_t>(m_result->rowCount(), size_t(std::numeric_limits<int>::max())));
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_result ? 0 : m_result->columnCount();
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid, foreign and out-of-range indexes before the row is used to read the result.
    if (!m_result || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const auto row = size_t(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return m_result->displayText(row, index.column());
    case IsNullRole:
        return m_result->isNull(row, index.column());
    case Qt::FontRole:
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    case Qt::BackgroundRole:
        // Odd rows lie on the secondary colour, faintly.
        return index.row() % 2 == 1 ? QVariant(ui::withOpacity(ui::currentColors().secondaryText, 0.05)) : QVariant();
    default:
        return {};
    }
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The bounds check protects the column lookup below; vertical headers and sections outside the
    // result get Qt's default.
    if (!m_result || orientation != Qt::Horizontal || section < 0 || section >= m_result->columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnInfo& column = m_result->columns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return QString(column.name + QLatin1Char('\n') + capitalizedWords(column.dataType));
    case ColumnNameRole:
        return column.name;
    case ColumnTypeRole:
        return capitalizedWords(column.dataType);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
    // Leaving out the selectable and editable flags is what makes cells read-only and
    // unselectable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}


} // namespace velmora::database::views
