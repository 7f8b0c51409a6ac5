#pragma once

#include "packages/NodePackages.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>

namespace velmora::packages::views {

// The packages the Packages tab shows (already filtered and searched), with which are updating.
class PackageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setPackages(const QList<PackageInfo>& packages, const QSet<QString>& updating);
    const PackageInfo* packageAt(const QModelIndex& index) const;
    bool isUpdating(const PackageInfo& package) const { return m_updating.contains(package.name); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<PackageInfo> m_packages;
    QSet<QString> m_updating;
};

// One package: the name with its "DEV" and "OUTDATED" badges, "Current: " and "Latest: ", the
// description and, for an outdated package, the update button.
class PackageRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void updateClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace velmora::packages::views
