/*
 * Drives the application's windows as a person would and checks which window, sheet or screen is
 * showing. start() builds the lifecycle and then the windows on top of it, so whatever shapes the
 * start, such as the onboarding flag and the screen factories, is set before it is called. The
 * tests then act through menu actions, notifications, tab changes or synthetic mouse and key
 * events, and wait with waitUntil() where the effect comes through the event loop. Message boxes
 * get their answer queued beforehand. Two tests of the font list read need neither the fixture nor
 * a window.
 */
#include "ShellFixture.h"

#include "ui/Dialogs.h"
#include "ui/Widgets.h"
#include "app/views/AppWindows.h"
#include "app/views/FontDatabaseWarmUp.h"
#include "app/views/OrganizationsView.h"
#include "app/views/SidebarView.h"
#include "support/LoopbackHttpServer.h"
#include "app/update/SettingsUpdater.h"
#include "settings/views/AppearanceModifiers.h"
#include "settings/views/AppearanceSection.h"
#include "settings/views/SettingsSheet.h"
#include "settings/views/SettingsWiring.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPointer>

using namespace velmora;

namespace {

// Closed windows are deleted later; closed is what counts.
bool gone(QWidget* window) {
    // Null counts as gone too, so a pointer the windows object has already cleared can be passed.
    // A true result does not mean that the widget has been deleted.
    return !window || !window->isVisible();
}

// Counts the set-up steps the windows start.
struct CountingMigration : SettingsMigration {
    int runs = 0;
    // Migrates nothing. A set-up that was started twice shows up as runs == 2.
    void migrateIfNeeded() override { ++runs; }
};

class WindowsTest : public ::testing::Test {
protected:
    // The windows are given a reference to the lifecycle, so that has to be built first. The
    // returned reference is good until the windows member is reset or replaced.
    AppWindows& start() {
        lifecycle = std::make_unique<AppLifecycle>(
            StartupServices{migration, f.noop, f.noop, f.noop, f.caddy, f.noop, f.updater}, f.settings,
            f.context());
        windows = std::make_unique<AppWindows>(*qApp, f.shell, *lifecycle, AppWindows::Options{});
        windows->start();
        return *windows;
    }
    // Collects the texts of the items, not the titles of the menus, and does not go down into
    // submenus. Each entry of the menu bar has to carry a menu, since its menu() is used without a
    // check.
    QStringList menuTitles(QMainWindow& window) {
        QStringList titles;
        for (QAction* menu : window.menuBar()->actions())
            for (QAction* action : menu->menu()->actions())
                if (!action->isSeparator())
                    titles << action->text();
        return titles;
    }

    // Members are destroyed in reverse order, so the windows go first, then the lifecycle, then
    // the services both were given. Moving windows further up would let it outlive what it refers
    // to.
    test::ShellFixture f;
    CountingMigration migration;
    std::unique_ptr<AppLifecycle> lifecycle;
    std::unique_ptr<AppWindows> windows;
};

} // namespace

TEST_F(WindowsTest, AFreshHomeOpensTheOnboardingWindowAndRunsTheSetUpOnce) {
    AppWindows& w = start();
    ASSERT_TRUE(w.onboardingWindow());
    EXPECT_FALSE(w.mainWindow());
    EXPECT_EQ(w.onboardingWindow()->size(), QSize(600, 500));
    EXPECT_EQ(w.onboardingWindow()->minimumSize(),
              w.onboardingWindow()->maximumSize()); // sized by its content
    // The set-up does not start inside start() but from the event loop, so the count has to be
    // waited for.
    ASSERT_TRUE(test::waitUntil([&] { return migration.runs == 1; }));

    // Finishing the onboarding swaps in the main window; the set-up does not run again.
    auto* getStarted = w.onboardingWindow()->findChild<QPushButton*>();
    ASSERT_TRUE(getStarted);
    EXPECT_EQ(getStarted->accessibleName(), QStringLiteral("Get Started"));
    QTest::mouseClick(getStarted, Qt::LeftButton);
    EXPECT_TRUE(f.settings.onboardingCompleted());
    // The swap may still be under way when the click returns, so the wait asks for both halves:
    // the new window exists and the old one is closed.
    ASSERT_TRUE(test::waitUntil([&] { return w.mainWindow() && gone(w.onboardingWindow()); }));
    EXPECT_EQ(w.mainWindow()->size(), QSize(1200, 800));
    EXPECT_EQ(w.mainWindow()->windowTitle(), QStringLiteral("Velmora"));
    // Once the main window has painted, whatever its paint would start has been started.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.mainWindow()));
    // Forces one more paint and then delivers what it posted. A set-up tied to each paint would
    // have raised the count to 2 by the next check.
    w.mainWindow()->repaint();
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_EQ(migration.runs, 1);
}

