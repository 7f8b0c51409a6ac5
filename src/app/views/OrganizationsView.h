#pragma once

#include "platform/Result.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class QListView;
class QPushButton;
class QStackedWidget;

namespace velmora {

class ModelContext;
class Organization;
class ProjectSite;

// The organizations sorted by name, each with the number of its sites.
class OrganizationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ColorRole = Qt::UserRole + 1, CountRole, CountTextRole, OrganizationRole };

    explicit OrganizationListModel(ModelContext& context, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    Organization* organizationAt(int row) const;
    // "1 site", "0 sites", "2 sites".
    static QString countText(int count);
    void reload();

private:
    void queueReload();

    ModelContext& m_context;
    QList<QPointer<Organization>> m_organizations;
    QList<int> m_counts;
    QList<QMetaObject::Connection> m_connections;
    bool m_reloadQueued = false;
};

// Paints a row: the colour dot and the name over its site count; the row's "Edit" button is a real
// button the view places at the end.
class OrganizationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    static QRect editButtonRect(const QRect& row);
};

// The Organizations screen: the list with add, edit and delete, and an empty state. When it comes on
// screen with no organizations it creates "Personal" and "Work".
class OrganizationManagementView : public QWidget {
    Q_OBJECT
public:
    OrganizationManagementView(ModelContext& context, QWidget* parent = nullptr);

    QListView* list() const { return m_list; }
    QPushButton* editButton(int row) const;
    OrganizationListModel& listModel() { return m_model; }

    void createDefaultOrganizationsIfNeeded();
    Result<void, QString> addOrganization(const QString& name, const QString& color);
    void deleteOrganizations(QList<int> rows);
    void showAddSheet();
    void showEditSheet(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateBody();
    void reportSaveError(const QString& what, const QString& error);
    void showContextMenu(const QPoint& position);

    ModelContext& m_context;
    OrganizationListModel m_model;
    QStackedWidget* m_body;
    QListView* m_list;
    QString m_newName;
    QString m_newColor;
};

} // namespace velmora
