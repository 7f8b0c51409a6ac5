/*
 * Draws one list of the query as rows and keeps them in step with the shared QueryBinding. The add
 * button opens a sheet made by the subclass, and a row's remove button sets the query to
 * without(i). Either kind of edit comes back as the binding's changed signal, and rebuildRows then
 * discards the old rows and asks the subclass for new ones. The constructor draws no rows, so a
 * subclass has to call rebuildRows once itself.
 */
#include "database/views/querybuilder/BuilderSection.h"

#include "database/views/querybuilder/BuilderWidgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

BuilderSection::BuilderSection(const Texts& texts, ActiveRecordModel baseModel, ModelRegistry& modelRegistry,
                               QueryBinding& query, QWidget* parent)
    : QWidget(parent)
    , m_texts(texts)
    , m_baseModel(std::move(baseModel))
    , m_registry(modelRegistry)
    , m_query(query)
    , m_rows(new QVBoxLayout) {
    setAccessibleName(texts.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QPushButton* add = nullptr;
    layout->addLayout(sectionHeader(texts.symbol, texts.title, texts.addButton, &add));
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);
    connect(add, &QPushButton::clicked, this, &BuilderSection::openSheet);
    // Only later changes are covered here. A first draw from this constructor would call pure
    // virtual methods, because the subclass part does not exist yet.
    connect(&m_query, &QueryBinding::changed, this, &BuilderSection::rebuildRows);
}

void BuilderSection::openSheet() {
    // The QPointer turns null when the closed sheet is deleted, so the next press makes a new one.
    if (m_sheet)
        return;
    m_sheet = makeSheet();
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void BuilderSection::rebuildRows() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // A rebuild can start inside the click of a remove button in one of these rows (click,
        // set, changed, rebuildRows). Deleting the row at once would destroy the button while its
        // signal is still running, so deletion waits for the event loop. The layout item has no
        // such tie and goes immediately.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const size_t count = entryCount();
    if (count == 0) {
        m_rows->addWidget(emptyCard(m_texts.emptySymbol, m_texts.emptyTitle, m_texts.emptyCaption, this));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        // The position is captured by value and means the place in the list at the time of
        // drawing. With three entries the callbacks hold 0, 1 and 2; if only one is left, those
        // holding 1 and 2 fail the check.
        m_rows->addWidget(makeRow(i, [this, i] {
            if (i < entryCount()) // a row of a list that has changed since it was drawn does nothing
                m_query.set(without(i));
        }));
    }
}

QHBoxLayout* entryRowLayout(QWidget* row, const QString& removeName, std::function<void()> onRemove) {
    auto* outer = new QHBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ui::Card(row);
    outer->addWidget(card);
    auto* content = new QHBoxLayout;
    card->contentLayout()->setContentsMargins(12, 8, 12, 8);
    card->contentLayout()->addLayout(content);
    auto* inner = new QHBoxLayout;
    content->addLayout(inner, 1);
    QToolButton* remove = removeButton(removeName, row);
    content->addWidget(remove);
    QObject::connect(remove, &QToolButton::clicked, row, [onRemove = std::move(onRemove)] { onRemove(); });
    return inner;
}

} // namespace velmora::database::querybuilder