// Nothing the set-up starts can hold up the first paint: it starts once the window has painted.
TEST_F(WindowsTest, TheSetUpStartsAfterTheMainWindowHasPainted) {
    f.settings.setOnboardingCompleted(true);
    struct FirstPaint : QObject {
        CountingMigration* migration = nullptr;
        // -1 means that no paint has been seen yet. The first paint copies the count, and later
        // paints find a value of 0 or more and leave it alone. The final comparison with 0
        // therefore fails both when the set-up ran too early and when no paint was seen.
        int runsAtFirstPaint = -1;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && runsAtFirstPaint < 0)
                runsAtFirstPaint = migration->runs;
            // Returning false passes the event on to the window; true would swallow the paint.
            return false;
        }
    } watch;
    watch.migration = &migration;
    AppWindows& w = start();
    ASSERT_TRUE(w.mainWindow());
    // The window does not exist before start(), so the filter can go on no earlier. This relies on
    // the first paint waiting for the event loop; a paint inside start() would be missed.
    w.mainWindow()->installEventFilter(&watch);
    ASSERT_TRUE(test::waitUntil([&] { return migration.runs == 1; }));
    EXPECT_EQ(watch.runsAtFirstPaint, 0);
}

TEST_F(WindowsTest, WithTheFlagSetTheMainWindowHasSidebarMenusAndTheOrganizationsScreen) {
    // With this flag stored, start() opens the main window at once. Tests that dereference
    // mainWindow() right after start() depend on it, because on a fresh home that pointer is null.
    f.settings.setOnboardingCompleted(true);
    AppWindows& w = start();
    ASSERT_TRUE(w.mainWindow());
    EXPECT_FALSE(w.onboardingWindow());
    MainWindow& main = *w.mainWindow();
    EXPECT_EQ(main.size(), QSize(1200, 800));
    EXPECT_LT(main.minimumSize().width(), 1200); // resizable
    ASSERT_TRUE(test::waitUntil([&] { return migration.runs == 1; }));
    EXPECT_TRUE(main.sidebar()->isVisible());
    EXPECT_EQ(main.sidebar()->minimumWidth(), 200);
    EXPECT_EQ(main.sidebar()->maximumWidth(), 300);
    for (const char* title : {"About Velmora", "Check for Updates...", "Refresh", "Settings..."})
        EXPECT_TRUE(menuTitles(main).contains(QString::fromLatin1(title))) << title;
    // Items with nothing to run are not offered.
    for (const char* title : {"New Environment...", "New Site..."})
        EXPECT_FALSE(menuTitles(main).contains(QString::fromLatin1(title))) << title;
    // The action's object name is the same as its menu text, and the other tests look actions up
    // in this way too. Changing the name makes findChild return null.
    auto* settings = main.findChild<QAction*>(QStringLiteral("Settings..."));
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    // An empty store gets "Personal" and "Work" when the organizations screen comes on screen.
    f.appState.setSelectedTab(AppState::AppTab::Organizations);
    // The cast gives null for any other kind of screen, such as an empty state, so a wrong screen
    // stops the test at the next line.
    auto* screen = qobject_cast<OrganizationManagementView*>(main.detail()->currentScreen());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::waitUntil([&] { return screen->listModel().rowCount() == 2; }));
    EXPECT_EQ(screen->listModel().index(0).data().toString(), QStringLiteral("Personal"));
    EXPECT_EQ(screen->listModel().index(1).data().toString(), QStringLiteral("Work"));
    // The rows could come from the model alone, so the store is counted as well.
    EXPECT_EQ(f.context().fetch<Organization>().size(), 2);
}

