#pragma once

#include "models/SiteDetailTab.h"
#include "sites/views/SiteOverviewModel.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmora {
class ProjectSite;
}

namespace velmora::sites::views {

class CompactTabSelector;

// The tab screens whose work was still running (ui::hasBusyWork) when the person left their tab
// or the site's page: kept, hidden, until their tab is shown again, or their site goes away, so
// that what they started runs to its end and its result is there when they come back.
class KeptTabScreens {
public:
    KeptTabScreens();
    ~KeptTabScreens();
    KeptTabScreens(const KeptTabScreens&) = delete;
    KeptTabScreens& operator=(const KeptTabScreens&) = delete;

    // Takes `screen` over (it is reparented, hidden); a screen kept before for the tab goes.
    void keep(ProjectSite& site, SiteDetailTab tab, QWidget* screen);
    // The kept screen of the tab, handed back without a parent, or none.
    QWidget* take(const ProjectSite& site, SiteDetailTab tab);
    int count() const;
    // The tab the site's page opens on next time, once (a person going back to a kept screen).
    void wantTab(const ProjectSite& site, SiteDetailTab tab);
    std::optional<SiteDetailTab> takeWantedTab(const ProjectSite& site);

private:
    using Key = std::pair<QUuid, int>;
    struct Kept {
        QPointer<QWidget> screen;
        QMetaObject::Connection siteGone;
    };
    std::unique_ptr<QWidget> m_holder; // never shown; the kept screens' parent
    QHash<Key, Kept> m_screens;
    QHash<QUuid, SiteDetailTab> m_wanted;
};

// Which screen each detail tab shows. Areas register their tab screens here; a tab without a
// screen shows an empty state saying so.
class SiteTabRegistry {
public:
    using Factory = std::function<QWidget*(ProjectSite& site, QWidget* parent)>;
    // A screen shown instead of a tab that cannot work for the site now (its Ruby is not
    // installed), or null to build the tab; `reopen` builds the tab again once it can.
    using Gate = std::function<QWidget*(ProjectSite& site, SiteDetailTab tab, QWidget* parent,
                                        std::function<void()> reopen)>;
    void add(SiteDetailTab tab, Factory factory) { m_factories.insert(tab, std::move(factory)); }
    void setGate(Gate gate) { m_gate = std::move(gate); }
    bool contains(SiteDetailTab tab) const { return m_factories.contains(tab); }
    QWidget* create(SiteDetailTab tab, ProjectSite& site, QWidget* parent, std::function<void()> reopen = {}) const;

    // The area that runs a project's tools hands the overview its statistics and notes here.
    void setCodeFacts(OverviewCodeFactsSource source) { m_codeFacts = std::move(source); }
    const OverviewCodeFactsSource& codeFacts() const { return m_codeFacts; }

    // Opens the site's page again, for a person who goes back to a screen they left.
    void setReopenPage(std::function<void(ProjectSite&)> reopen) { m_reopenPage = std::move(reopen); }
    const std::function<void(ProjectSite&)>& reopenPage() const { return m_reopenPage; }

    // The screens kept with running work, shared by every page built from this registry.
    KeptTabScreens& keptScreens() const { return *m_kept; }

private:
    QHash<SiteDetailTab, Factory> m_factories;
    Gate m_gate;
    OverviewCodeFactsSource m_codeFacts;
    std::function<void(ProjectSite&)> m_reopenPage;
    std::shared_ptr<KeptTabScreens> m_kept = std::make_shared<KeptTabScreens>();
};

// The tab bar over a site's tabs and the selected tab's screen below it. The tab list follows the
// site's project type; a tab's screen is built when the tab is chosen and dropped when another is.
// Where the row of tabs does not fit (narrower than 90 per tab and 30), the bar shows the compact
// selector instead: the selected tab with a menu of all tabs. A screen with running work is kept,
// not dropped (KeptTabScreens), and comes back when its tab is chosen again.
class SiteTabHost : public QWidget {
    Q_OBJECT
public:
    SiteTabHost(ProjectSite& site, const SiteTabRegistry& registry, SiteDetailTab initialTab,
                QWidget* parent = nullptr);
    ~SiteTabHost() override;

    SiteDetailTab selectedTab() const { return m_selected; }
    void select(SiteDetailTab tab);
    QList<SiteDetailTab> availableTabs() const;
    QWidget* currentScreen() const { return m_screen; }
    bool isCompact() const { return m_compactForm; }
    CompactTabSelector* compactSelector() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void rebuildBar();
    void replaceScreen();
    void refreshBar();
    void chooseForm();
    // The tab symbols in the text colour of the look in force.
    void tintTabs();
    // Drops the shown screen, or keeps it while its work runs.
    void releaseScreen();

    ProjectSite& m_site;
    const SiteTabRegistry& m_registry;
    SiteDetailTab m_selected;
    QList<SiteDetailTab> m_barTabs;
    QHash<SiteDetailTab, QToolButton*> m_buttons;
    QHBoxLayout* m_bar;
    QVBoxLayout* m_layout;
    QScrollArea* m_fullBar = nullptr;
    CompactTabSelector* m_compact = nullptr;
    bool m_compactForm = false;
    QWidget* m_screen = nullptr;
};

} // namespace velmora::sites::views
