#pragma once

#include "packages/EnvFile.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>

namespace velmora::packages::views {

// The variables of the Environment tab, in list order, with which values are shown.
class EnvVariableModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Each row shows its own copy of the entry (edited text stays until the list is read again).
    void setVariables(const EnvironmentVariables& variables, const QHash<QUuid, EnvironmentVariable>& rowCopies);
    void setRevealed(const QSet<QUuid>& revealed, bool showAll);
    const EnvironmentVariable* variableAt(const QModelIndex& index) const;
    bool isValueShown(const EnvironmentVariable& variable) const;
    bool showsEye(const EnvironmentVariable& variable) const { return !variable.value.isEmpty() && !m_showAll; }
    QModelIndex indexOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    EnvironmentVariables m_rows;
    QSet<QUuid> m_revealed;
    bool m_showAll = false;
};

enum class EnvRowAction { ToggleValue = 1, Edit, Delete };

// "Show value"/"Hide value" (only for a non-empty value while Show Values is off), "Edit" and
// "Delete".
QList<EnvRowAction> envRowActions(const EnvVariableModel& model, const EnvironmentVariable& variable);
QString envActionTitle(EnvRowAction action, bool valueShown);

// The row: the name, then the value, "(empty)" or eight bullets, and its buttons.
class EnvRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void actionClicked(const QModelIndex& index, EnvRowAction action);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace velmora::packages::views
