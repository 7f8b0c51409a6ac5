/*
 * Turns a change of the selected tab or site into a new screen. Both signals lead to showScreen(),
 * which retires the old widget and puts the one from buildScreen() into the layout. That one comes
 * from a registered factory, or is an empty-state widget when there is no factory or no site, so
 * the column is not left blank. The title and symbol tables at the top supply that widget's text
 * and icon.
 */
#include "app/views/MainTabView.h"

#include "ui/FocusKeeping.h"
#include "ui/Widgets.h"
#include "models/ProjectSite.h"

#include <QVBoxLayout>

namespace velmora {

using Tab = AppState::AppTab;

QString tabTitle(Tab tab) {
    switch (tab) {
    case Tab::Environments:
        return QObject::tr("Environments");
    case Tab::Sites:
        return QObject::tr("Manage Sites");
    case Tab::Organizations:
        return QObject::tr("Organizations");
    case Tab::Emails:
        return QObject::tr("Email Inbox");
    case Tab::ControlCenter:
        return QObject::tr("Control Center");
    case Tab::Debug:
        return QObject::tr("Debug Sessions");
    case Tab::Settings:
        return QObject::tr("Settings");
    case Tab::SiteDetail:
        return QObject::tr("Site");
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new tab lacks its title.
    return {};
}

namespace {
QString tabSymbol(Tab tab) {
    switch (tab) {
    case Tab::Environments:
        return QStringLiteral("cube.box");
    case Tab::Sites:
        return QStringLiteral("globe");
    case Tab::Organizations:
        return QStringLiteral("folder");
    case Tab::Emails:
        return QStringLiteral("envelope");
    case Tab::ControlCenter:
        return QStringLiteral("control");
    case Tab::Debug:
        return QStringLiteral("ladybug");
    case Tab::Settings:
        return QStringLiteral("gear");
    case Tab::SiteDetail:
        return QStringLiteral("server.rack");
    }
    return {};
}
} // namespace

MainTabView::MainTabView(AppState& appState, ui::ScreenFactories factories, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_factories(std::move(factories))
    , m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("MainTabView"));
    setMinimumSize(600, 400);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_appState, &AppState::selectedTabChanged, this, &MainTabView::showScreen);
    // A new site matters only while the site page is showing; on another tab a rebuild would throw
    // away that screen's view state for nothing.
    connect(&m_appState, &AppState::selectedSiteChanged, this, [this] {
        if (m_appState.selectedTab() == Tab::SiteDetail)
            showScreen();
    });
    // The signals report later changes only, so the first screen is built by hand.
    showScreen();
}

// A control that hides or disables itself while it works keeps the focus on the shown screen.
bool MainTabView::focusNextPrevChild(bool next) {
    return ui::keepFocusWithin(m_screen, next) || QWidget::focusNextPrevChild(next);
}

void MainTabView::showScreen() {
    if (m_screen) {
        // The screen that leaves goes with its view state.
        m_layout->removeWidget(m_screen);
        // Deletion waits for the event loop, since the tab change may come from a handler still
        // running inside this screen. Until then it is still a child of this widget, so it has to
        // be hidden.
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_screen = buildScreen();
    m_layout->addWidget(m_screen);
}

QWidget* MainTabView::buildScreen() {
    const Tab tab = m_appState.selectedTab();
    if (tab == Tab::SiteDetail) {
        ProjectSite* site = m_appState.selectedSite();
        if (!site)
            return new ui::EmptyState(QStringLiteral("server.rack"), tr("No Site Selected"),
                                      tr("Select a site from the sidebar to manage it"), this);
        if (m_factories.sitePage)
            return m_factories.sitePage(*site, m_appState.siteDetailInitialTab(), this);
        return new ui::EmptyState(QStringLiteral("server.rack"), site->name(),
                                  tr("The site page is not part of this build yet."), this);
    }
    // An unregistered tab yields an empty function, which tests false and falls through to the
    // placeholder.
    if (const auto factory = m_factories.screens.value(tab))
        return factory(this);
    return placeholder(tab);
}

QWidget* MainTabView::placeholder(Tab tab) {
    return new ui::EmptyState(tabSymbol(tab), tabTitle(tab), tr("This screen is not part of this build yet."),
                              this);
}

} // namespace velmora
