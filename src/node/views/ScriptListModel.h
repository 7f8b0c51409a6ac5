#pragma once

#include "models/RuntimeEnums.h"
#include "node/PackageScripts.h"

#include <QAbstractListModel>
#include <QSet>

namespace velmora::node::views {

// The scripts the Scripts tab lists (already filtered by the search), with the run state of each
// and the package manager the command preview names.
class ScriptListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CommandRole = Qt::UserRole + 1, TypeRole, PreviewRole, IsRunningRole };

    explicit ScriptListModel(QObject* parent = nullptr);

    void setScripts(QList<PackageScript> scripts, PackageManager manager);
    void setRunning(const QSet<QString>& running);
    const PackageScript* scriptAt(const QModelIndex& index) const;
    QModelIndex indexOf(const QString& name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<PackageScript> m_scripts;
    PackageManager m_manager = PackageManager::Npm;
    QSet<QString> m_running;
};

} // namespace velmora::node::views
