/*
 * Lets the user put together a list of filters, each with a column, an operator and a value. The
 * panel's m_filters is the list itself, and the row widgets are views made from it. A change in a
 * row travels up as a whole DataFilter, replaces the entry at that row's index and is then
 * announced to the outside. Whatever adds or removes entries must call rebuild() before emitting,
 * because the rows hold fixed indices into the list.
 */
#include "database/views/records/RecordFilterPanel.h"
#include "ui/AccessibleRole.h"

#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace velmora::database::records {

// The switch has no default, so a compiler can warn when a new operator lacks a label; a value
// outside the cases gives an empty text.
QString operatorLabel(FilterOperator op) {
    switch (op) {
    case FilterOperator::Equals:
        return QObject::tr("Equals");
    case FilterOperator::NotEquals:
        return QObject::tr("Not Equals");
    case FilterOperator::Contains:
        return QObject::tr("Contains");
    case FilterOperator::StartsWith:
        return QObject::tr("Starts With");
    case FilterOperator::EndsWith:
        return QObject::tr("Ends With");
    case FilterOperator::IsNull:
        return QObject::tr("Is Null");
    case FilterOperator::IsNotNull:
        return QObject::tr("Is Not Null");
    }
    return {};
}

namespace {
// The two null tests compare with nothing, so their rows hide the value field.
bool takesValue(FilterOperator op) {
    return op != FilterOperator::IsNull && op != FilterOperator::IsNotNull;
}
} // namespace

FilterRowView::FilterRowView(const DataFilter& filter, const std::vector<ColumnInfo>& columns,
                             QWidget* parent)
    : QWidget(parent)
    , m_column(new ui::ComboBox(this))
    , m_operator(new ui::ComboBox(this))
    , m_value(new QLineEdit(filter.value, this))
    , m_remove(new QToolButton(this))
    , m_columnName(filter.column) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_column->setAccessibleName(tr("Column"));
    m_column->setFixedWidth(120);
    for (const ColumnInfo& c : columns)
        m_column->addItem(c.name, c.name);
    // findData() gives -1 for a column that is not among the choices, and the picker then shows no
    // selection. m_columnName still holds the name, so filter() goes on returning it until the
    // user picks another column.
    m_column->setCurrentIndex(m_column->findData(filter.column));
    m_operator->setAccessibleName(tr("Operator"));
    m_operator->setFixedWidth(120);
    // The operator travels as an int in the item's data, and filter() casts it back, so the order
    // and the labels of the entries carry no meaning.
    for (FilterOperator op : allFilterOperators)
        m_operator->addItem(operatorLabel(op), int(op));
    m_operator->setCurrentIndex(m_operator->findData(int(filter.filterOperator)));
    m_value->setPlaceholderText(tr("Value"));
    m_value->setAccessibleName(tr("Value"));
    m_value->setFixedWidth(120);
    m_value->setVisible(takesValue(filter.filterOperator));
    m_remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), ui::namedColor(ui::NamedColor::Red)));
    m_remove->setAutoRaise(true);
    m_remove->setAccessibleName(tr("Remove Filter"));
    m_remove->setToolTip(tr("Remove Filter"));
    layout->addWidget(m_column);
    layout->addWidget(m_operator);
    layout->addWidget(m_value);
    layout->addWidget(m_remove);
    layout->addStretch(1);

    // The signals are connected only now, after the pickers have their initial selection, so
    // building a row reports nothing.
    connect(m_column, &QComboBox::currentIndexChanged, this, [this] {
        m_columnName = m_column->currentData().toString();
        report();
    });
    connect(m_operator, &QComboBox::currentIndexChanged, this, [this] {
        // "this->" is needed because the constructor's parameter has the same name as the method.
        // Hiding the field keeps its text, so going to "Is Null" and back to "Equals" shows the
        // old value again.
        m_value->setVisible(takesValue(this->filter().filterOperator));
        report();
    });
    connect(m_value, &QLineEdit::textEdited, this, [this] { report(); });
    connect(m_remove, &QToolButton::clicked, this, &FilterRowView::removeRequested);
}

DataFilter FilterRowView::filter() const {
    return {m_columnName, FilterOperator(m_operator->currentData().toInt()), m_value->text()};
}

void FilterRowView::report() {
    emit updated(filter());
}

RecordFilterPanel::RecordFilterPanel(QWidget* parent)
    : QWidget(parent)
    , m_rowsLayout(new QVBoxLayout)
    , m_empty(ui::makeLabel(tr("No filters applied"), ui::TextStyle::Caption, nullptr, true))
    , m_clear(ui::makeButton(tr("Clear All"), ui::ButtonKind::Plain))
    , m_add(ui::makeButton(tr("Add Filter"), ui::ButtonKind::Bordered)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(ui::makeLabel(tr("Filters"), ui::TextStyle::Subheadline));
    header->addStretch(1);
    header->addWidget(m_clear);
    layout->addLayout(header);
    QFont italic = m_empty->font();
    italic.setItalic(true);
    m_empty->setFont(italic);
    layout->addWidget(m_empty);
    m_rowsLayout->setSpacing(4);
    layout->addLayout(m_rowsLayout);
    ui::setSmallControl(m_add);
    auto* footer = new QHBoxLayout;
    footer->addWidget(m_add);
    footer->addStretch(1);
    layout->addLayout(footer);

    // A new entry starts with the first known column, "Equals" and no value; with the columns id
    // and name that is id. Without any columns its name is empty.
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_filters.push_back(
            {m_columns.empty() ? QString() : m_columns.front().name, FilterOperator::Equals, {}});
        rebuild();
        emit filtersEdited();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // The list and the rows are brought up to date before the signals go out, so a listener
        // that calls filters() sees the empty list.
        m_filters.clear();
        rebuild();
        emit filtersEdited();
        emit filtersChanged();
    });
    rebuild();
}

// Rows fill their column picker only when built, so new columns need new rows. The filters are
// kept, even those on a column that is gone, and no signal is sent.
void RecordFilterPanel::setColumns(std::vector<ColumnInfo> columns) {
    m_columns = std::move(columns);
    rebuild();
}

void RecordFilterPanel::rebuild() {
    // A row may be the sender of the change being handled: it goes once the event is done.
    for (FilterRowView* row : std::as_const(m_rows)) {
        // Hidden at once, since the deletion comes later and the old row would otherwise stay on
        // screen beside its replacement.
        row->hide();
        m_rowsLayout->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    for (size_t i = 0; i < m_filters.size(); ++i) {
        auto* row = new FilterRowView(m_filters[i], m_columns, this);
        // Stores the entry without rebuilding, so the field being typed in keeps its focus and
        // cursor. The index i stays right because every insertion or removal makes new rows.
        connect(row, &FilterRowView::updated, this, [this, i](const DataFilter& f) {
            m_filters[i] = f;
            emit filtersEdited();
            emit filtersChanged();
        });
        connect(row, &FilterRowView::removeRequested, this, [this, i] {
            // Removing entry 0 of three moves entries 1 and 2 to 0 and 1; the rebuild gives their
            // new rows the matching indices.
            m_filters.erase(m_filters.begin() + qsizetype(i));
            rebuild();
            emit filtersEdited();
            emit filtersChanged();
        });
        m_rowsLayout->addWidget(row);
        m_rows << row;
    }
    // Runs in the constructor's first rebuild too, so an empty panel starts with the hint visible
    // and "Clear All" disabled.
    m_empty->setVisible(m_filters.empty());
    m_clear->setEnabled(!m_filters.empty());
}

} // namespace velmora::database::records
