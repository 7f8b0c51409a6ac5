/*
 * Tests the sites list, its model, its row menus and the site detail page against a real store in
 * a temporary home. The fixture passes context, app state, runner and streams to the views through
 * one services struct, and a test that needs a further callback sets it there before building the
 * view that uses it. Starts and stops are requested through view actions or buttons and finish
 * later, so the tests wait on the site's status before they check the controller's counts. The
 * last tests build no view and check the text helpers directly.
 */
#include "sites/views/SitesView.h"
#include "ui/Widgets.h"
#include "models/AppState.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/Organization.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "process/LogStream.h"
#include "sites/views/SiteDetailPage.h"
#include "sites/views/SiteListModel.h"
#include "sites/views/SiteLogsView.h"
#include "support/AccessibleActions.h"
#include "support/TempHome.h"
#include "ui/Dialogs.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::StringLiterals;
using namespace velmora::sites::views;
using velmora::test::TempHome;
using velmora::test::waitUntil;

namespace {

// Reports success for each start and launches nothing. The counters are atomic, so they can be
// raised on a thread other than the one that reads them.
class RecordingController : public SiteProcessController {
public:
    Result<void, QString> startSite(const SiteSnapshot&) override {
        ++starts;
        return {};
    }
    // A start of one chosen process succeeds without being counted, so `starts` covers whole-site
    // starts alone.
    Result<void, QString> startSite(const SiteSnapshot&, const ProjectProcess&) override { return {}; }
    void stopSite(const SiteSnapshot&) override { ++stops; }
    std::atomic<int> starts = 0;
    std::atomic<int> stops = 0;
};

class SitesViewTest : public ::testing::Test {
protected:
    SitesViewTest()
        : store(std::move(
              ModelStore::open(home.file(u"store.sqlite"_s), home.secureStore(), home.ports()).value()))
        , context(store->mainContext())
        , runner(controller, std::chrono::milliseconds(0))
        , services{context, appState, runner, streams, [this](const QUrl& url) { opened.append(url); }} {}

    // Inserts the site without calling save and without creating its folder. The organization is
    // taken as raw text, so a test can pass an id that matches no organization or is no id at all.
    ProjectSite* addSite(const QString& name, std::optional<QString> organization = std::nullopt,
                         SiteStatus status = SiteStatus::Stopped) {
        auto* site = new ProjectSite(name, home.file(name), std::nullopt, organization);
        site->setStatus(status);
        context.insert(site);
        return site;
    }
    Organization* addOrganization(const QString& name, const QString& color) {
        auto* organization = new Organization(name, color);
        context.insert(organization);
        return organization;
    }
    // Flattens the model into one string per row, so that order, grouping and counts are compared
    // in one go. A section titled Acme with two sites reads "# Acme (2)", and a site row is its
    // bare name.
    QStringList rows(const SiteListModel& model) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            // Kind 0 marks a section header; other kinds are treated as site rows.
            const bool section = model.index(row).data(SiteListModel::KindRole).toInt() == 0;
            texts.append((section ? u"# "_s : QString()) + model.index(row).data().toString() +
                         (section
                              ? u" (%1)"_s.arg(model.index(row).data(SiteListModel::SectionCountRole).toInt())
                              : QString()));
        }
        return texts;
    }
    // Writes a picture only when VELMORA_SCREENSHOT_DIR is set, so an ordinary run leaves no files
    // behind.
    void save(QWidget& widget, const QString& name) {
        if (const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty())
            widget.grab().save(QString::fromLocal8Bit(dir) + u"/"_s + name);
    }

    // The declaration order matters: members are built from top to bottom and destroyed in
    // reverse. The store needs the home's paths, the context is a reference into the store, the
    // runner uses the controller, and the services refer to the members above them.
    TempHome home;
    std::unique_ptr<ModelStore> store;
    ModelContext& context;
    AppState appState;
    RecordingController controller;
    SiteRunner runner;
    LogStreamTable streams;
    QList<QUrl> opened;
    SiteScreenServices services;
};

} // namespace

