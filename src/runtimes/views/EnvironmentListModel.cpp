/*
 * Presents environment records as a flat list whose rows repaint when a record or its running
 * installation changes. Setting the list connects each record to the model, and a record's change
 * signal leads to a data change for its row alone. The same path looks for a running task, so an
 * installation that starts after the list was set is picked up too. Rows are weak pointers, which
 * lets a record be destroyed before the next list arrives.
 */
#include "runtimes/views/EnvironmentListModel.h"

#include "models/InstallationTask.h"
#include "models/RuntimeEnvironment.h"

namespace velmora::runtimes::views {

EnvironmentListModel::EnvironmentListModel(TaskLookup activeTask, QObject* parent)
    : QAbstractListModel(parent),
      m_activeTask(std::move(activeTask)) {}

void EnvironmentListModel::rowChanged(RuntimeEnvironment* environment) {
    const int row = rowOf(environment);
    // A task stays connected after its environment has been filtered out of the list, so a change
    // for a row no longer shown is expected here.
    if (row < 0)
        return;
    watchTask(environment);
    emit dataChanged(index(row), index(row));
}

// A task lives only while its installation runs; its progress changes repaint the row.
void EnvironmentListModel::watchTask(RuntimeEnvironment* environment) {
    if (!m_activeTask || !environment->isInstalling())
        return;
    InstallationTask* task = m_activeTask(environment->id());
    // This runs on every change of the record; without the set, each run would add another
    // connection and one progress step would repaint the row several times.
    if (!task || m_watched.contains(task))
        return;
    m_watched.insert(task);
    QPointer<RuntimeEnvironment> guard(environment);
    connect(task, &PersistentModel::changed, this, [this, guard] {
        if (guard)
            rowChanged(guard);
    });
    // Forgets the address with the task, because a later task could be allocated at the same place
    // and would then be taken as already watched.
    connect(task, &QObject::destroyed, this, [this, task] { m_watched.remove(task); });
}

void EnvironmentListModel::setEnvironments(const QList<RuntimeEnvironment*>& environments) {
    // The order counts as well: the same records in another sequence cause a reset. A destroyed
    // record reads as null, so it differs from any live one in its place.
    bool same = environments.size() == m_rows.size();
    for (int i = 0; same && i < environments.size(); ++i)
        same = m_rows[i].data() == environments[i];
    if (same)
        return;
    beginResetModel();
    // A record that stays in the new list is connected again below, so its old connection has to
    // go or it would signal twice.
    for (const auto& row : m_rows)
        if (row)
            disconnect(row, nullptr, this, nullptr);
    m_rows.clear();
    for (RuntimeEnvironment* environment : environments) {
        m_rows.append(environment);
        connect(environment, &PersistentModel::changed, this, [this, environment] { rowChanged(environment); });
        watchTask(environment);
    }
    endResetModel();
}

RuntimeEnvironment* EnvironmentListModel::environmentAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].data() : nullptr;
}

int EnvironmentListModel::rowOf(const RuntimeEnvironment* environment) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].data() == environment)
            return i;
    return -1;
}

int EnvironmentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EnvironmentListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A destroyed record keeps its row, with empty data, until the next list is set.
    const RuntimeEnvironment* environment = m_rows[index.row()].data();
    if (!environment)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return environment->name();
    case SummaryRole:
        return environment->runtimeType() == RuntimeType::Ruby ? environment->rubySummary()
                                                                : environment->nodeSummary();
    case StatusRole:
        return int(environment->installationStatus());
    case ActiveRole:
        return environment->isActive();
    case RuntimeRole:
        return int(environment->runtimeType());
    case EnvironmentRole:
        return QVariant::fromValue(static_cast<QObject*>(const_cast<RuntimeEnvironment*>(environment)));
    default:
        return {};
    }
}

QHash<int, QByteArray> EnvironmentListModel::roleNames() const {
    auto names = QAbstractListModel::roleNames();
    names.insert(SummaryRole, "summary");
    names.insert(StatusRole, "status");
    names.insert(ActiveRole, "active");
    names.insert(RuntimeRole, "runtime");
    return names;
}

} // namespace velmora::runtimes::views