TEST_F(WindowsTest, MenuCommandsOpenTheSheetsAndABreakpointShowsTheDebugTab) {
    f.settings.setOnboardingCompleted(true);
    MainWindow& main = *start().mainWindow();
    f.notifications.post(QStringLiteral("showAbout"));
    EXPECT_TRUE(f.appState.showingAbout());
    ASSERT_TRUE(main.aboutSheet());
    EXPECT_EQ(main.aboutSheet()->size(), QSize(500, 600));
    // Closing the sheet itself must clear the state flag too. The second post then shows that the
    // sheet can be opened again after that.
    main.aboutSheet()->close();
    EXPECT_FALSE(f.appState.showingAbout());
    f.notifications.post(QStringLiteral("showAbout"));
    EXPECT_TRUE(main.aboutSheet());

    main.findChild<QAction*>(QStringLiteral("Settings..."))->trigger();
    EXPECT_TRUE(f.appState.showingPreferences());
    EXPECT_TRUE(main.settingsSheet());
    f.notifications.post(QStringLiteral("showSettings")); // already open: stays open
    EXPECT_TRUE(main.settingsSheet());

    // Nothing has selected the Debug tab before; the notification alone has to switch to it.
    f.notifications.post(QStringLiteral("DebugBreakpointHit"));
    EXPECT_EQ(f.appState.selectedTab(), AppState::AppTab::Debug);
}

TEST_F(WindowsTest, CheckForUpdatesStartsACheckAndRefreshReloadsMailOnTheInboxOnly) {
    f.settings.setOnboardingCompleted(true);
    int refreshes = 0;
    // The action is registered for the Emails tab only, so the same button has nothing to run
    // while Sites is shown.
    f.shell.screens.refresh.insert(AppState::AppTab::Emails, [&] { ++refreshes; });
    MainWindow& main = *start().mainWindow();
    // The answer is queued before the action is triggered, so that the box can be answered without
    // a person.
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    main.findChild<QAction*>(QStringLiteral("Check for Updates..."))->trigger();
    EXPECT_TRUE(f.updater.isCheckingForUpdates());
    ASSERT_TRUE(test::waitUntil([&] { return !f.updater.isCheckingForUpdates(); })); // nobody serves the feed
    ASSERT_TRUE(test::waitUntil([] { return ui::MessageBox::lastTitle() == u"Check for Updates"; }));
    EXPECT_TRUE(ui::MessageBox::lastText().startsWith(QStringLiteral("The update feed could not be loaded")));

    // From here on a server answers with a valid feed that lists no release, so the running
    // version 1.0.0 has to be reported as the newest. The new address is set on the running
    // application and must be used by the next check.
    test::LoopbackHttpServer server;
    server.route("GET", QStringLiteral("/appcast.xml"),
                 test::HttpResponse::text("<rss version=\"2.0\"><channel></channel></rss>"));
    f.settings.set(QStringLiteral("updateFeedURL"), server.url(QStringLiteral("/appcast.xml")).toString());
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    main.findChild<QAction*>(QStringLiteral("Check for Updates..."))->trigger();
    // The last title may still be that of the first box, so the wait looks for words that the
    // failure text does not contain.
    ASSERT_TRUE(test::waitUntil([] { return ui::MessageBox::lastText().contains(u"newest version"); }));
    EXPECT_EQ(ui::MessageBox::lastText(), QStringLiteral("Velmora 1.0.0 is the newest version."));

    // Without a name findChild takes the first toolbar button it meets; the accessible name
    // checked below makes sure that it is the right one.
    auto* refresh = main.findChild<ui::ToolbarButton*>();
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->accessibleName(), QStringLiteral("Refresh"));
    f.appState.setSelectedTab(AppState::AppTab::Sites);
    refresh->click();
    EXPECT_EQ(refreshes, 0);
    f.appState.setSelectedTab(AppState::AppTab::Emails);
    refresh->click();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(WindowsTest, ReturnInAFieldOfTheSettingsSheetStaysInTheFieldAndEscapeClosesTheSheet) {
    int added = 0;
    // A small settings page whose field counts the times Return is pressed. The sheet builds it
    // through this factory and owns it through the parent it passes in, so the factory has to be
    // in place before the sheet opens.
    f.shell.screens.settingsView = [&added](QWidget* parent) -> QWidget* {
        auto* content = new QWidget(parent);
        auto* field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("packageField"));
        QObject::connect(field, &QLineEdit::returnPressed, content, [&added] { ++added; });
        return content;
    };
    f.settings.setOnboardingCompleted(true);
    MainWindow& main = *start().mainWindow();
    main.findChild<QAction*>(QStringLiteral("Settings..."))->trigger();
    QDialog* sheet = main.settingsSheet();
    ASSERT_TRUE(sheet);
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("packageField"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("nodemon"));
    // A QDialog answers Return by clicking its default button. The field has to receive the key
    // exactly once and the dialog must not act on it, or the sheet would close under someone
    // typing.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(f.appState.showingPreferences());

    // The key goes to the field, not to the sheet. QLineEdit does not use Escape, so it travels up
    // to the dialog, which closes.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(gone(sheet));
    EXPECT_FALSE(f.appState.showingPreferences());
}