// The organizations are inserted as Zeta, then Acme, and the sites out of order too, so the
// expected rows show that the model sorts both by name and keeps Uncategorized last.
TEST_F(SitesViewTest, GroupsSitesByOrganizationAndFiltersByRunState) {
    Organization* zeta = addOrganization(u"Zeta"_s, u"#FF0000"_s);
    // The colour text cannot be parsed, so this section must fall back to the theme's accent
    // colour, which is checked on row 0 below.
    Organization* acme = addOrganization(u"Acme"_s, u"not a colour"_s);
    // No site belongs to this organization, so it must not appear as a section.
    addOrganization(u"Empty"_s, u"#00FF00"_s);
    addSite(u"shop"_s, zeta->uuidString(), SiteStatus::Running);
    addSite(u"blog"_s, acme->uuidString());
    addSite(u"api"_s, acme->uuidString(), SiteStatus::Starting);
    // Two ways to miss an organization: this text is no UUID, while the next site's is well formed
    // but matches nothing. Both sites belong under Uncategorized.
    addSite(u"loose"_s, u"not-a-uuid"_s);
    addSite(u"gone"_s, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    SiteListModel model(context);
    // Checks the model's signals and indexes through the filter changes and the removal below, and
    // aborts the run on the first inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rows(model), QStringList({u"# Acme (2)"_s, u"api"_s, u"blog"_s, u"# Zeta (1)"_s, u"shop"_s,
                                        u"# Uncategorized (2)"_s, u"gone"_s, u"loose"_s}));
    EXPECT_EQ(model.index(0).data(SiteListModel::SectionColorRole).value<QColor>(),
              ui::currentColors().accent);
    model.setFilter(SiteTab::Running);
    // The count follows the filter, and sections left without a matching site disappear.
    EXPECT_EQ(rows(model), QStringList({u"# Zeta (1)"_s, u"shop"_s}));
    model.setFilter(SiteTab::Stopped);
    EXPECT_EQ(rows(model).first(), u"# Acme (2)"_s); // Starting counts as stopped
    // The Stopped filter still applies here. Acme's api and blog join gone and loose, which makes
    // 4, while shop stays out because it runs.
    context.remove(acme);
    EXPECT_EQ(rows(model),
              QStringList({u"# Uncategorized (4)"_s, u"api"_s, u"blog"_s, u"gone"_s, u"loose"_s}));
}

