#pragma once

#include "sites/git/GitRecords.h"

#include <QAbstractListModel>

namespace velmora::git::views {

// The branches tab's list: "Local Branches" then "Remote Branches", each section only when it has
// entries, the branches in the listing's order.
class BranchListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IsSectionRole = Qt::UserRole + 1, IsRemoteRole, IsCurrentRole };

    explicit BranchListModel(QObject* parent = nullptr);

    void setBranches(const QList<sites::GitBranch>& branches);
    const sites::GitBranch* branchAt(const QModelIndex& index) const;
    QModelIndex indexOf(const QString& name, bool remote) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        QString section; // set on section rows
        qsizetype branch = -1;
    };
    QList<sites::GitBranch> m_branches;
    QList<Row> m_rows;
};

} // namespace velmora::git::views
