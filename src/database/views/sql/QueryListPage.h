#pragma once

#include "database/views/sql/QueryRowDelegate.h"

#include <QWidget>

#include <functional>

class QAbstractItemModel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velmora::ui {
class EmptyState;
}

namespace velmora::database::views {

// One of the SQL editor's list tabs: a header with its title and an optional header button, a
// divider, then the empty state while the model has no rows, otherwise the list. Below the list,
// real buttons run the row actions on the current row, so the keyboard and assistive tools reach
// what the row's small symbol buttons do. Return on a row chooses it, as a click does.
class QueryListPage : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString title;
        QString headerButton; // none when empty
        // The empty state; a list that is never empty has none (an empty title).
        QString emptySymbol;
        QString emptyTitle;
        QString emptyDescription;
        QString listName;
        QueryRowDelegate::Kind kind = QueryRowDelegate::Kind::History;
    };

    QueryListPage(const Setup& setup, QAbstractItemModel* model, QWidget* parent);

    QListView* list() const { return m_list; }
    QueryRowDelegate* delegate() const { return m_delegate; }
    QPushButton* headerButton() const { return m_headerButton; }
    bool showsEmptyState() const;

    // A button under the list acting on the current row; `label` may follow the row (a heart that
    // says "Favorite" or "Unfavorite").
    QPushButton* addRowAction(const QString& text, std::function<void(const QModelIndex&)> action);
    void setRowActionLabel(QPushButton* button, const QString& text);

signals:
    void rowChosen(const QModelIndex& index);
    void currentRowChanged(const QModelIndex& index);

private:
    void refresh();

    QStackedWidget* m_stack;
    ui::EmptyState* m_empty;
    QListView* m_list;
    QueryRowDelegate* m_delegate;
    QPushButton* m_headerButton = nullptr;
    QWidget* m_rowActions;
    QList<QPushButton*> m_actionButtons;
};

} // namespace velmora::database::views
