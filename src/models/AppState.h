#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace velmora {

class ProjectSite;
class UserDefaults;

// The main window's navigation state: one instance made by the application entry and shared by the
// window shell and the screens. Each property signals its changes.
class AppState : public QObject {
    Q_OBJECT
public:
    enum class AppTab {
        Environments,
        Sites,
        Organizations,
        Emails,
        ControlCenter,
        Debug,
        Settings,
        SiteDetail
    };
    enum class SiteDetailTab {
        Overview,
        Rails,
        Routes,
        Environment,
        Gems,
        Repository,
        Logs,
        Deployment,
        Settings
    };

    // The application runs checkFirstLaunch() once at start; the state itself touches no settings.
    explicit AppState(QObject* parent = nullptr);

    AppTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(AppTab tab);
    ProjectSite* selectedSite() const;
    void setSelectedSite(ProjectSite* site);
    bool showingPreferences() const { return m_showingPreferences; }
    void setShowingPreferences(bool on);
    bool showingAbout() const { return m_showingAbout; }
    void setShowingAbout(bool on);
    bool isFirstLaunch() const { return m_isFirstLaunch; }
    void setIsFirstLaunch(bool on);
    SiteDetailTab siteDetailInitialTab() const { return m_siteDetailInitialTab; }
    void setSiteDetailInitialTab(SiteDetailTab tab);

    // Decides isFirstLaunch from the defaults and records that the application has launched.
    void checkFirstLaunch(UserDefaults& defaults);

    static const QList<AppTab>& allAppTabs();
    static const QList<SiteDetailTab>& allSiteDetailTabs();
    static QString rawValue(AppTab tab);
    static QString rawValue(SiteDetailTab tab);
    static std::optional<AppTab> appTabFromRaw(const QString& raw);
    static std::optional<SiteDetailTab> siteDetailTabFromRaw(const QString& raw);

signals:
    void selectedTabChanged();
    void selectedSiteChanged();
    void showingPreferencesChanged();
    void showingAboutChanged();
    void isFirstLaunchChanged();
    void siteDetailInitialTabChanged();

private:
    AppTab m_selectedTab = AppTab::Environments;
    QPointer<ProjectSite> m_selectedSite;
    bool m_showingPreferences = false;
    bool m_showingAbout = false;
    bool m_isFirstLaunch = false;
    SiteDetailTab m_siteDetailInitialTab = SiteDetailTab::Overview;
};

} // namespace velmora
