/*
 * Keeps the newest lines in a deque, where dropping from the front is cheap, and tells attached
 * views about each change. setLines() resets the whole model, while appendLines() reports a
 * removal and an insertion separately, which lets a view keep its selection and position for the
 * rows that remain.
 */
#include "deploy/views/LiveLogModel.h"

#include <algorithm>

namespace velmora::deploy::views {

// A bound of zero or less becomes 1, so the model can hold at least one line.
LiveLogModel::LiveLogModel(int maxLines, QObject* parent)
    : QAbstractListModel(parent)
    , m_maxLines(std::max(1, maxLines)) {}

void LiveLogModel::setLines(const QStringList& lines) {
    beginResetModel();
    m_lines.clear();
    // Only the tail is kept: with a bound of 5000 and 5200 lines, copying starts at index 200.
    const qsizetype first = std::max<qsizetype>(0, lines.size() - m_maxLines);
    m_lines.assign(lines.begin() + first, lines.end());
    endResetModel();
}

void LiveLogModel::appendLines(const QStringList& lines) {
    if (lines.isEmpty())
        return;
    const qsizetype skipped = std::max<qsizetype>(0, lines.size() - m_maxLines);
    const int incoming = int(lines.size() - skipped);
    // Room is made before inserting. With 4900 lines held, 300 incoming and a bound of 5000, the
    // overflow is 200: rows 0 to 199 go, and the new lines become rows 4800 to 4999. A chunk as
    // large as the bound replaces everything.
    const int overflow = int(m_lines.size()) + incoming - m_maxLines;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        m_lines.erase(m_lines.begin(), m_lines.begin() + overflow);
        endRemoveRows();
    }
    // Must be read after the removal, which has shifted the row numbers.
    const int first = int(m_lines.size());
    beginInsertRows({}, first, first + incoming - 1);
    m_lines.insert(m_lines.end(), lines.begin() + skipped, lines.end());
    endInsertRows();
}

void LiveLogModel::clear() {
    setLines({});
}

QStringList LiveLogModel::lines() const {
    return QStringList(m_lines.begin(), m_lines.end());
}

int LiveLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LiveLogModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return m_lines[std::size_t(index.row())];
    return {};
}

} // namespace velmora::deploy::views
