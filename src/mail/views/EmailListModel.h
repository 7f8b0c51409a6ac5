#pragma once

#include "mail/EmailRecords.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace velmora::mail {

// The inbox list: the store's filtered messages, one row each.
class EmailListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EmailRole = Qt::UserRole + 1, IdRole };

    using QAbstractListModel::QAbstractListModel;

    void setEmails(QList<Email> emails);
    const QList<Email>& emails() const { return m_emails; }
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Email> m_emails;
};

// Draws one inbox row: the unread dot, subject and age; the sender and the site badge; and the
// attachment count when there are attachments.
class EmailRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // "From: " and the sender's name when one is given (even an empty one), else the address.
    static QString senderText(const Email& email);
};

} // namespace velmora::mail
