/*
 * Supplies the query's joins to BuilderSection and draws each one as a row. Adding and removing
 * follow the same path: copy the join list, change the copy and send a whole new query through the
 * binding. The binding's changed signal then redraws the rows, so neither edit touches the row
 * layout directly.
 */
#include "database/views/querybuilder/JoinBuilderView.h"

#include "database/views/querybuilder/AddJoinSheet.h"
#include "database/views/querybuilder/BuilderWidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

JoinBuilderView::JoinBuilderView(ActiveRecordModel baseModel, ModelRegistry& modelRegistry,
                                 QueryBinding& query, QWidget* parent)
    : BuilderSection({u"Joins"_s, u"link"_s, u"Add Join"_s, u"link.circle.fill"_s, u"No joins added"_s,
                      u"Add joins to combine data from multiple tables"_s},
                     std::move(baseModel), modelRegistry, query, parent) {
    // By now the overrides of this class are in place, so the virtual calls inside rebuildRows
    // reach them.
    rebuildRows();
}

size_t JoinBuilderView::entryCount() const {
    return m_query.query().joins.size();
}

QWidget* JoinBuilderView::makeRow(size_t position, std::function<void()> onRemove) {
    // Names count from 1 while positions count from 0, so the first row is "Join 1" with a "Remove
    // Join 1" button.
    return new JoinRowView(m_query.query().joins[position], int(position) + 1, std::move(onRemove), this);
}

QDialog* JoinBuilderView::makeSheet() {
    return new AddJoinSheet(
        m_baseModel, m_registry,
        [this](const Join& join) {
            // The list is read when the sheet calls back, not when it opens, so changes made to
            // the joins in between are kept.
            std::vector<Join> joins = m_query.query().joins;
            joins.push_back(join);
            m_query.set(withJoins(m_query.query(), std::move(joins)));
        },
        this);
}

QueryAST JoinBuilderView::without(size_t position) const {
    std::vector<Join> joins = m_query.query().joins;
    // The position must be below the size of the list, which the callback in rebuildRows checks
    // first. Position 1 of three joins leaves the first and the third in their order.
    joins.erase(joins.begin() + qsizetype(position));
    return withJoins(m_query.query(), std::move(joins));
}

JoinRowView::JoinRowView(const Join& join, int position, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(u"Join %1"_s.arg(position));
    const JoinPresentation shown = joinPresentation(join);
    QHBoxLayout* row = entryRowLayout(this, u"Remove Join %1"_s.arg(position), std::move(onRemove));
    QLabel* symbol = symbolLabel(shown.symbol, ui::namedColor(shown.color), 20);
    symbol->setFixedWidth(24);
    row->addWidget(symbol);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->addWidget(colouredLabel(shown.kindLabel, TextStyle::Subheadline, ui::currentColors().text, 500));
    title->addWidget(
        colouredLabel(shown.target, TextStyle::Subheadline, ui::namedColor(ui::NamedColor::Blue), 500));
    title->addStretch(1);
    column->addLayout(title);
    // For a custom join the detail is its whole SQL text, so a long statement wraps and is cut
    // after the second line.
    column->addWidget(twoLineCaption(shown.detail, u"Join detail"_s));
    row->addLayout(column, 1);
}

} // namespace velmora::database::querybuilder