// A full reset would make the list lose its selection and scroll position, so a status change that
// leaves the rows in place has to arrive as a single dataChanged.
TEST_F(SitesViewTest, AStatusChangeRepaintsOneRowUnlessTheFilterMovesIt) {
    addSite(u"a"_s);
    ProjectSite* b = addSite(u"b"_s);
    SiteListModel model(context);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    b->setStatus(SiteStatus::Running);
    ASSERT_EQ(changed.size(), 1);
    // Row 0 is the section header and row 1 is site a, so site b is row 2.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(reset.size(), 0);
    model.setFilter(SiteTab::Running);
    // Drops whatever the filter change itself recorded, so that the count below belongs to the
    // status change alone.
    reset.clear();
    // Stopping does not count as running, so b leaves the filtered list. Its section header goes
    // with it, which is why the row count falls to 0 and not to 1.
    b->setStatus(SiteStatus::Stopping);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(SitesViewTest, ShowsTheEmptyStateOfTheFilterAndStopAllOnlyWhileSitesRun) {
    {
        // This view lives in its own scope, so it is gone before the site is added and the second
        // view is built.
        SitesView view(services);
        EXPECT_EQ(view.emptyState()->title(), u"No Project Sites"_s);
        const QList<QPushButton*> offered = view.emptyState()->findChildren<QPushButton*>();
        ASSERT_EQ(offered.size(), 2);
        // "Clone Repository" is the filled button, "Add Site" the outlined one.
        EXPECT_EQ(offered.at(0)->property("kind").toString(), u"prominent"_s);
        EXPECT_EQ(offered.at(1)->text(), u"Add Site"_s);
        EXPECT_EQ(offered.at(1)->property("kind").toString(), u"bordered"_s);
        QStringList shortcuts;
        // Clone Repository and Add Site are offered both in the toolbar and in the empty state,
        // yet each shortcut may sit on one button only: Qt treats a key sequence shared by two
        // enabled buttons in a window as ambiguous and clicks neither.
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (!button->shortcut().isEmpty())
                shortcuts.append(button->text() + u' ' + button->shortcut().toString());
        EXPECT_EQ(shortcuts, (QStringList{u"Clone Repository Ctrl+G"_s, u"Import Config Ctrl+I"_s,
                                          u"Add Site Ctrl+N"_s}));
    }
    ProjectSite* shop = addSite(u"shop"_s);
    SitesView view(services);
    view.resize(900, 500);
    view.show();
    QPushButton* stopAllButton = nullptr;
    QPushButton* running = nullptr;
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        // The lookup goes by accessible name, which does not depend on the button showing a text.
        if (button->accessibleName() == u"Stop All"_s)
            stopAllButton = button;
        if (button->accessibleName() == u"Running"_s)
            running = button;
    }
    ASSERT_TRUE(stopAllButton && running);
    // isHidden tells whether the button itself was hidden, whatever the state of its parents, so
    // it is a firmer check here than isVisible.
    EXPECT_TRUE(stopAllButton->isHidden());
    // The only site is stopped, so this filter leaves the list empty and the empty state must
    // speak of the filter and offer no buttons to add sites.
    running->click();
    EXPECT_EQ(view.emptyState()->title(), u"No Running Sites"_s);
    EXPECT_EQ(view.emptyState()->description(),
              u"No sites are currently running. Start a site to see it here."_s);
    EXPECT_TRUE(view.emptyState()->findChildren<QPushButton*>().isEmpty());

    view.trigger(shop, SiteRowAction::Start);
    // The start completes after trigger returns, so the controller's count and the button are
    // checked only once the site is running.
    ASSERT_TRUE(waitUntil([&] { return shop->isRunning(); }));
    EXPECT_EQ(controller.starts, 1);
    EXPECT_FALSE(stopAllButton->isHidden());
    // The section header plus the shop row, which now passes the Running filter that is still set.
    EXPECT_EQ(view.model()->rowCount(), 2);
    save(view, u"sites-list.png"_s);
    stopAllButton->click();
    // Waits for Stopped itself, because the site may pass through Stopping first.
    ASSERT_TRUE(waitUntil([&] { return shop->status() == SiteStatus::Stopped; }));
    EXPECT_EQ(controller.stops, 1);
    EXPECT_TRUE(stopAllButton->isHidden());
}

TEST_F(SitesViewTest, ARowOpensTheDetailPageAndItsDomainTheBrowser) {
    ProjectSite* shop = addSite(u"shop"_s);
    SitesView view(services);
    // View opens no window of its own: it stores the site and the tab in the app state, which is
    // where the result is read.
    view.trigger(shop, SiteRowAction::View);
    EXPECT_EQ(appState.selectedSite(), shop);
    EXPECT_EQ(appState.selectedTab(), AppState::AppTab::SiteDetail);
    // The URL goes to the fixture's callback, so the test sees the address and no browser starts.
    view.trigger(shop, SiteRowAction::OpenDomain);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(), u"http://"_s + shop->domain());
}

