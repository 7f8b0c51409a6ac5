/*
 * Holds the history's commits in one flat list and serves their fields to the view by role. A
 * fresh load replaces the list through a model reset, while a further page is added as inserted
 * rows, so the view keeps its selection and scroll position.
 */
#include "git/views/CommitListModel.h"

namespace velmora::git::views {

CommitListModel::CommitListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void CommitListModel::setCommits(QList<sites::GitCommit> commits) {
    beginResetModel();
    m_commits = std::move(commits);
    endResetModel();
}

void CommitListModel::appendCommits(const QList<sites::GitCommit>& commits) {
    // An empty page would give a last row before the first, which beginInsertRows does not accept.
    if (commits.isEmpty())
        return;
    // Both ends are inclusive: 37 commits added to 100 are rows 100 to 136.
    beginInsertRows({}, int(m_commits.size()), int(m_commits.size() + commits.size() - 1));
    m_commits.append(commits);
    endInsertRows();
}

const sites::GitCommit* CommitListModel::commitAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_commits.size())
        return nullptr;
    // Points into m_commits, so use it before the list next changes.
    return &m_commits[index.row()];
}

QModelIndex CommitListModel::indexOf(const QUuid& id) const {
    for (qsizetype row = 0; row < m_commits.size(); ++row)
        if (m_commits[row].id() == id)
            return index(int(row));
    return {};
}

int CommitListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_commits.size());
}

QVariant CommitListModel::data(const QModelIndex& index, int role) const {
    const sites::GitCommit* commit = commitAt(index);
    if (!commit)
        return {};
    switch (role) {
    case Qt::DisplayRole: return commit->message();
    case Qt::ToolTipRole: return commit->message();
    case Qt::AccessibleTextRole:
        return QString(commit->shortHash() + QStringLiteral(" ") + commit->message() + QStringLiteral(", ") +
                       commit->author());
    case ShortHashRole: return commit->shortHash();
    case AuthorRole: return commit->author();
    case DateRole: return commit->date();
    case HashRole: return commit->hash();
    default: return {};
    }
}

} // namespace velmora::git::views
