/*
 * Flattens the three lists of a working tree status into one list of rows, with a heading before
 * each group that has files. A row stores only its section and a position in that section's list,
 * and lookups go through listOf to reach the file. The rows are therefore valid only for the
 * status they were built from, and setStatus replaces both inside one model reset.
 */
#include "git/views/FileStatusModel.h"

namespace velmora::git::views {

FileStatusModel::FileStatusModel(QObject* parent)
    : QAbstractListModel(parent) {}

QString FileStatusModel::title(Section section) {
    switch (section) {
    case Section::Staged: return QStringLiteral("Staged Changes");
    case Section::Unstaged: return QStringLiteral("Unstaged Changes");
    case Section::Untracked: return QStringLiteral("Untracked Files");
    }
    return {};
}

// Untracked leaves the switch, so that every path returns a reference to a member list.
const QList<GitFileStatus>& FileStatusModel::listOf(Section section) const {
    switch (section) {
    case Section::Staged: return m_status.staged;
    case Section::Unstaged: return m_status.unstaged;
    case Section::Untracked: break;
    }
    return m_status.untracked;
}

void FileStatusModel::setStatus(WorkingTreeStatus status) {
    beginResetModel();
    m_status = std::move(status);
    m_rows.clear();
    // The 3 is for the headings, one for each section at most.
    m_rows.reserve(m_status.staged.size() + m_status.unstaged.size() + m_status.untracked.size() + 3);
    for (Section section : {Section::Staged, Section::Unstaged, Section::Untracked}) {
        const qsizetype count = listOf(section).size();
        if (count == 0)
            continue;
        // A position of -1 marks the heading. Two staged files, none unstaged and one untracked
        // give five rows: heading, 0, 1, heading, 0.
        m_rows.append({section, -1});
        for (qsizetype i = 0; i < count; ++i)
            m_rows.append({section, i});
    }
    endResetModel();
}

// Headings and indexes out of range give nullopt; a file is returned as a copy that outlives the
// next setStatus.
std::optional<GitFileStatus> FileStatusModel::fileAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_rows.size() || m_rows[index.row()].file < 0)
        return std::nullopt;
    const Row& row = m_rows[index.row()];
    return listOf(row.section).at(row.file);
}

// True for the Staged heading as well as for its files.
bool FileStatusModel::isStaged(const QModelIndex& index) const {
    return index.isValid() && index.row() < m_rows.size() && m_rows[index.row()].section == Section::Staged;
}

// The section is part of the key because a partly staged file is listed under both Staged and
// Unstaged. Headings are skipped before the lookup, as -1 is no position in a list.
QModelIndex FileStatusModel::indexOf(Section section, const QString& path) const {
    for (qsizetype r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].section == section && m_rows[r].file >= 0 &&
            listOf(section).at(m_rows[r].file).path == path)
            return index(int(r));
    return {};
}

int FileStatusModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FileStatusModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    // A heading answers only for its title and IsSectionRole; the other roles get an empty value.
    if (row.file < 0) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return title(row.section);
        return role == IsSectionRole ? QVariant(true) : QVariant();
    }
    const GitFileStatus& file = listOf(row.section).at(row.file);
    switch (role) {
    case Qt::DisplayRole: return file.fileName();
    case Qt::ToolTipRole:
    case PathRole: return file.displayPath();
    // The git:: is needed because the member title(Section) hides the function that takes a file's
    // status.
    case Qt::AccessibleTextRole: return QString(git::title(file.status) + QStringLiteral(": ") + file.displayPath());
    case IsSectionRole: return false;
    case StatusRole: return int(file.status);
    case IsStagedRole: return row.section == Section::Staged;
    default: return {};
    }
}

Qt::ItemFlags FileStatusModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A heading is enabled, so it is not drawn as disabled, but it cannot be selected.
    if (data(index, IsSectionRole).toBool())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace velmora::git::views
