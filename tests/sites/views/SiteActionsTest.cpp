/*
 * Drives a site's actions, both directly and through the menu on its detail page, and checks what
 * reaches the outside: opened addresses, recorded commands, log lines, message boxes and database
 * records. The fixture adds to the shared site test class a page over the real store and helpers
 * that read a menu or write a script. Tests swap callbacks in services to stand in for sheets and
 * tools, mostly before the object under test is built. Where an answer may come later, they wait
 * for a log line, a box or a state change before checking the rest.
 */
#include "SiteTabsSupport.h"

#include "ui/Dialogs.h"
#include "platform/SystemLog.h"
#include "process/ProcessManagerError.h"
#include "sites/views/PopupMenuButton.h"
#include "sites/views/SiteActions.h"
#include "sites/views/SiteDetailPage.h"
#include "sites/views/SiteOverviewModel.h"
#include "sites/views/SiteRowDelegate.h"
#include "ui/SharedViews.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace velmora;
using namespace velmora::sites::views;
using namespace Qt::StringLiterals;
using velmora::test::waitUntil;

namespace {

class SiteActionsTest : public test::SiteTabsTest {
protected:
    // Flattens the menu so one list comparison covers order, visibility and enabled state. Hidden
    // actions are skipped, a separator becomes "-", and a disabled entry gets a suffix, as in
    // "Edit Site... (off)".
    QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                texts.append(action->isSeparator()
                                 ? u"-"_s
                                 : action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
        return texts;
    }
    // Matches the exact text, without the " (off)" suffix that menuTexts adds, and finds hidden or
    // disabled entries too. Callers trigger the result directly, so the text must be one the menu
    // has.
    QAction* item(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // The site's page on screen, with removal deleting the record from the real store.
    SiteDetailPage& openPage(ProjectSite* site) {
        // The result of the deletion goes straight to done, so a refusal by the store reaches the
        // removal code as a failure.
        services.tools.removeSite = [this](ProjectSite& s, SiteTools::Done done) {
            done(deleteSiteRecord(context, &s));
        };
        // The application is first put on this site's page, so a test can tell whether a removal
        // left it or stayed.
        appState.setSelectedSite(site);
        appState.setSelectedTab(AppState::AppTab::SiteDetail);
        // The fixture owns the page; the returned reference holds until the next openPage call or
        // the end of the test.
        page = std::make_unique<SiteDetailPage>(*site, SiteDetailTab::Overview, tabs, services);
        return *page;
    }
    // The shebang and the owner's execute permission let the file be run as a command. The rehash
    // test calls this twice with one path to change what the script does.
    void writeScript(const QString& path, const QByteArray& body) {
        test::writeFile(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    SiteTabRegistry tabs;
    // Declared after tabs, so the page is destroyed before the registry it was built with.
    std::unique_ptr<SiteDetailPage> page;
};

} // namespace

TEST_F(SiteActionsTest, TheMenuFollowsTheRunStateAndSslAndOpensTheSiteAddresses) {
    ProjectSite* shop = addSite(u"shop"_s);
    QWidget page;
    SiteActions actions(*shop, services, &page);
    // A fresh site has no HTTPS entry, and three entries are disabled. The second list below shows
    // them enabled once the site runs and both callbacks are set.
    EXPECT_EQ(menuTexts(actions.menu()),
              QStringList({u"Open in Browser (off)"_s, u"-"_s, u"Open in VS Code"_s, u"Open Terminal Here"_s,
                           u"-"_s, u"Edit Site... (off)"_s, u"Remove Site... (off)"_s}));

    shop->setHasSSL(true);
    shop->setStatus(SiteStatus::Running);
    settings.setPreferredCodeEditor(u"Custom"_s);
    // Empty callbacks are enough here, since the test only reads the entries they enable and never
    // triggers them.
    services.sheets.editSite = [](ProjectSite&, QWidget*) {};
    services.tools.removeSite = [](ProjectSite&, SiteTools::Done) {};
    // The site, the settings and the callbacks all changed after the menu was built, so it is
    // refreshed before being read again.
    actions.refreshMenu();
    EXPECT_EQ(menuTexts(actions.menu()),
              QStringList({u"Open in Browser"_s, u"Open HTTPS"_s, u"-"_s, u"Open in Custom"_s,
                           u"Open Terminal Here"_s, u"-"_s, u"Edit Site..."_s, u"Remove Site..."_s}));
    // HTTPS is triggered first, which is why opened[0] below is the https address and opened[1]
    // the http one.
    item(actions.menu(), u"Open HTTPS"_s)->trigger();
    item(actions.menu(), u"Open in Browser"_s)->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), u"https://shop.test"_s);
    EXPECT_EQ(opened[1].toString(), u"http://shop.test"_s);
    shop->setDomain(u"bad domain"_s); // no valid address: nothing opens
    actions.openSiteInBrowser(false);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(SiteActionsTest, StartForDebuggingIsOfferedWhenTheApplicationCanDebugAndStartsThroughIt) {
    ProjectSite* shop = addSite(u"shop"_s);
    QWidget page;
    QList<ProjectSite*> started;
    services.tools.startForDebugging = [&](ProjectSite& s, SiteTools::Done done) {
        started.append(&s);
        done(Result<void, QString>::failure(u"no runtime"_s));
    };
    SiteActions actions(*shop, services, &page);
    EXPECT_TRUE(menuTexts(actions.menu()).contains(u"Start for Debugging"_s));
    LogCapture log;
    item(actions.menu(), u"Start for Debugging"_s)->trigger();
    EXPECT_EQ(started, QList<ProjectSite*>{shop});
    EXPECT_TRUE(log.contains(u"Failed to start site shop for debugging: no runtime"_s));

    // A second object is built with the callback empty. The check compares whole texts, so it
    // would also accept a disabled entry, which menuTexts lists with " (off)".
    services.tools.startForDebugging = {};
    SiteActions without(*shop, services, &page);
    EXPECT_FALSE(menuTexts(without.menu()).contains(u"Start for Debugging"_s));
}

TEST_F(SiteActionsTest, EditorAndTerminalOpenTheProjectFolder) {
    ProjectSite* shop = addSite(u"shop"_s);
    // The tilde shows how the path is passed on: the editor gets "~/shop" as written, while the
    // terminal's working directory is the expanded folder in the test home.
    shop->setProjectPath(u"~/shop"_s);
    settings.setPreferredCodeEditor(u"Custom"_s);
    settings.setCustomCodeEditorPath(u"/opt/editor"_s);
    QWidget page;
    SiteActions actions(*shop, services, &page);
    actions.openInEditor();
    actions.openTerminalHere(); // the standard terminal starts in the folder
    settings.setPreferredTerminal(u"Konsole"_s);
    actions.openTerminalHere(); // any other starts where it likes
    // The commands may be recorded after the calls return, so all three are awaited before the
    // list is read by position.
    ASSERT_TRUE(waitUntil([&] { return recorder.calls().size() == 3; }));
    const auto calls = recorder.calls();
    EXPECT_EQ(calls[0].command, QStringList({u"/opt/editor"_s, u"~/shop"_s}));
    EXPECT_EQ(calls[1].command, QStringList({u"x-terminal-emulator"_s}));
    EXPECT_EQ(calls[1].config.workingDirectory, home.file(u"shop"_s));
    EXPECT_EQ(calls[2].command, QStringList({u"konsole"_s}));
    EXPECT_FALSE(calls[2].config.workingDirectory.has_value());
}

TEST_F(SiteActionsTest, RehashRunsTheScriptAndLogsItsOutcome) {
    ProjectSite* shop = addSite(u"shop"_s);
    const QString script = home.paths().binDir() + u"/velmora-rehash"_s;
    // The home's executor replaces the one in services so that the script below really runs.
    services.tools.executor = &home.executor();
    services.tools.rehashScript = script;
    QWidget page;
    SiteActions actions(*shop, services, &page);
    LogCapture log;
    // The script has not been written yet. That case is reported before the call returns, so no
    // wait is needed.
    actions.rehashShims();
    EXPECT_TRUE(log.contains(u"Warning: velmora-rehash not found at "_s + script));

    // The script leaves a file in $HOME. Finding it in the test home proves the script ran and saw
    // that home, beyond the success line in the log.
    writeScript(script, "touch \"$HOME/rehashed\"\n");
    actions.rehashShims();
    ASSERT_TRUE(waitUntil([&] { return log.contains(u"Successfully rehashed shims for site: shop"_s); }));
    EXPECT_TRUE(QFile::exists(home.file(u"rehashed"_s)));

    // A non-zero exit makes the run a failure, and the text the script wrote to stderr becomes the
    // reason in the log.
    writeScript(script, "echo 'no shims folder' >&2\nexit 3\n");
    actions.rehashShims();
    ASSERT_TRUE(waitUntil(
        [&] { return log.containsPart(u"Failed to rehash shims for site shop: no shims folder"_s); }));
}

TEST_F(SiteActionsTest, AStartThatNeedsAScriptOffersThePackageScriptsAndStartsTheChosenOne) {
    ProjectSite* app = addSite(u"app"_s);
    test::writeFile(app->projectPath() + u"/package.json"_s,
                    R"({"scripts": {"dev": "vite", "start": "node server.js"}})");
    // The message is built from the error kind instead of being typed out, so the test keeps up
    // with changes of wording. This error must lead to the script choice.
    controller.startError =
        ProcessManagerError::make(ProcessManagerError::Kind::NodeScriptSelectionRequired, {}).message();
    QMap<QString, QString> offered;
    // Plays the person choosing a script: it keeps what was offered and picks "dev" at once, which
    // sends the start on with that process.
    services.sheets.chooseScript = [&](ProjectSite& site, const QMap<QString, QString>& scripts, QWidget*,
                                       SiteSheets::ScriptChosen chosen) {
        EXPECT_EQ(&site, app);
        offered = scripts;
        chosen(ProjectProcess{u"dev"_s, u"npm run dev"_s, true, std::nullopt, std::nullopt});
    };
    QWidget page;
    SiteActions actions(*app, services, &page);
    LogCapture log;
    actions.startSite();
    ASSERT_TRUE(
        waitUntil([&] { return log.contains(u"Successfully started site: app with process: dev"_s); }));
    EXPECT_EQ(offered, (QMap<QString, QString>{{u"dev"_s, u"vite"_s}, {u"start"_s, u"node server.js"_s}}));
    // startError is still set at this point, so the success logged above relies on a start with a
    // chosen process not reporting it.
    EXPECT_EQ(controller.chosen, QStringList({u"dev"_s}));
    EXPECT_FALSE(log.containsPart(u"Failed to start site app"_s)); // the choice is not a failure

    // Any other failure is shown where the person pressed, and the row, the header and the Status
    // card all say "Error".
    controller.startError = u"Procfile not found at path: /x"_s;
    // The first start succeeded, so the site is put back to Stopped before it is started again.
    app->setStatus(SiteStatus::Stopped);
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    actions.startSite();
    ASSERT_TRUE(waitUntil(
        [&] { return log.contains(u"Failed to start site app: Procfile not found at path: /x"_s); }));
    ASSERT_TRUE(waitUntil([] { return ui::MessageBox::lastTitle() == u"Could Not Start “app”"_s; }));
    EXPECT_EQ(ui::MessageBox::lastText(), u"Procfile not found at path: /x"_s);
    // Still the one choice from the first start: this error did not lead to another script being
    // started.
    EXPECT_EQ(controller.chosen.size(), 1);
    EXPECT_EQ(app->status(), SiteStatus::Error);
    EXPECT_EQ(SiteRowDelegate::stateText(*app), u"ERROR"_s);
    EXPECT_EQ(statusCardsFor(*app).first().value, u"Error"_s);
    EXPECT_EQ(statusLook(app->status()).text, u"Error"_s);
}

TEST_F(SiteActionsTest, RemovalAsksThenDeletesTheRecordAndLeavesThePage) {
    ProjectSite* shop = addSite(u"shop"_s);
    ProjectSite* blog = addSite(u"blog"_s);
    // Copied now because the record is deleted below; later lookups go by id and leave the shop
    // pointer alone.
    const QUuid shopId = shop->id();
    SiteDetailPage& page = openPage(shop);

    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    page.actions()->removeSite();
    // Lets queued work run first, so that finding the record afterwards does not merely mean the
    // check came too early.
    QApplication::processEvents();
    EXPECT_EQ(ui::MessageBox::lastTitle(), u"Remove Site"_s);
    EXPECT_EQ(ui::MessageBox::lastText(), u"Are you sure you want to remove the site 'shop'?"_s);
    EXPECT_EQ(context.site(shopId), shop);

    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    page.actions()->removeSite();
    ASSERT_TRUE(waitUntil([&] { return context.site(shopId) == nullptr; }));
    EXPECT_EQ(appState.selectedSite(), nullptr);
    EXPECT_EQ(appState.selectedTab(), AppState::AppTab::Sites);
    // A reopened store reads the file again, so this shows that the deletion was written and that
    // it took only the one site.
    auto reopened = reopenStore();
    EXPECT_EQ(reopened->mainContext().site(shopId), nullptr);
    EXPECT_NE(reopened->mainContext().site(blog->id()), nullptr);
}

TEST_F(SiteActionsTest, ARemovalTheStoreRefusesKeepsTheRecordAndSaysWhy) {
    ProjectSite* shop = addSite(u"shop"_s);
    // The environment gives the site a link that can be checked from both ends after the refused
    // deletion.
    auto* ruby = new RuntimeEnvironment(u"Ruby 3.3"_s, RuntimeType::Ruby, u"3.3.0"_s);
    shop->addEnvironment(ruby);
    ASSERT_TRUE(context.save().ok());
    // The trigger makes SQLite abort each delete on this table with the given text, which must
    // then turn up in the message box. It is added after the save, so the records already exist.
    execOnStore(
        u"CREATE TRIGGER refuse BEFORE DELETE ON project_sites BEGIN SELECT RAISE(ABORT, 'disk says no'); END"_s);
    SiteDetailPage& page = openPage(shop);

    // Two boxes will appear, so two answers are set in the order they are needed: Yes to the
    // question, Ok to the error.
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    page.actions()->removeSite();
    ASSERT_TRUE(waitUntil([&] { return ui::MessageBox::lastText().contains(u"could not be removed"_s); }));
    EXPECT_TRUE(ui::MessageBox::lastText().contains(u"disk says no"_s));
    // A refusal must leave memory as it was: the same object in the context, the links on both
    // sides, and the page still selected.
    EXPECT_EQ(context.site(shop->id()), shop);
    EXPECT_EQ(context.fetch<ProjectSite>().size(), 1);
    EXPECT_EQ(shop->environments(), QList<RuntimeEnvironment*>({ruby}));
    EXPECT_EQ(ruby->sites(), QList<ProjectSite*>({shop}));
    EXPECT_EQ(appState.selectedSite(), shop);
    EXPECT_EQ(appState.selectedTab(), AppState::AppTab::SiteDetail);
    // Once the store takes changes again, the record is saved as it stands.
    execOnStore(u"DROP TRIGGER refuse"_s);
    // The new name gives the save something to write, and reading it back from the file shows that
    // the record can still be stored.
    shop->setName(u"shop2"_s);
    ASSERT_TRUE(context.save().ok());
    EXPECT_EQ(reopenStore()->mainContext().site(shop->id())->name(), u"shop2"_s);
}

TEST_F(SiteActionsTest, ThePageHeaderShowsTheToolsRow) {
    ProjectSite* shop = addSite(u"shop"_s, SiteStatus::Running);
    shop->setProjectTypeRawValue(u"rails"_s);
    // This test builds its own registry and page in place of the fixture's. The registry comes
    // first so that it outlives the page.
    SiteTabRegistry tabs;
    SiteDetailPage page(*shop, SiteDetailTab::Overview, tabs, services);
    page.resize(1100, 400);
    page.show();
    auto* type = page.findChild<QToolButton*>(u"projectTypeBadge"_s);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->text(), u"Rails"_s);
    // The type changes while the page is open and the badge already found must follow; a type
    // without a look of its own reads as Generic.
    shop->setProjectTypeRawValue(u"unknown"_s);
    EXPECT_EQ(type->text(), u"Generic"_s);
    shop->setProjectTypeRawValue(u"rails"_s);
    QPushButton* rehash = nullptr;
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == u"Rehash"_s)
            rehash = button;
    ASSERT_NE(rehash, nullptr);
    EXPECT_EQ(rehash->toolTip(), u"Update command shims to include newly installed gems"_s);
    auto* menuButton = page.findChild<PopupMenuButton*>(u"siteActionsButton"_s);
    ASSERT_NE(menuButton, nullptr);
    EXPECT_EQ(menuButton->accessibleName(), u"Site Actions"_s);
    // The button opens the very menu that SiteActions keeps, so a refresh there shows up here.
    EXPECT_EQ(menuButton->popupMenu(), page.actions()->menu());
    QApplication::processEvents();
    screenshot(page, u"site-detail-header.png"_s);
    // The point is the button's lower left corner in screen coordinates. popup() returns at once,
    // unlike exec(), so the test can go on to take the picture and hide the menu.
    page.actions()->menu()->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    QApplication::processEvents();
    screenshot(*page.actions()->menu(), u"site-actions-menu.png"_s);
    page.actions()->menu()->hide();
}

TEST(SiteActionsLook, ProjectTypesHaveTheirBadge) {
    EXPECT_EQ(projectTypeLook(u"rails"_s).symbol, u"diamond.fill"_s);
    EXPECT_EQ(projectTypeLook(u"nodejs"_s).title, u"Node.js"_s);
    EXPECT_EQ(projectTypeLook(u"mixed"_s).title, u"Rails + Node.js"_s);
    EXPECT_EQ(projectTypeLook(u"mixed"_s).color, ui::NamedColor::Purple);
    EXPECT_EQ(projectTypeLook(u"Rails"_s).title, u"Generic"_s); // exact match only
    EXPECT_EQ(projectTypeLook(QString()).symbol, u"folder.fill"_s);
}
