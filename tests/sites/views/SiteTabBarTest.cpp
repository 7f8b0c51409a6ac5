#include "SiteTabsSupport.h"

#include "AccessibleTree.h"
#include "ui/BusyWork.h"
#include "ui/SharedViews.h"
#include "ui/Widgets.h"
#include "ui/Theme.h"
#include "sites/views/CompactTabSelector.h"
#include "sites/views/SiteDetailPage.h"
#include "sites/views/SiteLogsView.h"
#include "sites/views/SiteOverviewTab.h"
#include "sites/views/SiteSettingsTab.h"
#include "sites/views/SitesView.h"
#include "sites/views/SiteActions.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using namespace velmora::sites::views;
using namespace Qt::StringLiterals;
using velmora::test::act;
using velmora::test::findAccessible;
using velmora::test::waitUntil;

namespace {

// A Rails site (the fixture application) on its page, with this area's own tab screens; the
// other areas' tabs show that they are not part of this build.
class SiteTabBarTest : public test::SiteTabsTest {
protected:
    SiteTabBarTest() {
        tabs.add(SiteDetailTab::Overview, [this](ProjectSite& site, QWidget* parent) -> QWidget* {
            return new SiteOverviewTab(site, services, parent);
        });
        tabs.add(SiteDetailTab::Settings, [this](ProjectSite& site, QWidget* parent) -> QWidget* {
            return new SiteSettingsTab(site, services, parent);
        });
        tabs.add(SiteDetailTab::Logs, [this](ProjectSite& site, QWidget* parent) -> QWidget* {
            return new SiteLogsView(site, streams, parent);
        });
        site = new ProjectSite(u"shop"_s, test::fixturePath(u"rails_app"_s));
        site->setProjectTypeRawValue(u"rails"_s);
        context.insert(site);
    }
    // What the tab's screen says it is: its accessible name, or the title of the empty state.
    QString screenTitle(SiteDetailPage& page) {
        QWidget* screen = page.tabHost()->currentScreen();
        if (auto* empty = qobject_cast<ui::EmptyState*>(screen))
            return empty->title();
        return screen->accessibleName();
    }

    SiteTabRegistry tabs;
    ProjectSite* site = nullptr;
};

} // namespace

TEST(CompactTabBar, IsChosenBelowNinetyPointsATabAndThirty) {
    const struct {
        int width;
        int tabs;
        bool compact;
    } cases[] = {{1199, 13, true}, {1200, 13, false}, {479, 5, true}, {480, 5, false},
                 {0, 5, true},     {1379, 15, true},  {1380, 15, false}};
    for (const auto& c : cases)
        EXPECT_EQ(wantsCompactTabBar(c.width, c.tabs), c.compact) << c.width << " " << c.tabs;
}

TEST_F(SiteTabBarTest, ANarrowPageShowsTheSelectedTabWithAMenuOfAllTabs) {
    SiteDetailPage page(*site, SiteDetailTab::Overview, tabs, services);
    page.resize(1300, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    SiteTabHost* host = page.tabHost();
    ASSERT_EQ(host->availableTabs().size(), 13);
    EXPECT_FALSE(host->isCompact());
    EXPECT_TRUE(host->findChild<QScrollArea*>(u"siteTabBar"_s)->isVisible());

    page.resize(946, 700); // the page beside the sidebar in a window of the default size
    QApplication::processEvents();
    ASSERT_TRUE(host->isCompact());
    CompactTabSelector* selector = host->compactSelector();
    EXPECT_TRUE(selector->isVisible());
    EXPECT_FALSE(host->findChild<QScrollArea*>(u"siteTabBar"_s)->isVisible());
    PopupMenuButton* button = selector->button();
    EXPECT_EQ(button->text(), u"Overview"_s);
    screenshot(page, u"site-tabs-compact-light.png"_s);

    // By keyboard: Return opens the menu at the selected tab, Down moves, Return chooses.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    ASSERT_EQ(QApplication::activePopupWidget(), selector->menu());
    QStringList items;
    for (QAction* item : selector->menu()->actions())
        items.append(item->text());
    EXPECT_EQ(items.size(), 13);
    EXPECT_EQ(selector->menu()->activeAction()->text(), u"Overview"_s);
    screenshot(*selector->menu(), u"site-tabs-menu-light.png"_s);
    const int steps = int(items.indexOf(u"Deployment"_s));
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(selector->menu(), Qt::Key_Down);
    QTest::keyClick(selector->menu(), Qt::Key_Return);
    EXPECT_FALSE(selector->menu()->isVisible());
    EXPECT_EQ(host->selectedTab(), SiteDetailTab::Deployment);
    EXPECT_EQ(button->text(), u"Deployment"_s);
    EXPECT_EQ(screenTitle(page), u"Deployment"_s);
    // Alt+Down and Space open it too; Escape leaves it with the selection as it was.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Down, Qt::KeyboardModifiers(Qt::AltModifier)},
                                         std::pair{Qt::Key_Space, Qt::KeyboardModifiers()}}) {
        QTest::keyClick(button, key, modifiers);
        ASSERT_EQ(QApplication::activePopupWidget(), selector->menu()) << key;
        QTest::keyClick(selector->menu(), Qt::Key_Escape);
        EXPECT_FALSE(selector->menu()->isVisible());
    }
    EXPECT_EQ(host->selectedTab(), SiteDetailTab::Deployment);

    // Through the accessibility tree: a menu button named for what it chooses, valued by the tab.
    QAccessibleInterface* accessible = findAccessible(&page, QAccessible::ButtonMenu, u"Site Tab"_s);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), u"Deployment"_s);
    act(accessible, QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(selector->menu()->isVisible());
    act(findAccessible(accessible, QAccessible::MenuItem, u"Settings"_s), QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(selector->menu()->isVisible());
    EXPECT_EQ(host->selectedTab(), SiteDetailTab::Settings);
    EXPECT_EQ(accessible->text(QAccessible::Value), u"Settings"_s);
    EXPECT_EQ(screenTitle(page), u"Settings"_s);
    ui::applyAppearance(*qApp, ui::Appearance::Dark);
    screenshot(page, u"site-tabs-compact-dark.png"_s);
    ui::applyAppearance(*qApp, ui::Appearance::Light);

    // Wide again: the row of tabs, with the selection and the keyboard focus kept.
    button->setFocus();
    page.resize(1300, 700);
    QApplication::processEvents();
    EXPECT_FALSE(host->isCompact());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), u"Settings"_s);
    for (QToolButton* tab : host->findChildren<QToolButton*>(u"siteTab"_s))
        EXPECT_EQ(tab->isChecked(), tab->text() == u"Settings"_s) << tab->text().toStdString();
    screenshot(page, u"site-tabs-full-light.png"_s);
}

