#pragma once

#include "debug/DebugManager.h"

#include <QAbstractListModel>

namespace velmora::debug {

// The live sessions of the debug manager, in its order, for the Debug screen's sidebar. Follows
// the manager's list and each session's changes, on the main thread.
class DebugSessionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SiteNameRole = Qt::UserRole + 1,
        PidRole,
        ActiveRole,
        CreatedAtRole,
        CommandCountRole,
    };

    explicit DebugSessionListModel(DebugManager& manager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    SessionPtr sessionAt(int row) const;
    int rowOf(const DebugSession* session) const; // -1 when it is not listed
    // "12 commands" (also for one), empty without commands.
    static QString commandCountText(qsizetype count);

private:
    void reload();
    void sessionChanged(const DebugSession* session);

    DebugManager& m_manager;
    QList<SessionPtr> m_sessions;
};

} // namespace velmora::debug
