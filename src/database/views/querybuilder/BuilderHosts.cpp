/*
 * Assembles the two builder panes from ready-made parts. The visual pane stacks a join section and
 * a condition section, both handed the same QueryBinding, so they work on one shared query. Below
 * them come two static cards that are given no query at all. The code pane ignores its model,
 * registry and query and shows two centred lines of text.
 */
#include "database/views/querybuilder/BuilderHosts.h"

#include "database/views/querybuilder/BuilderWidgets.h"
#include "database/views/querybuilder/JoinBuilderView.h"
#include "database/views/querybuilder/WhereClauseBuilder.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

namespace {

// Built without a parent: the section gets one when the caller adds it to a layout, so a result
// that is never added has no owner. The two header labels are adopted in the same way, when their
// row joins the section's layout.
QWidget* placeholderSection(const QString& title, const QString& titleSymbol, const QString& symbol,
                            const QString& message) {
    auto* section = new QWidget;
    section->setAccessibleName(title);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QHBoxLayout;
    label->addWidget(ui::makeLabel(title, TextStyle::Headline));
    label->addWidget(symbolLabel(titleSymbol, ui::currentColors().text, 16));
    label->addStretch(1);
    layout->addLayout(label);
    // The empty caption makes emptyCard leave out its caption label, so the message stands alone
    // under the symbol.
    layout->addWidget(emptyCard(symbol, message, {}));
    return section;
}

} // namespace

// The join section keeps references to the registry and the query, so both must outlive this view.
// It takes the base model by value, so that one need not.
VisualQueryBuilderView::VisualQueryBuilderView(const ActiveRecordModel& baseModel,
                                               ModelRegistry& modelRegistry, QueryBinding& query,
                                               QWidget* parent)
    : QWidget(parent)
    , m_joins(new JoinBuilderView(baseModel, modelRegistry, query, this))
    , m_conditions(new WhereClauseBuilder(baseModel, modelRegistry, query, this)) {
    setAccessibleName(u"Visual Query Builder"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_joins);
    layout->addWidget(m_conditions);
    layout->addWidget(placeholderSection(u"Select Columns"_s, u"list.bullet.rectangle"_s,
                                         u"checkmark.square"_s, u"Column selection builder coming soon"_s));
    layout->addWidget(placeholderSection(u"Order By"_s, u"arrow.up.arrow.down"_s,
                                         u"arrow.up.arrow.down.circle"_s, u"Ordering builder coming soon"_s));
}

CodeQueryBuilderView::CodeQueryBuilderView(const ActiveRecordModel&, ModelRegistry&, QueryBinding&,
                                           QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(u"Code Query Builder"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* pane = new ui::Card(this);
    pane->setMinimumHeight(200);
    // This stretch and the equal one after the labels keep the text in the vertical middle when
    // the card grows past its 200 pixel minimum.
    pane->contentLayout()->addStretch(1);
    pane->contentLayout()->addWidget(ui::makeLabel(u"Code Query Builder"_s, TextStyle::Headline, pane), 0,
                                     Qt::AlignHCenter);
    pane->contentLayout()->addWidget(
        ui::makeLabel(u"Coming in next implementation phase..."_s, TextStyle::Body, pane, true), 0,
        Qt::AlignHCenter);
    pane->contentLayout()->addStretch(1);
    outer->addWidget(pane);
}

} // namespace velmora::database::querybuilder
