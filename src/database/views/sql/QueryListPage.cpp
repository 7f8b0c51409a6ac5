/*
 * Lays out a list tab and keeps its parts in step with the model. Model changes and moves of the
 * current row both end in refresh(), which chooses between empty state and list and updates the
 * action buttons. Clicks and Return leave the page as the same signal, and the owner adds row
 * actions after construction.
 */
#include "database/views/sql/QueryListPage.h"

#include "ui/RowButtons.h"
#include "ui/Widgets.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora::database::views {

// The delegate is parented to m_list, so m_list must stay declared before m_delegate: members are
// initialised in declaration order. The model must not be null, and the list view does not take
// ownership of it.
QueryListPage::QueryListPage(const Setup& setup, QAbstractItemModel* model, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
    , m_empty(setup.emptyTitle.isEmpty()
                  ? nullptr
                  : new ui::EmptyState(setup.emptySymbol, setup.emptyTitle, setup.emptyDescription, this))
    , m_list(new QListView(this))
    , m_delegate(new QueryRowDelegate(setup.kind, m_list))
    , m_rowActions(new QWidget(this)) {
    setAccessibleName(setup.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QFrame(this);
    auto* row = new QHBoxLayout(header);
    row->addWidget(ui::makeLabel(setup.title, ui::TextStyle::Headline, header));
    row->addStretch();
    if (!setup.headerButton.isEmpty()) {
        m_headerButton = ui::makeButton(setup.headerButton, ui::ButtonKind::Bordered, header);
        ui::setSmallControl(m_headerButton);
        row->addWidget(m_headerButton);
    }
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(this));

    m_list->setAccessibleName(setup.listName);
    m_list->setModel(model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    connect(m_list, &QListView::clicked, this, &QueryListPage::rowChosen);
    ui::activateOnReturn(m_list, [this] {
        if (m_list->currentIndex().isValid())
            emit rowChosen(m_list->currentIndex());
    });
    if (m_empty)
        m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    layout->addWidget(m_stack, 1);

    auto* actions = new QHBoxLayout(m_rowActions);
    actions->setContentsMargins(12, 6, 12, 6);
    actions->addStretch();
    layout->addWidget(m_rowActions);
    m_rowActions->hide();

    // Connected after setModel(), so on a reset the view has already dropped its current index
    // when refresh() reads it.
    connect(model, &QAbstractItemModel::modelReset, this, &QueryListPage::refresh);
    connect(model, &QAbstractItemModel::rowsInserted, this, &QueryListPage::refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &QueryListPage::refresh);
    // setModel() creates the selection model, so this connection has to follow it. The buttons are
    // refreshed before listeners hear of the new row.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        refresh();
        emit currentRowChanged(index);
    });
    refresh();
}

bool QueryListPage::showsEmptyState() const {
    return m_empty && m_stack->currentWidget() == m_empty;
}

// The row is looked up at click time, so one button serves whichever row is current then. The
// closing refresh() can hide the bar again if the model is empty.
QPushButton* QueryListPage::addRowAction(const QString& text, std::function<void(const QModelIndex&)> action) {
    auto* button = ui::makeButton(text, ui::ButtonKind::Bordered, m_rowActions);
    ui::setSmallControl(button);
    static_cast<QHBoxLayout*>(m_rowActions->layout())->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        const QModelIndex index = m_list->currentIndex();
        if (index.isValid())
            action(index);
    });
    m_actionButtons << button;
    m_rowActions->show();
    refresh();
    return button;
}

// Measures the old and the new text and keeps the larger width, so the button never shrinks. If
// "Favorite" needs 70 pixels and "Unfavorite" 84, it grows to 84 and stays there when the text
// changes back.
void QueryListPage::setRowActionLabel(QPushButton* button, const QString& text) {
    button->setMinimumWidth(std::max(button->minimumWidth(), button->sizeHint().width()));
    button->setText(text);
    button->setMinimumWidth(std::max(button->minimumWidth(), button->sizeHint().width()));
    button->setAccessibleName(text);
}

void QueryListPage::refresh() {
    const bool empty = m_list->model()->rowCount() == 0;
    // Without an empty state the list stays visible even with no rows. The cast gives both
    // branches a common pointer type.
    m_stack->setCurrentWidget(empty && m_empty ? static_cast<QWidget*>(m_empty) : m_list);
    const bool hasRow = m_list->currentIndex().isValid();
    for (QPushButton* button : m_actionButtons)
        button->setEnabled(hasRow);
    m_rowActions->setVisible(!m_actionButtons.isEmpty() && !empty);
}

} // namespace velmora::database::views
