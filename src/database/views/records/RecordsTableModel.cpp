/*
 * Presents one optional page of records as the rows, cells and header of a Qt table view, with a
 * tick column in front. setPage() puts a page in, and the counts, cells and header texts are then
 * read from it on demand. Ticks live apart from the page, as a set of record ids that the row
 * tint, the check state and the header's select-all glyph consult. A change to that set has to
 * announce the cells, the header and the count, or a view keeps drawing the old state.
 */
#include "database/views/records/RecordsTableModel.h"

#include "ui/Theme.h"

#include <QFont>
#include <QFontDatabase>

namespace velmora::database::records {

// The rest of each word is lowered too, so "DOUBLE precision" becomes "Double Precision". Empty
// words from doubled spaces survive the split and the join, which keeps the spacing as it was.
QString capitalizedType(const QString& type) {
    QStringList words = type.split(u' ');
    for (QString& w : words)
        if (!w.isEmpty())
            w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(u' ');
}

RecordsTableModel::RecordsTableModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void RecordsTableModel::setPage(std::optional<TableData> page) {
    // The same rows again (their count has arrived, or the paging has moved on): nothing to redo.
    const auto sameRow = [](const DatabaseRecord& a, const DatabaseRecord& b) { return a.id == b.id; };
    // Rows are matched by id and order, not by their values, and the four-iterator std::equal also
    // fails on differing lengths. Swapping the page without a reset lets a view keep its current
    // cell, which a model reset would clear.
    if (m_page && page && m_page->tableName == page->tableName && m_page->columns == page->columns &&
        std::equal(m_page->rows.begin(), m_page->rows.end(), page->rows.begin(), page->rows.end(), sameRow)) {
        m_page = std::move(page);
        return;
    }
    // The page is replaced between begin and end because the row and column counts change with it;
    // views drop their old indexes instead of using them on new data.
    beginResetModel();
    m_page = std::move(page);
    endResetModel();
    emit selectionCountChanged();
}

// Null without a page or for a row outside it. The pointer leads into the stored page, so it must
// not be kept across a setPage().
const DatabaseRecord* RecordsTableModel::recordAt(int row) const {
    if (!m_page || row < 0 || size_t(row) >= m_page->rows.size())
        return nullptr;
    return &m_page->rows[size_t(row)];
}

void RecordsTableModel::toggleRow(int row) {
    const DatabaseRecord* record = recordAt(row);
    if (!record)
        return;
    // QSet::remove() tells whether the id was there; when it was not, the row was unticked and its
    // id goes in.
    if (!m_selected.remove(record->id))
        m_selected.insert(record->id);
    emitRowChanged(row);
    emit selectionCountChanged();
}

void RecordsTableModel::toggleAll() {
    if (!m_page)
        return;
    // A partial selection is completed, not cleared: with 2 of a page's 50 rows ticked this ticks
    // all 50, and the next call clears them.
    if (m_selected.size() != qsizetype(m_page->rows.size())) {
        m_selected.clear();
        for (const DatabaseRecord& r : m_page->rows)
            m_selected.insert(r.id);
    } else {
        m_selected.clear();
    }
    // An empty page has no last row, so there is no valid index range to announce.
    if (!m_page->rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, kCheckColumn, kCheckColumn);
    emit selectionCountChanged();
}

RecordsTableModel::SelectAllState RecordsTableModel::selectAllState() const {
    if (!m_page || m_selected.isEmpty())
        return SelectAllState::None;
    return m_selected.size() == qsizetype(m_page->rows.size()) ? SelectAllState::All : SelectAllState::Some;
}

int RecordsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_page ? 0 : int(m_page->rows.size());
}

// The tick column adds one: a page of 5 columns reports 6, and having no page reports 0.
int RecordsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_page ? 0 : int(m_page->columns.size()) + 1;
}

QVariant RecordsTableModel::data(const QModelIndex& index, int role) const {
    const DatabaseRecord* record = index.isValid() ? recordAt(index.row()) : nullptr;
    if (!record)
        return {};
    const bool ticked = m_selected.contains(record->id);
    // Answered before the columns are told apart, so the tint of a ticked row covers its tick cell
    // as well.
    if (role == Qt::BackgroundRole)
        return ticked ? QVariant(ui::withOpacity(ui::currentColors().accent, 0.1)) : QVariant();
    if (index.column() == kCheckColumn) {
        if (role == Qt::CheckStateRole)
            return ticked ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole)
            return ticked ? tr("Ticked") : tr("Not ticked");
        return {};
    }
    // The tick column has returned above, so the subtraction cannot go below zero: view column 3
    // reads page column 2.
    const ColumnInfo& column = m_page->columns[size_t(index.column() - 1)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return record->formattedValue(column.name, column);
    case Qt::FontRole:
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    default:
        return {};
    }
}

bool RecordsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != kCheckColumn || !recordAt(index.row()))
        return false;
    // Only a full check counts as ticked. Since toggleRow() flips, it is called just when the
    // wanted state differs; a repeated request changes nothing and still succeeds.
    const bool want = value.toInt() == Qt::Checked;
    if (want != m_selected.contains(recordAt(index.row())->id))
        toggleRow(index.row());
    return true;
}

Qt::ItemFlags RecordsTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == kCheckColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant RecordsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !m_page)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == kCheckColumn) {
        if (role == Qt::DisplayRole) {
            switch (selectAllState()) {
            case SelectAllState::None:
                return QStringLiteral("☐");
            case SelectAllState::Some:
                return QStringLiteral("⊟");
            case SelectAllState::All:
                return QStringLiteral("☑");
            }
        }
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return tr("Select all rows");
        return {};
    }
    if (section < 1 || size_t(section) > m_page->columns.size())
        return {};
    const ColumnInfo& column = m_page->columns[size_t(section - 1)];
    // Two lines in one header cell: the name "created_at" with the type "datetime" shows
    // "created_at" above "Datetime".
    if (role == Qt::DisplayRole)
        return QString(column.name + u'\n' + capitalizedType(column.dataType));
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return column.name;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void RecordsTableModel::emitRowChanged(int row) {
    // The whole row is announced because its tint changes along with the box, and the header
    // because its glyph depends on how many rows are ticked.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, kCheckColumn, kCheckColumn);
}

} // namespace velmora::database::records
