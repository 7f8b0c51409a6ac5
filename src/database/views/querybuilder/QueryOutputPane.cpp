/*
 * Shows the generated ActiveRecord code, the SQL and the analysis in three tabs, with a copy
 * button for each of the two texts. Content comes in through display(), which stores the texts for
 * the copy buttons, switches each text tab between its text and a placeholder, and refills the
 * analysis tab. The constructor builds the tabs first and then calls display() with empty values,
 * so the pane starts in its placeholder state.
 */
#include "database/views/querybuilder/QueryOutputPane.h"

#include "database/views/querybuilder/BuilderWidgets.h"
#include "database/views/querybuilder/QueryAnalysisViews.h"
#include "platform/views/SymbolIcons.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

void copyText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

namespace {

// Returned without a parent; the layout it is added to gives it one.
QLabel* emptyText(const QString& text) {
    QLabel* label = ui::makeLabel(text, TextStyle::Subheadline, nullptr, true);
    label->setStyleSheet(u"font-style: italic; padding: 8px;"_s);
    return label;
}

// Wraps the content in a scroll area below a title bar. The line label may be null, as for the
// analysis tab, which has no line count. The label and the content are taken over by the page.
QWidget* tabPage(const QString& title, QLabel* lines, QWidget* content) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new ui::Card(page);
    auto* row = new QHBoxLayout;
    header->contentLayout()->setContentsMargins(12, 8, 12, 8);
    header->contentLayout()->addLayout(row);
    row->addWidget(colouredLabel(title, TextStyle::Subheadline, ui::currentColors().text, 500));
    row->addStretch(1);
    if (lines)
        row->addWidget(lines);
    layout->addWidget(header);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    return page;
}

} // namespace

// The buttons and the tab widget are created without a parent and adopted by this pane when they
// enter its layouts.
QueryOutputPane::QueryOutputPane(QWidget* parent)
    : QWidget(parent)
    , m_copyCode(ui::makeButton(u"Copy ActiveRecord"_s, ui::ButtonKind::Bordered))
    , m_copySQL(ui::makeButton(u"Copy SQL"_s, ui::ButtonKind::Bordered))
    , m_tabs(new QTabWidget) {
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new ui::Card(this);
    auto* row = new QHBoxLayout;
    header->contentLayout()->addLayout(row);
    row->addWidget(ui::makeLabel(u"Generated Code"_s, TextStyle::Headline));
    row->addStretch(1);
    ui::setSmallControl(m_copyCode);
    ui::setSmallControl(m_copySQL);
    row->addWidget(m_copyCode);
    row->addSpacing(8);
    row->addWidget(m_copySQL);
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(this));
    m_tabs->setAccessibleName(u"Generated Output"_s);
    layout->addWidget(m_tabs, 1);
    m_codeTab = addTextTab(u"curlybraces"_s, u"ActiveRecord"_s,
                           u"Build a query to see the generated ActiveRecord code"_s);
    m_sqlTab = addTextTab(u"doc.text"_s, u"SQL"_s, u"Build a query to see the generated SQL"_s);
    addAnalysisTab();
    // The lambdas read the members at click time, so they copy whatever display() stored last.
    connect(m_copyCode, &QPushButton::clicked, this, [this] { copyText(m_code); });
    connect(m_copySQL, &QPushButton::clicked, this, [this] { copyText(m_sql); });
    // Has to come last, because display() uses both text tabs and the analysis layout.
    display({}, {}, std::nullopt);
}

// Puts the text and its placeholder in one column, where showText() makes just one of them
// visible. The returned struct only points at the widgets; the tab page owns them.
QueryOutputPane::TextTab QueryOutputPane::addTextTab(const QString& symbol, const QString& title,
                                                     const QString& emptyTextValue) {
    TextTab tab;
    tab.lines = ui::makeLabel({}, TextStyle::Caption, nullptr, true);
    tab.lines->setAccessibleName(title + u" line count"_s);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    tab.text = ui::makeLabel({}, TextStyle::Body);
    tab.text->setAccessibleName(u"Generated "_s + title);
    tab.text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Labels detect rich text by default. Plain text keeps any angle brackets in a query from
    // being read as markup.
    tab.text->setTextFormat(Qt::PlainText);
    tab.text->setWordWrap(true);
    setMonospaced(tab.text);
    tab.empty = emptyText(emptyTextValue);
    column->addWidget(tab.text);
    column->addWidget(tab.empty);
    column->addStretch(1);
    m_tabs->addTab(tabPage(title, tab.lines, content), SymbolIcons::icon(symbol, ui::currentColors().text),
                   title);
    return tab;
}

// Only the layout is kept, since display() empties and refills it on each call.
void QueryOutputPane::addAnalysisTab() {
    auto* content = new QWidget;
    m_analysis = new QVBoxLayout(content);
    m_tabs->addTab(tabPage(u"Analysis"_s, nullptr, content),
                   SymbolIcons::icon(u"chart.bar"_s, ui::currentColors().text), u"Analysis"_s);
}

void QueryOutputPane::showText(const TextTab& tab, const QString& text) {
    tab.text->setText(text);
    tab.text->setVisible(!text.isEmpty());
    tab.empty->setVisible(text.isEmpty());
    // Splitting an empty string still yields one segment, so the count is left blank instead of
    // reporting a line that is not there.
    tab.lines->setText(text.isEmpty() ? QString() : lineCountText(text));
    tab.lines->setVisible(!text.isEmpty());
}

// The single way to change the pane's content. Each part is handled on its own: an empty text
// disables its copy button and shows its placeholder, whatever the other values are.
void QueryOutputPane::display(const QString& code, const QString& sql,
                              const std::optional<QueryAnalysis>& analysis) {
    m_code = code;
    m_sql = sql;
    m_copyCode->setEnabled(!code.isEmpty());
    m_copySQL->setEnabled(!sql.isEmpty());
    showText(m_codeTab, code);
    showText(m_sqlTab, sql);
    // takeAt() removes an item from the layout but deletes neither the item nor its widget, so
    // both are released here. A stretch has no widget, hence the check. Clearing the placeholder
    // state takes two passes, label and stretch, before takeAt() returns null. The widget goes
    // through deleteLater(), which waits for the event loop.
    while (QLayoutItem* item = m_analysis->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (analysis) {
        m_analysis->addWidget(new QueryAnalysisView(*analysis));
    } else {
        m_analysis->addWidget(emptyText(u"Build a query to see performance analysis"_s), 0, Qt::AlignHCenter);
        // Holds the placeholder at the top of the tab. The next call removes this stretch along
        // with the label.
        m_analysis->addStretch(1);
    }
}

} // namespace velmora::database::querybuilder
