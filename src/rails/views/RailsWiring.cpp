/*
 * Connects the Rails screens to the site page's tab registry and gathers the code facts for the
 * overview. wireRailsArea() stores factories that build each tab on request, and a two-step job
 * for the facts: the first step reads the site into plain values, the second runs
 * overviewCodeFacts() on them with a cancel flag.
 */
#include "rails/views/RailsWiring.h"

#include "models/ProjectSite.h"
#include "rails/RailsListings.h"
#include "rails/views/SiteNotesView.h"
#include "rails/views/SiteRailsConfigView.h"
#include "rails/views/SiteRakeTasksView.h"
#include "rails/views/SiteRoutesView.h"
#include "rails/views/SiteStatsView.h"
#include "sites/views/SiteTabHost.h"

namespace velmora::rails::views {

OverviewCodeFacts overviewCodeFacts(const RailsSiteValues& site,
                                    std::shared_ptr<const std::atomic<bool>> cancelled) {
    using sites::views::OverviewNote;
    using sites::views::QuickStats;
    // Both commands below share this one cancel flag, so setting it reaches whichever is running.
    const RunLimits limits{std::nullopt, std::move(cancelled)};
    OverviewCodeFacts facts;
    if (const auto listed = listStats(site, limits); listed && listed.value().totals) {
        const RailsStatTotals& totals = *listed.value().totals;
        // The controller count starts at 0 and is replaced by the class count of the category
        // named exactly "Controllers"; without such a category it stays 0.
        QuickStats stats{int(totals.totalLines), int(totals.codeLOC), int(totals.testLOC), 0};
        for (const RailsStatCategory& category : listed.value().categories)
            if (category.name == QStringLiteral("Controllers"))
                stats.controllers = int(category.classes);
        facts.stats = stats;
    }
    // Independent of the statistics: when those fail, facts.stats stays unset and the notes are
    // still read.
    if (const auto listed = listNotes(site, limits))
        for (const RailsNote& note : listed.value().notes)
            facts.notes.append(OverviewNote{note.filePath, int(note.lineNumber), note.annotation, note.text,
                                            rawValue(note.type)});
    return facts;
}

void wireRailsArea(sites::views::SiteTabRegistry& tabs, const RailsScreenServices& services) {
    tabs.setCodeFacts(
        [installRoot = services.installRoot](const ProjectSite& site) -> sites::views::OverviewCodeFactsJob {
            // Read here, while the site is at hand. The returned job captures the values alone, so
            // it can run later without touching the ProjectSite.
            const RailsSiteValues values = RailsSiteValues::of(site, installRoot ? installRoot() : QString());
            return [values](std::shared_ptr<const std::atomic<bool>> cancelled) {
                return overviewCodeFacts(values, std::move(cancelled));
            };
        });
    tabs.add(SiteDetailTab::Rails, [](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteRailsConfigView(site, parent);
    });
    // The factories run after this call has returned, so they capture the services by value; a
    // reference could dangle by then.
    tabs.add(SiteDetailTab::Routes, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteRoutesView(site, services, parent);
    });
    tabs.add(SiteDetailTab::RakeTasks, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteRakeTasksView(site, services, parent);
    });
    tabs.add(SiteDetailTab::Notes, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteNotesView(site, services, parent);
    });
    tabs.add(SiteDetailTab::Stats, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteStatsView(site, services, parent);
    });
}

} // namespace velmora::rails::views