TEST_F(SitesViewTest, DetailPageHostsTheRegisteredTabsAndFollowsTheRunState) {
    ProjectSite* shop = addSite(u"shop"_s);
    // A type text that matches no known project type must still leave the page with its full row
    // of tabs.
    shop->setProjectTypeRawValue(u"no such type"_s);
    SiteTabRegistry tabs;
    // Only Logs gets a screen factory, yet the page is expected to show all five tab titles below.
    tabs.add(SiteDetailTab::Logs, [this](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteLogsView(site, streams, parent);
    });
    SiteDetailPage page(*shop, SiteDetailTab::Logs, tabs, services);
    page.resize(1000, 600);
    page.show();
    ASSERT_NE(qobject_cast<SiteLogsView*>(page.tabHost()->currentScreen()), nullptr);
    // Nothing has been delivered yet, so the stream exists because the Logs screen asked for it.
    EXPECT_TRUE(streams.hasStream(shop->id()));
    QStringList titles;
    for (QToolButton* button : page.tabHost()->findChildren<QToolButton*>(u"siteTab"_s))
        titles.append(button->text());
    EXPECT_EQ(titles,
              QStringList({u"Overview"_s, u"Variables"_s, u"Logs"_s, u"Repository"_s, u"Settings"_s}));
    // A line with terminal colour codes gives the screenshot something to show; no assertion reads
    // it.
    streams.deliver(shop->id(), u"web"_s, u"\x1b[32mListening on http://127.0.0.1:3000\x1b[0m"_s,
                    LogLevel::Info);
    QApplication::processEvents();

    // The header's buttons are what a person presses.
    const auto headerButton = [&page](const QString& text) {
        // The visibility check keeps a hidden button with the same text from being picked, which
        // matters because the header changes its buttons with the run state.
        for (QPushButton* button : page.findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible())
                return button;
        return static_cast<QPushButton*>(nullptr);
    };
    // The button is looked up anew for the click, so no pointer is kept across a change of the
    // header.
    ASSERT_NE(headerButton(u"Start"_s), nullptr);
    headerButton(u"Start"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return shop->isRunning(); }));
    QApplication::processEvents();
    save(page, u"site-detail-logs.png"_s);
    page.tabHost()->select(SiteDetailTab::Overview);
    QApplication::processEvents();
    EXPECT_FALSE(streams.hasStream(shop->id())); // the Logs screen left and closed its stream
    // A tab asked for while the page is shown is selected at once.
    appState.setSiteDetailInitialTab(AppState::SiteDetailTab::Logs);
    EXPECT_EQ(page.tabHost()->selectedTab(), SiteDetailTab::Logs);
    // The tabs are page tabs to assistive technology, and pressing one shows its screen.
    QToolButton* overviewTab = nullptr;
    for (QToolButton* button : page.tabHost()->findChildren<QToolButton*>(u"siteTab"_s))
        if (button->text() == u"Overview"_s)
            overviewTab = button;
    ASSERT_TRUE(overviewTab);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(overviewTab);
    EXPECT_EQ(accessible->role(), QAccessible::PageTab);
    // Logs was selected through the app state just above, so Overview must not report itself as
    // selected yet.
    EXPECT_FALSE(accessible->state().selected);
    test::pressAccessibly(overviewTab);
    EXPECT_EQ(page.tabHost()->selectedTab(), SiteDetailTab::Overview);
    // The same interface object is asked again, so its state has to be read live from the tab and
    // not kept from the first query.
    EXPECT_TRUE(accessible->state().selected);
    QApplication::processEvents();
    ASSERT_NE(headerButton(u"Stop"_s), nullptr);
    headerButton(u"Stop"_s)->click();
    EXPECT_TRUE(waitUntil([&] { return !shop->isRunning(); }));
}

TEST_F(SitesViewTest, TheRowMenuNamesTheActionsOfTheRunState) {
    // The status is set directly and the runner never started this site, so the Stop below also
    // shows that a site merely marked as running can be stopped.
    ProjectSite* shop = addSite(u"shop"_s, std::nullopt, SiteStatus::Running);
    SitesView view(services);
    QMenu* menu = view.rowMenu(shop);
    QStringList texts;
    for (QAction* action : menu->actions())
        if (action->isVisible())
            texts.append(action->isSeparator() ? u"-"_s : action->text());
    // Without the edit, folder and removal services the later items are not offered (the menu
    // draws no separators at its end).
    EXPECT_EQ(texts, QStringList({u"View Site"_s, u"-"_s, u"Stop"_s, u"Restart"_s, u"Open in Browser"_s, u"-"_s,
                                  u"-"_s}));
    // The index counts separators as well: View Site is 0, the separator 1 and Stop 2.
    menu->actions().at(2)->trigger();
    ASSERT_TRUE(waitUntil([&] { return shop->status() == SiteStatus::Stopped; }));
    // The test deletes the menu it got from rowMenu, while the view still exists.
    delete menu;
}

