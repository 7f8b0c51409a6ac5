#pragma once

#include "deploy/DeploymentRecords.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>

namespace velmora::deploy::views {

// The records of one repository (all records when no repository is given), in the order given:
// a record belongs when it carries a repository whose path equals the given one exactly.
QList<DeploymentRecord> filteredHistory(const QList<DeploymentRecord>& history,
                                        const std::optional<GitRepository>& repository);

// Deployment records as a list, one row each.
class DeploymentHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(QList<DeploymentRecord> records);
    const DeploymentRecord* recordAt(const QModelIndex& index) const;
    const QList<DeploymentRecord>& records() const { return m_records; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<DeploymentRecord> m_records;
};

// Draws a history row as a card: the status symbol; the target's name with its environment badge
// and the start time; the commit's short hash and message; the status word with the duration, and
// an "Open" button when the deployment left an address.
class DeploymentHistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kOpenButton = 1;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The card's rectangle inside a row, and where the "Open" button sits in it.
    static QRect cardRect(const QRect& row);
    static QRect openButtonRect(const QRect& row);

signals:
    void openRequested(const QModelIndex& index);
};

} // namespace velmora::deploy::views
