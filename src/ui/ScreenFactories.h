#pragma once

#include "models/AppState.h"

#include <QHash>

#include <functional>

class QWidget;

namespace velmora {
class ProjectSite;
}

namespace velmora::ui {

// What the areas add to the application's shell. Each area's wiring function fills in its own
// entries; the shell builds a screen from its factory each time it is shown. An entry left empty
// shows an honest empty state (or, for the hooks, does nothing).
struct ScreenFactories {
    using Screen = std::function<QWidget*(QWidget* parent)>;
    using SitePage =
        std::function<QWidget*(ProjectSite& site, AppState::SiteDetailTab initialTab, QWidget* parent)>;

    // The sidebar's screens, one per navigation tab.
    QHash<AppState::AppTab, Screen> screens;
    // The page of one site, with its tabs.
    SitePage sitePage;
    // The content of the settings sheet.
    Screen settingsView;
    // The first-run screen of the onboarding window.
    Screen onboardingView;
    // Applied to each new main window (the appearance settings' accent colour and compact mode).
    std::function<void(QWidget* window)> decorateMainWindow; // areas chain theirs onto the previous one
    // The toolbar's refresh while the tab is shown.
    QHash<AppState::AppTab, std::function<void()>> refresh;
};

} // namespace velmora::ui