// The button stays in place without the service but is disabled, and becomes usable in a view
// built after the callback is set.
TEST_F(SitesViewTest, ImportConfigOpensTheImportSheetOnceItIsThere) {
    const auto importButton = [](const SitesView& view) {
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->text() == u"Import Config"_s)
                return button;
        return static_cast<QPushButton*>(nullptr);
    };
    {
        SitesView view(services);
        ASSERT_NE(importButton(view), nullptr);
        EXPECT_FALSE(importButton(view)->isEnabled());
    }
    QList<QWidget*> openedOver;
    services.sheets.importConfiguration = [&](QWidget* parent) { openedOver.append(parent); };
    SitesView view(services);
    ASSERT_TRUE(importButton(view)->isEnabled());
    importButton(view)->click();
    // The sheet gets the view itself as its parent, not the button or another inner widget.
    EXPECT_EQ(openedOver, QList<QWidget*>{&view});
}

// Without the service each clone button found must be disabled. With it, both must work and hand
// over the view as the parent, hence two entries of the same pointer.
TEST_F(SitesViewTest, CloneRepositoryOpensTheCloneSheetWhenOneIsGiven) {
    auto cloneButtons = [](QWidget& view) {
        QList<QPushButton*> found;
        for (QPushButton* button : view.findChildren<QPushButton*>())
            if (button->accessibleName() == u"Clone Repository"_s)
                found.append(button);
        return found;
    };
    {
        SitesView view(services);
        for (QPushButton* button : cloneButtons(view))
            EXPECT_FALSE(button->isEnabled());
    }
    QList<QWidget*> openedOver;
    services.sheets.cloneRepository = [&](QWidget* parent) { openedOver.append(parent); };
    SitesView view(services);
    const auto buttons = cloneButtons(view); // the toolbar's and the empty list's
    ASSERT_EQ(buttons.size(), 2);
    for (QPushButton* button : buttons) {
        EXPECT_TRUE(button->isEnabled());
        button->click();
    }
    EXPECT_EQ(openedOver, (QList<QWidget*>{&view, &view}));
}

namespace {
// Lists what a person sees in the menu: hidden actions are left out and separators read "-".
QStringList menuTexts(const QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions())
        if (action->isVisible())
            texts.append(action->isSeparator() ? u"-"_s : action->text());
    return texts;
}

// Finds an action by its exact text, hidden ones included. A missing item is recorded as a failure
// that does not end the test, and null is returned.
QAction* menuItem(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
}
} // namespace