TEST_F(WindowsTest, TheAccentChosenInTheSettingsSheetColoursItsDoneButton) {
    // This adapter is a local, so it is destroyed before the fixture's members, the windows among
    // them. Hence the reset by hand at the end.
    SettingsUpdater updater(f.updater);
    wireSettingsArea(f.shell.screens, SettingsAreaServices{f.settingsObjects.simplified, f.settingsObjects.app,
                                                           f.notifications, updater});
    f.settings.setOnboardingCompleted(true);
    MainWindow& main = *start().mainWindow();
    main.findChild<QAction*>(QStringLiteral("Settings..."))->trigger();
    QDialog* sheet = main.settingsSheet();
    ASSERT_TRUE(sheet);
    QPushButton* done = nullptr;
    for (QPushButton* b : sheet->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Done"))
            done = b;
    ASSERT_TRUE(done && done->isDefault());
    // Reads one pixel, halfway across and four rows up from the bottom edge, where the fill shows
    // and not the label. On a button 28 pixels high that is row 24. The button is grabbed anew at
    // each call, so the result follows a change of accent.
    const auto fill = [done] {
        const QImage image = done->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() - 4);
    };
    const QColor purple = accentColor(QStringLiteral("purple"));
    // Rules out a button that is purple from the start, which would let the check after the menu
    // choice pass for nothing.
    EXPECT_NE(fill(), purple);
    auto* accent = sheet->findChild<SettingsPage*>()->appearance()->accentButton();
    for (QAction* item : accent->menu()->actions())
        if (item->text() == QStringLiteral("Purple"))
            item->trigger();
    EXPECT_EQ(fill(), purple);
    EXPECT_EQ(main.palette().color(QPalette::Highlight), purple);
    // The accent also has to follow a change made straight in the settings object, without the
    // menu.
    f.settingsObjects.simplified.setAccentColor(QStringLiteral("blue"));
    EXPECT_EQ(fill(), accentColor(QStringLiteral("blue")));
    // The accent was applied to the application object, which outlives this test, so it is taken
    // back for the tests that run later in the same process.
    ui::setAccentColor(*qApp, std::nullopt);
    windows.reset(); // the sheet goes before the updater it shows
}