// What a person does with a screen reader alone: edit and remove a site from the list, open each
// tab of a Rails site, copy a log line. Every control is found by role and name in the
// accessibility tree and worked through its accessible actions; an open popup menu is taken from
// the application, as a screen reader learns of it from the menu's own announcement.
TEST_F(SiteTabBarTest, TheSiteScreensWorkThroughTheAccessibilityTreeAlone) {
    ProjectSite* blog = addSite(u"blog"_s);
    ProjectSite* edited = nullptr;
    services.sheets.editSite = [&edited](ProjectSite& s, QWidget*) { edited = &s; };
    services.tools.removeSite = [this](ProjectSite& s, SiteTools::Done done) {
        done(deleteSiteRecord(context, &s));
    };
    {
        SitesView view(services);
        view.resize(900, 500);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QAccessibleInterface* list = findAccessible(&view, QAccessible::List, u"Sites"_s);
        QAccessibleInterface* row = findAccessible(list, QAccessible::ListItem, u"blog"_s);
        act(row, u"Show Menu"_s);
        act(findAccessible(test::accessibleFocus(), QAccessible::MenuItem, u"Edit Site"_s),
            QAccessibleActionInterface::pressAction());
        EXPECT_EQ(edited, blog);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr); // the choice closed the menu

        act(row, u"Show Menu"_s);
        act(findAccessible(test::accessibleFocus(), QAccessible::MenuItem, u"Remove"_s),
            QAccessibleActionInterface::pressAction());
        QAccessibleInterface* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (confirm = test::findInApplication(QAccessible::Button, u"Remove"_s)) != nullptr;
        }));
        act(confirm, QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(waitUntil([&] { return findAccessible(list, QAccessible::ListItem, u"blog"_s) == nullptr; }));
        EXPECT_TRUE(context.fetch<ProjectSite>({[](const ProjectSite& s) { return s.name() == u"blog"_s; }, {}}).isEmpty());

        ui::applyAppearance(*qApp, ui::Appearance::Dark);
        screenshot(view, u"sites-list-dark.png"_s);
        ui::applyAppearance(*qApp, ui::Appearance::Light);
        act(findAccessible(list, QAccessible::ListItem, u"shop"_s), u"View Site"_s);
        ASSERT_EQ(appState.selectedSite(), site);
    }

    // The page the shell shows for the chosen site, beside the sidebar: the compact selector.
    SiteDetailPage page(*site, SiteDetailTab::Overview, tabs, services);
    page.resize(946, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QAccessibleInterface* selector = findAccessible(&page, QAccessible::ButtonMenu, u"Site Tab"_s);
    ASSERT_NE(selector, nullptr);
    for (SiteDetailTab tab : page.tabHost()->availableTabs()) {
        act(selector, QAccessibleActionInterface::showMenuAction());
        act(findAccessible(selector, QAccessible::MenuItem, rawValue(tab)), QAccessibleActionInterface::pressAction());
        EXPECT_EQ(selector->text(QAccessible::Value), rawValue(tab));
        EXPECT_EQ(screenTitle(page), rawValue(tab));
    }
    // The page's own actions menu edits the site too.
    edited = nullptr;
    QAccessibleInterface* pageActions = findAccessible(&page, QAccessible::ButtonMenu, u"Site Actions"_s);
    ASSERT_NE(pageActions, nullptr);
    act(pageActions, QAccessibleActionInterface::showMenuAction());
    act(findAccessible(test::accessibleFocus(), QAccessible::MenuItem, u"Edit Site..."_s),
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(edited, site);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // Wide, the row's page tabs do the same.
    page.resize(1300, 700);
    QApplication::processEvents();
    for (SiteDetailTab tab : page.tabHost()->availableTabs()) {
        QAccessibleInterface* pageTab = findAccessible(&page, QAccessible::PageTab, rawValue(tab));
        act(pageTab, QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(pageTab->state().selected);
        EXPECT_EQ(screenTitle(page), rawValue(tab));
    }

    // On the Logs tab: select a line and copy it.
    act(findAccessible(&page, QAccessible::PageTab, u"Logs"_s), QAccessibleActionInterface::pressAction());
    streams.deliver(site->id(), u"web"_s, u"Started GET \"/\" for 127.0.0.1"_s, LogLevel::Info);
    streams.deliver(site->id(), u"web"_s, u"Completed 200 OK in 5ms"_s, LogLevel::Info);
    QAccessibleInterface* lines = findAccessible(&page, QAccessible::List, u"Log lines"_s);
    ASSERT_NE(lines, nullptr);
    ASSERT_TRUE(waitUntil([&] { return lines->childCount() == 2; }));
    act(lines->child(1), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(lines->child(1)->state().selected) << lines->child(1)->text(QAccessible::Name).toStdString();
    QGuiApplication::clipboard()->clear();
    act(findAccessible(&page, QAccessible::Button, u"Copy"_s), QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith(u": [web] [INFO] Completed 200 OK in 5ms"_s))
        << QGuiApplication::clipboard()->text().toStdString();
    const QString shown =
        findAccessible(&page, QAccessible::EditableText, u"Selected log line"_s)->text(QAccessible::Value);
    EXPECT_TRUE(shown.endsWith(u"Completed 200 OK in 5ms"_s)) << shown.toStdString();
    screenshot(page, u"site-logs-copy-light.png"_s);
    ui::applyAppearance(*qApp, ui::Appearance::Dark);
    screenshot(page, u"site-logs-copy-dark.png"_s);
    ui::applyAppearance(*qApp, ui::Appearance::Light);
}

// A screen whose work is running is kept when the person leaves its tab or the page, and comes
// back, the same screen, when the tab is chosen again; an idle one is dropped; the site going away
// takes its kept screens with it. A result sheet made while its screen is away waits for it.
TEST_F(SiteTabBarTest, AScreenWithRunningWorkIsKeptUntilItsTabComesBack) {
    QList<QPointer<QWidget>> made;
    tabs.add(SiteDetailTab::Routes, [&made](ProjectSite&, QWidget* parent) -> QWidget* {
        made.append(new QWidget(parent));
        return made.last();
    });
    auto own = std::make_unique<ProjectSite>(u"kept"_s, test::fixturePath(u"rails_app"_s));
    own->setProjectTypeRawValue(u"rails"_s);
    auto host = std::make_unique<SiteTabHost>(*own, tabs, SiteDetailTab::Routes);
    host->resize(900, 600);
    host->show();
    ASSERT_EQ(made.size(), 1);
    QPointer<QWidget> busy = made.first();
    auto* worker = new QWidget(busy);
    worker->show();
    ui::setBusyWork(worker, true); // a widget inside the screen runs something
    EXPECT_TRUE(ui::hasBusyWork(busy));

    host->select(SiteDetailTab::Overview);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(busy->isVisible());
    EXPECT_EQ(tabs.keptScreens().count(), 1);
    // The work ends while the tab is away; its result sheet waits for the screen.
    ui::setBusyWork(worker, false);
    auto* sheet = new QDialog(worker);
    ui::openWhenShown(sheet, worker);
    EXPECT_FALSE(sheet->isVisible());

    host->select(SiteDetailTab::Routes);
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(host->currentScreen(), busy.data());
    EXPECT_TRUE(busy->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(tabs.keptScreens().count(), 0);
    sheet->close();

    // Idle now: leaving drops it.
    host->select(SiteDetailTab::Overview);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(busy);

    // Leaving the whole page keeps a busy screen too, until the site goes.
    host->select(SiteDetailTab::Routes);
    ASSERT_EQ(made.size(), 2);
    QPointer<QWidget> second = made.last();
    ui::setBusyWork(second, true);
    host.reset();
    EXPECT_TRUE(second);
    EXPECT_EQ(tabs.keptScreens().count(), 1);
    host = std::make_unique<SiteTabHost>(*own, tabs, SiteDetailTab::Routes);
    EXPECT_EQ(host->currentScreen(), second.data());
    host->select(SiteDetailTab::Overview);
    ASSERT_TRUE(second);
    host.reset();
    own.reset();
    EXPECT_FALSE(second);
    EXPECT_EQ(tabs.keptScreens().count(), 0);
}