TEST_F(SitesViewTest, ARowShowsItsBusyStateAndItsMenusEditShowAndRemoveTheSite) {
    QList<SiteScreenServices::Done> pending;
    // Keeps the completion callback and does not answer, so the row stays busy until the test
    // calls it. The controller plays no part in this test.
    services.act = [&pending](ProjectSite&, SiteRunAction, SiteScreenServices::Done done) {
        pending.append(std::move(done));
    };
    ProjectSite* edited = nullptr;
    services.sheets.editSite = [&edited](ProjectSite& site, QWidget*) { edited = &site; };
    QStringList revealed;
    services.revealFolder = [&revealed](const QString& folder) { revealed.append(folder); };
    // Removes the site from the context and answers at once, so the list has to notice the removal
    // through the context.
    services.tools.removeSite = [this](ProjectSite& site, SiteTools::Done done) {
        context.remove(&site);
        done({});
    };
    ProjectSite* shop = addSite(u"shop"_s);
    SitesView view(services);
    view.resize(900, 500);
    view.show();
    QListView* list = view.list();
    // Row 0 is the section header, so the site is row 1.
    const QRect row = list->visualRect(view.model()->index(1, 0));
    // The buttons are painted by the delegate and are not widgets, so their places are computed.
    // They depend on the run and busy state, so they are worked out afresh for each use.
    auto bar = [&] { return SiteRowDelegate::buttons(row, shop->isRunning(), view.busy(*shop)); };
    // Kept to show later that a click on a row's button does not also count as a click on the row,
    // which would open the detail page.
    const AppState::AppTab shown = appState.selectedTab();
    ASSERT_EQ(bar().size(), 3); // View, Start, the actions menu

    // Start shows "Starting..." and takes no second click until the request answers.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bar().at(1).rect.center());
    EXPECT_EQ(bar().at(1).text, u"Starting..."_s);
    EXPECT_FALSE(bar().at(1).enabled);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bar().at(1).rect.center());
    // Both clicks landed on the same button, but only the first may have made a request.
    ASSERT_EQ(pending.size(), 1);
    // An empty result reports success and ends the busy state. The site's status was never
    // changed, so the button returns to Start and not to Stop.
    pending.takeFirst()({});
    ASSERT_TRUE(waitUntil([&] { return bar().at(1).enabled; }));
    EXPECT_EQ(bar().at(1).text, u"Start"_s);
    EXPECT_EQ(appState.selectedTab(), shown); // the clicks opened no page

    // The ellipsis button opens the actions menu; Edit Site and Show in Folder reach their services.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bar().last().rect.center());
    auto* actions = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->accessibleName(), u"Site Actions"_s);
    EXPECT_EQ(menuTexts(*actions), (QStringList{u"Edit Site"_s, u"Show in Folder"_s, u"-"_s, u"Remove"_s}));
    menuItem(*actions, u"Edit Site"_s)->trigger();
    EXPECT_EQ(edited, shop);
    // The popup is closed before the other menu is built and used.
    actions->close();
    QMenu* menu = view.rowMenu(shop);
    // The full row menu holds the items of the ellipsis menu after the view and run actions; the
    // site is not running, so it offers Start without Restart or Open in Browser.
    EXPECT_EQ(menuTexts(*menu), (QStringList{u"View Site"_s, u"-"_s, u"Start"_s, u"-"_s, u"Edit Site"_s,
                                             u"Show in Folder"_s, u"-"_s, u"Remove"_s}));
    menuItem(*menu, u"Show in Folder"_s)->trigger();
    EXPECT_EQ(revealed, QStringList{shop->projectPath()});

    // Remove asks first; the answer Yes takes the site out of the list.
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    menuItem(*menu, u"Remove"_s)->trigger();
    // No site is left, so the section header must go too and the count reaches 0.
    ASSERT_TRUE(waitUntil([&] { return view.model()->rowCount() == 0; }));
    EXPECT_EQ(ui::MessageBox::lastText(), u"Are you sure you want to remove the site 'shop'?"_s);
    delete menu;
}

TEST_F(SitesViewTest, TheMenuKeyOpensTheCurrentRowsMenu) {
    addSite(u"shop"_s);
    SitesView view(services);
    view.resize(900, 500);
    view.show();
    view.activateWindow();
    // Keyboard focus and key events need an active window, so the test stops here if the platform
    // does not grant one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QListView* list = view.list();
    list->setFocus();
    // The request below carries the position (0, 0), so the menu has to be chosen by the current
    // row and not by the point.
    list->setCurrentIndex(view.model()->index(1, 0));
    // What the menu key or Shift+F10 sends to the list.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0));
    QCoreApplication::sendEvent(list->viewport(), &request);
    // sendEvent returns once the event is handled, so the menu must be open by now without
    // blocking; a menu run in its own event loop would keep the test from getting here.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->accessibleName(), u"Site Menu"_s);
    QTest::keyClick(menu, Qt::Key_Down); // to "View Site", the first item
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(appState.selectedTab(), AppState::AppTab::SiteDetail);
}