TEST_F(WindowsTest, TheViewMenusRefreshRunsTheShownTabsRefresh) {
    int refreshes = 0;
    f.shell.screens.refresh.insert(AppState::AppTab::Emails, [&refreshes] { ++refreshes; });
    f.settings.setOnboardingCompleted(true);
    MainWindow& main = *start().mainWindow();
    f.appState.setSelectedTab(AppState::AppTab::Emails);
    // Uses the same table of refresh actions as the toolbar button, this time through the menu.
    // The tab is selected first because the item acts on the tab being shown.
    main.findChild<QAction*>(QStringLiteral("Refresh"))->trigger();
    EXPECT_EQ(refreshes, 1);
}

TEST_F(WindowsTest, ResettingTheOnboardingBringsTheOnboardingWindowBack) {
    f.settings.setOnboardingCompleted(true);
    AppWindows& w = start();
    // The key is removed rather than set to false, which leaves the settings as a fresh home has
    // them. The notification then asks for the windows to be swapped.
    f.defaults.remove(QStringLiteral("onboardingCompleted"));
    f.notifications.post(QStringLiteral("showOnboarding"));
    ASSERT_TRUE(test::waitUntil([&] { return w.onboardingWindow() && gone(w.mainWindow()); }));
    EXPECT_TRUE(f.appState.isFirstLaunch());
}

TEST_F(WindowsTest, TabsShowTheirScreenOrAnHonestEmptyState) {
    f.settings.setOnboardingCompleted(true);
    MainWindow& main = *start().mainWindow();
    // No site has been selected, so the tab has nothing to show but its empty state.
    f.appState.setSelectedTab(AppState::AppTab::SiteDetail);
    auto* empty = qobject_cast<ui::EmptyState*>(main.detail()->currentScreen());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title(), QStringLiteral("No Site Selected"));
    EXPECT_EQ(empty->description(), QStringLiteral("Select a site from the sidebar to manage it"));
    // This test registers no screen for the inbox, so the tab falls back to an empty state with
    // its own title.
    f.appState.setSelectedTab(AppState::AppTab::Emails);
    empty = qobject_cast<ui::EmptyState*>(main.detail()->currentScreen());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title(), QStringLiteral("Email Inbox"));
    EXPECT_GE(main.detail()->minimumWidth(), 600);
    EXPECT_GE(main.detail()->minimumHeight(), 400);
}

TEST_F(WindowsTest, AStoreOpenedInTheFallbackPlaceIsReported) {
    // Built by hand because start() passes default options, while this test needs its own store
    // paths.
    lifecycle = std::make_unique<AppLifecycle>(
        StartupServices{migration, f.noop, f.noop, f.noop, f.caddy, f.noop, f.updater}, f.settings,
        f.context());
    AppWindows::Options options;
    // The expected path and the path in use differ, as they do after a fallback. The report has to
    // name the one in use, so that the person can find the data.
    options.expectedStorePath = QStringLiteral("/home/u/.velmora/data/velmora.store");
    options.storePath = QStringLiteral("/home/u/.local/share/Velmora/velmora.store");
    windows = std::make_unique<AppWindows>(*qApp, f.shell, *lifecycle, options);
    // Queued before start(), because the report comes up as part of the start.
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    windows->start();
    ASSERT_TRUE(
        test::waitUntil([] { return ui::MessageBox::lastText().contains(u"could not open its data"); }));
    EXPECT_TRUE(ui::MessageBox::lastText().contains(options.storePath));
}

