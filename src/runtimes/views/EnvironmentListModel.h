#pragma once

#include "models/RuntimeEnvironment.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>

namespace velmora {
class InstallationTask;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::runtimes::views {

// The shown environments, one row each. The screen sets the filtered list; a record's own change
// repaints only its row.
class EnvironmentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EnvironmentRole = Qt::UserRole + 1, SummaryRole, StatusRole, ActiveRole, RuntimeRole };

    using TaskLookup = std::function<InstallationTask*(const QUuid&)>;
    // `activeTask` finds an installing environment's running task, whose progress repaints its row.
    explicit EnvironmentListModel(TaskLookup activeTask = {}, QObject* parent = nullptr);

    // Replaces the rows when the list differs (by record) from the shown one.
    void setEnvironments(const QList<RuntimeEnvironment*>& environments);
    RuntimeEnvironment* environmentAt(int row) const;
    int rowOf(const RuntimeEnvironment* environment) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void rowChanged(RuntimeEnvironment* environment);
    void watchTask(RuntimeEnvironment* environment);

    TaskLookup m_activeTask;
    QSet<InstallationTask*> m_watched;
    QList<QPointer<RuntimeEnvironment>> m_rows;
};

} // namespace velmora::runtimes::views