// One site passes through three stages: no environment, Node alone, then Node and Ruby together.
// Node shows its name and Ruby its version, and Ruby wins when both are attached.
TEST(SiteRowTexts, TheRuntimeChipShowsTheRubyVersionOrTheNodeName) {
    TempHome home;
    auto store = std::move(ModelStore::open(home.file(u"store.sqlite"_s), home.secureStore(), home.ports()).value());
    ModelContext& context = store->mainContext();
    auto* site = new ProjectSite(u"blog"_s, home.file(u"blog"_s));
    context.insert(site);
    EXPECT_EQ(rowRuntimeText(*site), u"No Environment"_s);
    auto* node = new RuntimeEnvironment(u"Node Current"_s, RuntimeType::NodeJs, u"22.1.0"_s);
    context.insert(node);
    site->addEnvironment(node);
    EXPECT_EQ(rowRuntimeText(*site), u"Node Current"_s);
    auto* ruby = new RuntimeEnvironment(u"My Ruby"_s, RuntimeType::Ruby, u"3.4.4"_s);
    context.insert(ruby);
    site->addEnvironment(ruby);
    // The name "My Ruby" is not used: the text is built from the type and the version 3.4.4.
    EXPECT_EQ(rowRuntimeText(*site), u"Ruby 3.4.4"_s);
}

// The page header names the environment once.
TEST(SiteRowTexts, TheHeaderNamesTheEnvironmentOnce) {
    TempHome home;
    auto store = std::move(ModelStore::open(home.file(u"store.sqlite"_s), home.secureStore(), home.ports()).value());
    ModelContext& context = store->mainContext();
    // The runtime's word is put in front only when the name lacks it. "3.4.4" becomes "Ruby
    // 3.4.4", while "ruby-3.3" stays as it is because case does not matter. "Rubyist" only begins
    // with the word, so it still gets the prefix.
    const struct {
        RuntimeType type;
        QString name;
        QString shown;
    } cases[] = {
        {RuntimeType::Ruby, u"System Ruby 3.1.2"_s, u"System Ruby 3.1.2"_s},
        {RuntimeType::Ruby, u"Ruby 3.1.2"_s, u"Ruby 3.1.2"_s},
        {RuntimeType::Ruby, u"ruby-3.3"_s, u"ruby-3.3"_s},
        {RuntimeType::Ruby, u"3.4.4"_s, u"Ruby 3.4.4"_s},
        {RuntimeType::Ruby, u"Rubyist"_s, u"Ruby Rubyist"_s},
        {RuntimeType::NodeJs, u"Node Current"_s, u"Node Current"_s},
        {RuntimeType::NodeJs, u"Node.js 22"_s, u"Node.js 22"_s},
        {RuntimeType::NodeJs, u"LTS"_s, u"Node LTS"_s},
    };
    for (const auto& c : cases) {
        auto* site = new ProjectSite(u"blog"_s, home.file(u"blog"_s));
        context.insert(site);
        // The version is the same in each case, so a result such as "Ruby 3.4.4" can only come
        // from the name.
        auto* environment = new RuntimeEnvironment(c.name, c.type, u"3.1.2"_s);
        context.insert(environment);
        site->addEnvironment(environment);
        EXPECT_EQ(runtimeText(*site), c.shown) << c.name.toStdString();
    }
}

// The match allows no leniency: another letter case, a doubled space, a leading space and a null
// string all give no tab, and none of them falls back to All.
TEST(SiteTabTexts, ATextNamesATabOnlyWhenItMatchesExactly) {
    const struct {
        QString text;
        std::optional<SiteTab> tab;
    } cases[] = {{u"All Sites"_s, SiteTab::All},
                 {u"Running"_s, SiteTab::Running},
                 {u"Stopped"_s, SiteTab::Stopped},
                 {u"running"_s, std::nullopt},
                 {u"All  Sites"_s, std::nullopt},
                 {u" Stopped"_s, std::nullopt},
                 {QString(), std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(siteTabFromRaw(c.text), c.tab) << c.text.toStdString();
}
