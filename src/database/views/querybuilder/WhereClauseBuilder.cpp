/*
 * Shows the query's conditions as removable rows and edits them by replacing the whole query. The
 * section reads the current query from m_query whenever it counts entries, makes a row, or builds
 * a changed list. Adding and removing both copy the condition list, change the copy and wrap it in
 * a new QueryAST through withConditions. The add path stores that result with m_query.set, while
 * the remove path hands it back to its caller.
 */
#include "database/views/querybuilder/WhereClauseBuilder.h"

#include "database/views/querybuilder/AddConditionSheet.h"
#include "database/views/querybuilder/BuilderWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

WhereClauseBuilder::WhereClauseBuilder(ActiveRecordModel baseModel, ModelRegistry& modelRegistry,
                                       QueryBinding& query, QWidget* parent)
    : BuilderSection({u"Where Conditions"_s, u"line.3.horizontal.decrease.circle"_s, u"Add Condition"_s,
                      u"slider.horizontal.3"_s, u"No conditions added"_s,
                      u"Add conditions to filter your results"_s},
                     std::move(baseModel), modelRegistry, query, parent) {
    // By now the object is a WhereClauseBuilder, so a virtual call made while rows are built
    // reaches the overrides below; during the base constructor it would not.
    rebuildRows();
}

size_t WhereClauseBuilder::entryCount() const {
    return m_query.query().conditions.size();
}

// The position counts from 0 and must be below entryCount(), since the index is unchecked. The row
// is told position + 1, so position 0 is announced as "Condition 1".
QWidget* WhereClauseBuilder::makeRow(size_t position, std::function<void()> onRemove) {
    return new ConditionRowView(m_query.query().conditions[position], int(position) + 1, std::move(onRemove),
                                this);
}

QDialog* WhereClauseBuilder::makeSheet() {
    return new AddConditionSheet(
        m_baseModel, m_registry,
        [this](const Condition& condition) {
            // The list is read when the sheet delivers its condition, not when the sheet is made,
            // so changes made in between are kept.
            std::vector<Condition> conditions = m_query.query().conditions;
            conditions.push_back(condition);
            m_query.set(withConditions(m_query.query(), std::move(conditions)));
        },
        this);
}

// Leaves m_query as it is and returns the changed query. The position must name an existing
// condition, because erasing at the end of a vector is undefined.
QueryAST WhereClauseBuilder::without(size_t position) const {
    std::vector<Condition> conditions = m_query.query().conditions;
    conditions.erase(conditions.begin() + qsizetype(position));
    return withConditions(m_query.query(), std::move(conditions));
}

ConditionRowView::ConditionRowView(const Condition& condition, int position, std::function<void()> onRemove,
                                   QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(u"Condition %1"_s.arg(position));
    QHBoxLayout* row = entryRowLayout(this, u"Remove Condition %1"_s.arg(position), std::move(onRemove));
    const QColor blue = ui::namedColor(ui::NamedColor::Blue);
    if (condition.logicalOperator) {
        QLabel* badge = colouredLabel(text(*condition.logicalOperator), TextStyle::Caption, blue, 700);
        // The badge style is appended to the label's existing style sheet, as setting it alone
        // would drop what colouredLabel put there. HexArgb keeps the 10% opacity in the colour
        // text.
        badge->setStyleSheet(badge->styleSheet() +
                             u"background: %1; border-radius: 4px; padding: 2px 6px;"_s.arg(
                                 ui::withOpacity(blue, 0.1).name(QColor::HexArgb)));
        badge->setAccessibleName(u"Logical Operator"_s);
        row->addWidget(badge);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* texts = new QHBoxLayout;
    texts->addWidget(colouredLabel(condition.field, TextStyle::Subheadline, blue, 500));
    texts->addWidget(
        ui::makeLabel(condition.conditionOperator.displayName(), TextStyle::Subheadline, nullptr, true));
    texts->addWidget(colouredLabel(condition.value.displayString(), TextStyle::Subheadline,
                                   ui::currentColors().text, 500));
    texts->addStretch(1);
    column->addLayout(texts);
    column->addWidget(twoLineCaption(condition.activeRecordClause(), u"ActiveRecord clause"_s));
    row->addLayout(column, 1);
}

} // namespace velmora::database::querybuilder
