/*
 * Shows a project's code statistics as a row of total cards above a table with one row per
 * category. A load fills m_stats and m_totals from one listing, and refreshContent() rebuilds the
 * cards and resets the model from them. The totals are optional: without them the card row is
 * hidden while the table still shows its categories.
 */
#include "rails/views/SiteStatsView.h"

#include "rails/RailsListings.h"
#include "rails/views/ListingModel.h"
#include "rails/views/RailsTableSetup.h"
#include "ui/OverviewCards.h"
#include "ui/Widgets.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora::rails::views {

// The last two texts, those for a filter without matches, are empty because this tab has no
// filters. The content is built before refresh(), which needs the card grid and the model.
SiteStatsView::SiteStatsView(ProjectSite& site, const RailsScreenServices& services, QWidget* parent)
    : RailsTabFrame(site, services,
                    {QStringLiteral("Rails Statistics"), QStringLiteral(" Stats"),
                     QStringLiteral("Loading statistics..."), QStringLiteral("Error Loading Statistics"),
                     QStringLiteral("chart.bar.fill"), QStringLiteral("No Statistics Available"),
                     QStringLiteral("No Rails statistics found for this project"), QString(), QString()},
                    parent) {
    setContent(buildContent());
    refresh();
}

QWidget* SiteStatsView::buildContent() {
    auto* scroll = new QScrollArea(contentParent());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(20);
    // The cards sit in a widget of their own, so they can be hidden together and cardValues() can
    // find them as its children.
    m_cards = new QWidget(page);
    m_cardGrid = new QGridLayout(m_cards);
    m_cardGrid->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cards);
    layout->addWidget(ui::makeLabel(QStringLiteral("Code Statistics"), ui::TextStyle::Headline, page));
    // The cell function in refreshContent() goes by this column order.
    m_model = new ListingModel({QStringLiteral("Name"), QStringLiteral("Lines"), QStringLiteral("LOC"),
                                QStringLiteral("Classes"), QStringLiteral("Methods"), QStringLiteral("M/C"),
                                QStringLiteral("LOC/M")},
                               this);
    m_table =
        makeListingTable(m_model, QStringLiteral("Code statistics"), {180, 80, 80, 80, 80, 60, 70}, page);
    // Rows get their tint from BackgroundRole in refreshContent(), and alternating colors would
    // mix with it.
    m_table->setAlternatingRowColors(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(m_table, 1);
    // The page is handed over last because a scroll area needs the widget's layout to be in place
    // by then. The scroll area owns the page from here on.
    scroll->setWidget(page);
    return scroll;
}

void SiteStatsView::startLoad() {
    fetch([](const RailsSiteValues& values, const RunLimits& limits) { return listStats(values, limits); },
          [this](RailsStatsListing listing) {
              m_stats = std::move(listing.categories);
              m_totals = listing.totals;
          });
}

// Children are found in the order they were created, so the values read from left to right.
// Without totals the list is empty.
QStringList SiteStatsView::cardValues() const {
    QStringList values;
    for (auto* card : m_cards->findChildren<ui::StatCard*>())
        values.append(card->value());
    return values;
}

void SiteStatsView::refreshContent() {
    // takeAt() returns null once the grid is empty, which ends the loop. A layout item does not
    // own its widget, so both are deleted, and at once, so that cardValues() cannot find old cards
    // beside the new ones.
    while (QLayoutItem* item = m_cardGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_cards->setVisible(m_totals.has_value());
    if (m_totals) {
        const std::tuple<QString, QString, ui::NamedColor> cards[] = {
            {QStringLiteral("Total Lines"), QString::number(m_totals->totalLines), ui::NamedColor::Blue},
            {QStringLiteral("Code LOC"), QString::number(m_totals->codeLOC), ui::NamedColor::Green},
            {QStringLiteral("Test LOC"), QString::number(m_totals->testLOC), ui::NamedColor::Orange},
            {QStringLiteral("Code to Test Ratio"), m_totals->codeToTestRatio, ui::NamedColor::Purple},
        };
        int column = 0;
        for (const auto& [title, value, color] : cards) {
            // Equal stretch gives the cards equal widths. The column number goes up only in the
            // next statement, after both have used it.
            m_cardGrid->setColumnStretch(column, 1);
            m_cardGrid->addWidget(new ui::StatCard(title, value, color, m_cards), 0, column++);
        }
    }
    // The function holds its own copy of the categories, so the rows stay valid when a load
    // replaces m_stats.
    m_model->reset(int(m_stats.size()), [stats = m_stats](int row, int column, int role) -> QVariant {
        const RailsStatCategory& stat = stats[row];
        if (role == Qt::BackgroundRole) {
            // Two spellings are looked for, so "Model tests" and "Test helpers" get the faint
            // orange and "Models" does not.
            if (!stat.name.contains(QStringLiteral("test")) && !stat.name.contains(QStringLiteral("Test")))
                return {};
            QColor orange = ui::namedColor(ui::NamedColor::Orange);
            orange.setAlphaF(0.05f);
            return orange;
        }
        if (role == Qt::TextAlignmentRole)
            return column == 0 ? int(Qt::AlignLeading | Qt::AlignVCenter)
                               : int(Qt::AlignTrailing | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole && column == 2)
            return ui::namedColor(ui::NamedColor::Blue);
        if (role != Qt::DisplayRole)
            return {};
        // The numbers stand in heading order from column 1 on, so column 2 reads numbers[1], the
        // LOC. Column 0 is the name and is chosen before the array is indexed, so -1 is not used.
        const qint64 numbers[] = {stat.lines,           stat.loc,         stat.classes, stat.methods,
                                  stat.methodsPerClass, stat.locPerMethod};
        return column == 0 ? stat.name : QString::number(numbers[column - 1]);
    });
}

} // namespace velmora::rails::views
