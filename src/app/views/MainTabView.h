#pragma once

#include "models/AppState.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace velmora {

class ProjectSite;

// How the detail column builds each tab's screen. Areas register their screens here as they land;
// a tab without a screen shows an honest empty state.
struct ScreenFactories {
    using Screen = std::function<QWidget*(QWidget* parent)>;
    using SitePage =
        std::function<QWidget*(ProjectSite& site, AppState::SiteDetailTab initialTab, QWidget* parent)>;

    QHash<AppState::AppTab, Screen> screens;
    SitePage sitePage;
};

// The main window's detail column: exactly one screen, chosen by AppState::selectedTab. A screen is
// built fresh each time its tab is entered, so it starts from its initial view state.
class MainTabView : public QWidget {
    Q_OBJECT
public:
    MainTabView(AppState& appState, ScreenFactories factories, QWidget* parent = nullptr);

    QWidget* currentScreen() const { return m_screen; }

private:
    void showScreen();
    QWidget* buildScreen();
    QWidget* placeholder(AppState::AppTab tab);

    AppState& m_appState;
    ScreenFactories m_factories;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_screen;
};

// Symbol and title of each navigation tab, as the sidebar shows them.
QString tabTitle(AppState::AppTab tab);

} // namespace velmora
