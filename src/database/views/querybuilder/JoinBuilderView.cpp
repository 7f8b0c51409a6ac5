#include "database/views/querybuilder/JoinBuilderView.h"

#include "database/views/querybuilder/AddJoinSheet.h"
#include "database/views/querybuilder/BuilderWidgets.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

JoinBuilderView::JoinBuilderView(ActiveRecordModel baseModel, ModelRegistry& modelRegistry, QueryBinding& query,
                                 QWidget* parent)
    : QWidget(parent)
    , m_baseModel(std::move(baseModel))
    , m_registry(modelRegistry)
    , m_query(query)
    , m_rows(new QVBoxLayout) {
    setAccessibleName(u"Joins"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QPushButton* add = nullptr;
    layout->addLayout(sectionHeader(u"link"_s, u"Joins"_s, u"Add Join"_s, &add));
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);
    connect(add, &QPushButton::clicked, this, &JoinBuilderView::openAddJoin);
    connect(&m_query, &QueryBinding::changed, this, &JoinBuilderView::rebuildRows);
    rebuildRows();
}

void JoinBuilderView::openAddJoin() {
    if (m_sheet)
        return;
    m_sheet = new AddJoinSheet(m_baseModel, m_registry, [this](const Join& join) {
        std::vector<Join> joins = m_query.query().joins;
        joins.push_back(join);
        m_query.set(withJoins(m_query.query(), std::move(joins)));
    }, this);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void JoinBuilderView::removeAt(size_t position) {
    std::vector<Join> joins = m_query.query().joins;
    if (position >= joins.size())
        return; // a row of a list that has changed since it was drawn
    joins.erase(joins.begin() + qsizetype(position));
    m_query.set(withJoins(m_query.query(), std::move(joins)));
}

void JoinBuilderView::rebuildRows() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto& joins = m_query.query().joins;
    if (joins.empty()) {
        m_rows->addWidget(emptyCard(u"link.circle.fill"_s, u"No joins added"_s,
                                    u"Add joins to combine data from multiple tables"_s, this));
        return;
    }
    for (size_t i = 0; i < joins.size(); ++i)
        m_rows->addWidget(new JoinRowView(joins[i], int(i) + 1, [this, i] { removeAt(i); }, this));
}

JoinRowView::JoinRowView(const Join& join, int position, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(u"Join %1"_s.arg(position));
    const JoinPresentation shown = joinPresentation(join);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ui::Card(this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout;
    card->contentLayout()->setContentsMargins(12, 8, 12, 8);
    card->contentLayout()->addLayout(row);

    QLabel* symbol = symbolLabel(shown.symbol, ui::namedColor(shown.color), 20);
    symbol->setFixedWidth(24);
    row->addWidget(symbol);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->addWidget(colouredLabel(shown.kindLabel, TextStyle::Subheadline, ui::currentColors().text, 500));
    title->addWidget(colouredLabel(shown.target, TextStyle::Subheadline, ui::namedColor(ui::NamedColor::Blue), 500));
    title->addStretch(1);
    column->addLayout(title);
    QLabel* detail = ui::makeLabel(shown.detail, TextStyle::Caption, nullptr, true);
    detail->setWordWrap(true);
    detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
    detail->setAccessibleName(u"Join detail"_s);
    column->addWidget(detail);
    row->addLayout(column, 1);
    QToolButton* remove = removeButton(u"Remove Join %1"_s.arg(position), this);
    row->addWidget(remove);
    connect(remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
}

} // namespace velmora::database::querybuilder

namespace velmora::database::querybuilder {
AddJoinSheet* JoinBuilderView::sheet() const {
    return m_sheet;
}
} // namespace velmora::database::querybuilder
