#include "database/views/querybuilder/WhereClauseBuilder.h"

#include "database/views/querybuilder/AddConditionSheet.h"
#include "database/views/querybuilder/BuilderWidgets.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

WhereClauseBuilder::WhereClauseBuilder(ActiveRecordModel baseModel, ModelRegistry& modelRegistry,
                                       QueryBinding& query, QWidget* parent)
    : QWidget(parent)
    , m_baseModel(std::move(baseModel))
    , m_registry(modelRegistry)
    , m_query(query)
    , m_rows(new QVBoxLayout) {
    setAccessibleName(u"Where Conditions"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QPushButton* add = nullptr;
    layout->addLayout(sectionHeader(u"line.3.horizontal.decrease.circle"_s, u"Where Conditions"_s,
                                    u"Add Condition"_s, &add));
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);
    connect(add, &QPushButton::clicked, this, &WhereClauseBuilder::openAddCondition);
    connect(&m_query, &QueryBinding::changed, this, &WhereClauseBuilder::rebuildRows);
    rebuildRows();
}

void WhereClauseBuilder::openAddCondition() {
    if (m_sheet)
        return;
    m_sheet = new AddConditionSheet(m_baseModel, m_registry, [this](const Condition& condition) {
        std::vector<Condition> conditions = m_query.query().conditions;
        conditions.push_back(condition);
        m_query.set(withConditions(m_query.query(), std::move(conditions)));
    }, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void WhereClauseBuilder::removeAt(size_t position) {
    std::vector<Condition> conditions = m_query.query().conditions;
    if (position >= conditions.size())
        return; // a row of a list that has changed since it was drawn
    conditions.erase(conditions.begin() + qsizetype(position));
    m_query.set(withConditions(m_query.query(), std::move(conditions)));
}

void WhereClauseBuilder::rebuildRows() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto& conditions = m_query.query().conditions;
    if (conditions.empty()) {
        m_rows->addWidget(emptyCard(u"slider.horizontal.3"_s, u"No conditions added"_s,
                                    u"Add conditions to filter your results"_s, this));
        return;
    }
    for (size_t i = 0; i < conditions.size(); ++i)
        m_rows->addWidget(new ConditionRowView(conditions[i], int(i) + 1, [this, i] { removeAt(i); }, this));
}

ConditionRowView::ConditionRowView(const Condition& condition, int position, std::function<void()> onRemove,
                                   QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(u"Condition %1"_s.arg(position));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ui::Card(this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout;
    card->contentLayout()->setContentsMargins(12, 8, 12, 8);
    card->contentLayout()->addLayout(row);

    const QColor blue = ui::namedColor(ui::NamedColor::Blue);
    if (condition.logicalOperator) {
        QLabel* badge = colouredLabel(text(*condition.logicalOperator), TextStyle::Caption, blue, 700);
        badge->setStyleSheet(badge->styleSheet() + u"background: %1; border-radius: 4px; padding: 2px 6px;"_s.arg(
                                                       ui::withOpacity(blue, 0.1).name(QColor::HexArgb)));
        badge->setAccessibleName(u"Logical Operator"_s);
        row->addWidget(badge);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* texts = new QHBoxLayout;
    texts->addWidget(colouredLabel(condition.field, TextStyle::Subheadline, blue, 500));
    texts->addWidget(ui::makeLabel(condition.conditionOperator.displayName(), TextStyle::Subheadline, nullptr, true));
    texts->addWidget(colouredLabel(condition.value.displayString(), TextStyle::Subheadline, ui::currentColors().text, 500));
    texts->addStretch(1);
    column->addLayout(texts);
    QLabel* clause = ui::makeLabel(condition.activeRecordClause(), TextStyle::Caption, nullptr, true);
    clause->setWordWrap(true);
    clause->setMaximumHeight(clause->fontMetrics().lineSpacing() * 2 + 2);
    clause->setAccessibleName(u"ActiveRecord clause"_s);
    column->addWidget(clause);
    row->addLayout(column, 1);
    QToolButton* remove = removeButton(u"Remove Condition %1"_s.arg(position), this);
    row->addWidget(remove);
    connect(remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
}

} // namespace velmora::database::querybuilder

namespace velmora::database::querybuilder {
AddConditionSheet* WhereClauseBuilder::sheet() const {
    return m_sheet;
}
} // namespace velmora::database::querybuilder
