/*
 * Holds a copy of the scripts to list and answers a view's queries about them by role. setScripts
 * replaces the whole list inside a model reset, while setRunning swaps only the set of running
 * names and reports the run state as changed from the first row to the last. data finds its row
 * through scriptAt, so an invalid index gives an empty value.
 */
#include "node/views/ScriptListModel.h"

namespace velmora::node::views {

ScriptListModel::ScriptListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void ScriptListModel::setScripts(QList<PackageScript> scripts, PackageManager manager) {
    beginResetModel();
    m_scripts = std::move(scripts);
    m_manager = manager;
    endResetModel();
}

void ScriptListModel::setRunning(const QSet<QString>& running) {
    m_running = running;
    if (!m_scripts.isEmpty())
        emit dataChanged(index(0), index(int(m_scripts.size()) - 1), {IsRunningRole});
}

// The pointer reaches into m_scripts, so it holds only until the next setScripts; look it up again
// after a reset.
const PackageScript* ScriptListModel::scriptAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= m_scripts.size())
        return nullptr;
    return &m_scripts[index.row()];
}

QModelIndex ScriptListModel::indexOf(const QString& name) const {
    for (qsizetype row = 0; row < m_scripts.size(); ++row)
        if (m_scripts[row].name == name)
            return index(int(row));
    return {};
}

int ScriptListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_scripts.size());
}

QVariant ScriptListModel::data(const QModelIndex& index, int role) const {
    const PackageScript* script = scriptAt(index);
    if (!script)
        return {};
    switch (role) {
    case Qt::DisplayRole: return script->name;
    case Qt::ToolTipRole:
    case CommandRole: return script->command;
    case Qt::AccessibleTextRole:
        return QString(script->name + QStringLiteral(", ") + rawValue(script->type) +
                       (m_running.contains(script->name) ? QStringLiteral(", running") : QString()));
    case TypeRole: return int(script->type);
    case PreviewRole: return commandPreview(m_manager, script->name);
    case IsRunningRole: return m_running.contains(script->name);
    default: return {};
    }
}

} // namespace velmora::node::views
