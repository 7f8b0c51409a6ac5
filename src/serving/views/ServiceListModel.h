#pragma once

#include "serving/ServiceStatus.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace velmora::serving::views {

// The board's services as a list for the control center's sidebar.
class ServiceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, StateTextRole, PortTextRole, StateColorRole };

    using QAbstractListModel::QAbstractListModel;

    // Same ids in the same order: rows are updated in place, so the selection stays.
    void setServices(const QList<ServiceStatus>& services);
    const QList<ServiceStatus>& services() const { return m_services; }
    int rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ServiceStatus> m_services;
};

// Draws one sidebar row: type icon, name, status icon and text, port, and a status dot.
class ServiceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace velmora::serving::views
