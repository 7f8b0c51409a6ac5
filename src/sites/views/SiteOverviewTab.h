#pragma once

#include "sites/rails/RailsConfig.h"
#include "sites/views/SiteOverviewModel.h"
#include "platform/JobTracker.h"
#include "platform/TaskOwner.h"
#include "sites/views/SiteScreenServices.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace velmora::sites::views {

// A site's first tab: a read-only summary in sections: status cards, quick actions, the Rails
// application read from the project's files, statistics, notes, the site's addresses and its
// running processes. It loads each time it is shown and when "Refresh All" is pressed; the project
// files are read off the main thread.
class SiteOverviewTab : public QWidget {
    Q_OBJECT
public:
    SiteOverviewTab(ProjectSite& site, const SiteScreenServices& services, QWidget* parent = nullptr,
                    OverviewCodeFactsSource codeFacts = {});

    void refreshAll();
    bool isLoading() const;
    const std::optional<RailsAppInfo>& railsAppInfo() const { return m_railsInfo; }

signals:
    // A load cycle has delivered every part.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void addStatusCards(QVBoxLayout* page);
    void addQuickActions(QVBoxLayout* page);
    void addRailsSection(QVBoxLayout* page);
    void addRailsInfo(QVBoxLayout* section, const RailsAppInfo& info);
    void addStatistics(QVBoxLayout* page);
    void addNotes(QVBoxLayout* page);
    void addUrls(QVBoxLayout* page);
    void addProcesses(QVBoxLayout* page);
    QVBoxLayout* addSection(QVBoxLayout* page, const QString& title, QLayout* header = nullptr);
    void finishPart();
    void loadCodeFacts(JobTracker::Ticket cycle);

    ProjectSite& m_site;
    const SiteScreenServices& m_services;
    OverviewCodeFactsSource m_codeFacts;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;

    std::optional<RailsAppInfo> m_railsInfo;
    bool m_loadingRails = false;
    std::optional<QuickStats> m_stats;
    bool m_loadingStats = false;
    QList<OverviewNote> m_notes;
    bool m_loadingNotes = false;
    int m_outdatedGems = 0;
    bool m_loadingGems = false;
    JobTracker m_cycles; // a newer load cycle's Rails reading replaces an older one's
    TaskOwner m_work{QStringLiteral("site-overview")}; // last: the Rails reading is waited for first
};

} // namespace velmora::sites::views