// The start-up's font list read runs beside the main thread's own text measuring, whether the main
// thread waits for it first (as the start does before its window) or not.
TEST(FontDatabaseWarmUpTest, TheMainThreadMeasuresTextWhileTheListIsRead) {
    QStringList families;
    for (const bool waitFirst : {false, true}) {
        // A new helper for each round. It is declared before the handle of its read, so the handle
        // goes first at the end of the round.
        FontDatabaseWarmUp warmUp;
        const FontDatabaseWarmUp::ListRead listRead = warmUp.readFontList();
        // Ten seconds is an upper limit, not a pause; the wait is over as soon as the list has
        // been read.
        if (waitFirst)
            listRead.waitUntilRead(std::chrono::seconds(10));
        QFont font = QApplication::font();
        font.setPixelSize(17);
        font.setWeight(QFont::DemiBold);
        EXPECT_GT(QFontMetrics(font).horizontalAdvance(QStringLiteral("Velmora")), 0);
        families = QFontDatabase::families();
    }
    EXPECT_FALSE(families.isEmpty());
    // Asks again after both helpers have gone. The list must be the same, so it cannot depend on a
    // helper still being alive.
    EXPECT_EQ(QFontDatabase::families(), families);
}

// A start that ends before the application object asks for the list (a second instance, a store
// that cannot be opened) leaves the helper with the configuration alone, and waits for it.
TEST(FontDatabaseWarmUpTest, AWarmUpNeverAskedForTheListEndsWithTheConfiguration) {
    // Each helper is destroyed as soon as it is built, so the destructor is what is tested here.
    // Three rounds show that one early end does not spoil the next start.
    for (int i = 0; i < 3; ++i)
        const FontDatabaseWarmUp warmUp;
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

// A button of a site's page that hides or disables itself while it works (a grid's Next, a task's
// Run) leaves the person on the page, with the keyboard focus on the page.
TEST_F(WindowsTest, AControlThatHidesItselfOnASitePageKeepsThePageAndItsFocus) {
    f.settings.setOnboardingCompleted(true);
    ProjectSite* site = f.addSite(QStringLiteral("blog"));
    // Becomes null by itself if the page is deleted, so the checks below can tell a discarded page
    // from a kept one. It is filled when the shell calls the factory.
    QPointer<QWidget> page;
    f.shell.screens.sitePage = [&page](ProjectSite&, AppState::SiteDetailTab, QWidget* parent) -> QWidget* {
        page = new QWidget(parent);
        auto* layout = new QVBoxLayout(page);
        // Gives the page a further widget that can take the focus once a button has dropped out.
        layout->addWidget(new QLineEdit(page));
        for (const QString& name : {QStringLiteral("Hides"), QStringLiteral("Disables")}) {
            auto* button = new QPushButton(name, page);
            button->setObjectName(name);
            layout->addWidget(button);
        }
        auto* hides = page->findChild<QPushButton*>(QStringLiteral("Hides"));
        auto* disables = page->findChild<QPushButton*>(QStringLiteral("Disables"));
        // Qt moves the focus on when the widget that holds it is hidden or disabled. Both ways are
        // tried, since either could send the focus out of the page.
        QObject::connect(hides, &QPushButton::clicked, hides, &QWidget::hide);
        QObject::connect(disables, &QPushButton::clicked, disables, [disables] { disables->setEnabled(false); });
        return page;
    };
    MainWindow& main = *start().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Without an active window there is no focus widget, and the ancestor check at the end would
    // have nothing to look at.
    QApplication::setActiveWindow(&main);
    // The site is selected before its tab, so that the site page has a site when it is built.
    f.appState.setSelectedSite(site);
    f.appState.setSelectedTab(AppState::AppTab::SiteDetail);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::waitUntil([&] { return page->isVisible(); }));
    for (const QString& name : {QStringLiteral("Disables"), QStringLiteral("Hides")}) {
        auto* button = page->findChild<QPushButton*>(name);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(f.appState.selectedTab(), AppState::AppTab::SiteDetail) << name.toStdString();
        // An ASSERT and not an EXPECT, because the next line uses the page and needs it to be
        // still there.
        ASSERT_EQ(main.detail()->currentScreen(), page.data()) << name.toStdString();
        EXPECT_TRUE(page->isAncestorOf(QApplication::focusWidget())) << name.toStdString();
    }
}
