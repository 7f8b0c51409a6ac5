/*
 * Turns the manager's active sessions into a flat list model by keeping its own copy of the
 * session list. On sessionsChanged, reload compares the two lists and, when they differ, replaces
 * the copy inside a model reset. A listed session's activeChanged and historyChanged lead to
 * sessionChanged, which finds the row by pointer and reports it, so that views ask data again.
 */
#include "debug/DebugSessionListModel.h"

namespace velmora::debug {

DebugSessionListModel::DebugSessionListModel(DebugManager& manager, QObject* parent)
    : QAbstractListModel(parent)
    , m_manager(manager) {
    connect(&manager, &DebugManager::sessionsChanged, this, &DebugSessionListModel::reload);
    reload();
}

void DebugSessionListModel::reload() {
    // The same sessions in the same order need no reset, which would cost attached views their
    // selection and current row.
    if (m_sessions == m_manager.activeSessions())
        return;
    beginResetModel();
    // Sessions that stay listed are connected again below; without this, each reload would leave
    // them with one more pair of connections.
    for (const SessionPtr& session : std::as_const(m_sessions))
        session->disconnect(this);
    m_sessions = m_manager.activeSessions();
    for (const SessionPtr& session : std::as_const(m_sessions)) {
        const DebugSession* raw = session.get();
        // With the model as context, Qt runs the lambda in the model's thread and queues a signal
        // sent from another one. Such a call can arrive after the session left the list: `raw` is
        // then only compared in rowOf, which gives -1.
        connect(raw, &DebugSession::activeChanged, this, [this, raw] { sessionChanged(raw); });
        connect(raw, &DebugSession::historyChanged, this, [this, raw] { sessionChanged(raw); });
    }
    endResetModel();
}

void DebugSessionListModel::sessionChanged(const DebugSession* session) {
    const int row = rowOf(session);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

int DebugSessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_sessions.size());
}

QVariant DebugSessionListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DebugSession& session = *m_sessions[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return session.processName();
    case Qt::AccessibleTextRole:
        return QString(session.processName() + QStringLiteral(", ") + session.siteName() +
                       QStringLiteral(", PID ") + QString::number(session.pid()));
    case SiteNameRole:
        return session.siteName();
    case PidRole:
        return session.pid();
    case ActiveRole:
        return session.isActive();
    case CreatedAtRole:
        return session.createdAt();
    case CommandCountRole:
        return qlonglong(session.commandHistory().size());
    default:
        return {};
    }
}

SessionPtr DebugSessionListModel::sessionAt(int row) const {
    return row >= 0 && row < m_sessions.size() ? m_sessions[row] : nullptr;
}

int DebugSessionListModel::rowOf(const DebugSession* session) const {
    for (int row = 0; row < m_sessions.size(); ++row)
        if (m_sessions[row].get() == session)
            return row;
    return -1;
}

QString DebugSessionListModel::commandCountText(qsizetype count) {
    return count > 0 ? QString::number(count) + QStringLiteral(" commands") : QString();
}

} // namespace velmora::debug
