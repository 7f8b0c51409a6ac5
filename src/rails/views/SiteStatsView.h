#pragma once

#include "rails/RailsStats.h"
#include "rails/views/RailsTabFrame.h"

class QGridLayout;
class QTableView;

namespace velmora::rails::views {

class ListingModel;

// The Statistics tab: four summary cards (when the output has a summary line) over the code
// statistics table, one row per category.
class SiteStatsView : public RailsTabFrame {
    Q_OBJECT
public:
    SiteStatsView(ProjectSite& site, const RailsScreenServices& services, QWidget* parent = nullptr);

    const QList<RailsStatCategory>& stats() const { return m_stats; }
    const std::optional<RailsStatTotals>& totalStats() const { return m_totals; }
    QTableView* table() const { return m_table; }
    ListingModel* model() const { return m_model; }
    QWidget* cards() const { return m_cards; }
    // The value texts of the cards, in order ("Total Lines", "Code LOC", "Test LOC", "Code to Test Ratio").
    QStringList cardValues() const;

protected:
    void startLoad() override;
    bool hasData() const override { return !m_stats.isEmpty(); }
    bool hasMatches() const override { return true; }
    void refreshContent() override;

private:
    QWidget* buildContent();

    QList<RailsStatCategory> m_stats;
    std::optional<RailsStatTotals> m_totals;
    QWidget* m_cards = nullptr;
    QGridLayout* m_cardGrid = nullptr;
    QTableView* m_table = nullptr;
    ListingModel* m_model = nullptr;
};

} // namespace velmora::rails::views
