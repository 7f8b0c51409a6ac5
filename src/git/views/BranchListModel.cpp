/*
 * Turns a branch listing into the rows of a flat list, with a title row ahead of the local and of
 * the remote group. setBranches fills both lists together: m_branches keeps the records,
 * regrouped, and each entry of m_rows holds either a title or a position in m_branches. The other
 * methods ask branchAt what a row is; null for a row in range means a title. Its pointers lead
 * into m_branches, so they must not be kept across setBranches.
 */
#include "git/views/BranchListModel.h"

namespace velmora::git::views {

BranchListModel::BranchListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void BranchListModel::setBranches(const QList<sites::GitBranch>& branches) {
    beginResetModel();
    m_branches.clear();
    m_rows.clear();
    // Local pass, then remote. The listing origin/a, main, dev gives the rows title, main, dev,
    // title, origin/a, and m_branches main, dev, origin/a.
    for (bool remote : {false, true}) {
        bool first = true;
        for (const sites::GitBranch& branch : branches) {
            if (branch.isRemote() != remote)
                continue;
            if (first)
                m_rows.append({remote ? QStringLiteral("Remote Branches") : QStringLiteral("Local Branches")});
            first = false;
            // The size is read before the append, so it is the position the branch is about to
            // get.
            m_rows.append({QString(), m_branches.size()});
            m_branches.append(branch);
        }
    }
    endResetModel();
}

const sites::GitBranch* BranchListModel::branchAt(const QModelIndex& index) const {
    // Title rows keep the default -1, which must not reach the lookup below.
    if (!index.isValid() || index.row() >= m_rows.size() || m_rows[index.row()].branch < 0)
        return nullptr;
    return &m_branches[m_rows[index.row()].branch];
}

QModelIndex BranchListModel::indexOf(const QString& name, bool remote) const {
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const sites::GitBranch* branch = branchAt(index(int(row)));
        // A local and a remote branch can share a name, so both parts must match; title rows give
        // null and are passed over.
        if (branch && branch->name() == name && branch->isRemote() == remote)
            return index(int(row));
    }
    return {};
}

int BranchListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BranchListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const sites::GitBranch* branch = branchAt(index);
    if (!branch) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_rows[index.row()].section;
        return role == IsSectionRole ? QVariant(true) : QVariant();
    }
    switch (role) {
    case Qt::DisplayRole: return branch->name();
    case Qt::AccessibleTextRole:
        return QString(branch->name() + (branch->isCurrentBranch() ? QStringLiteral(", current branch")
                                         : branch->isRemote()      ? QStringLiteral(", remote")
                                                                   : QString()));
    case IsSectionRole: return false;
    case IsRemoteRole: return branch->isRemote();
    case IsCurrentRole: return branch->isCurrentBranch();
    default: return {};
    }
}

Qt::ItemFlags BranchListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Titles stay enabled but cannot be selected.
    return branchAt(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

} // namespace velmora::git::views
