/*
 * Runs the alias view over a real store file in a temporary home, with process starts that do
 * nothing and a web server reload that is only counted. The fixture saves one site before each
 * test. Tests then change its aliases through the sheets, the row buttons or the view's own calls,
 * and compare the site, the rows, the notices and the stored column. The order under test is
 * check, save, then reload if the site is running: a failed check or save must leave the earlier
 * aliases in place, while a failed reload undoes nothing.
 */
#include "sites/views/SiteAliasesView.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "models/AppState.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "models/ProjectSite.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "platform/Sqlite.h"
#include "platform/SystemLog.h"
#include "process/LogStream.h"
#include "sites/views/AliasDialogs.h"
#include "sites/views/AliasDomainRow.h"
#include "sites/views/AliasWidgets.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace Qt::StringLiterals;
using namespace velmora::sites::views;
using velmora::test::TempHome;
using velmora::test::waitUntil;

namespace {

// Reports each start as successful and runs nothing. Tests set the run state on the site
// themselves.
class IdleController : public SiteProcessController {
public:
    Result<void, QString> startSite(const SiteSnapshot&) override { return {}; }
    Result<void, QString> startSite(const SiteSnapshot&, const ProjectProcess&) override { return {}; }
    void stopSite(const SiteSnapshot&) override {}
};

class SiteAliasesViewTest : public ::testing::Test {
protected:
    SiteAliasesViewTest()
        : store(
              std::move(ModelStore::open(home.paths().storePath(), home.secureStore(), home.ports()).value()))
        , context(store->mainContext())
        , runner(controller, std::chrono::milliseconds(0))
        , services{context, appState, runner, streams, [this](const QUrl& url) { opened.append(url); }} {
        // Answers within the same call, so reloads can be checked right after an action. The
        // outcome is read at each call, which lets a test change it midway.
        services.reloadWebServer = [this](const SiteScreenServices::Done& done) {
            ++reloads;
            done(reloadOutcome);
        };
        ui::applyAppearance(*qApp, ui::Appearance::Light);
        site = new ProjectSite(u"Shop"_s, home.file(u"shop"_s), u"shop.test"_s);
        context.insert(site);
        // The site must be in the file already, because storedAliases reads its row and the
        // trigger of refuseSaves acts on updates only. ASSERT macros cannot be used in a
        // constructor, hence EXPECT.
        EXPECT_TRUE(context.save().ok());
    }

    // The aliases as the store file holds them.
    QString storedAliases() {
        // A separate connection sees only what was committed, not changes that exist just in the
        // context's memory.
        auto db = SqliteDatabase::open(home.paths().storePath());
        // The query names no site, so it suits tests with a single one. The column holds JSON text
        // such as ["admin.shop.test"]; a failed query gives an empty string.
        return db.value().scalar(u"SELECT aliases FROM project_sites"_s).valueOr(QVariant()).toString();
    }
    // The trigger is stored in the database file, so it also stops the connection the view saves
    // through. It aborts each update of a site, while inserts still pass. An ASSERT failing here
    // leaves only this helper, not the test that called it.
    void refuseSaves() {
        auto db = SqliteDatabase::open(home.paths().storePath());
        ASSERT_TRUE(db.value()
                        .exec(u"CREATE TRIGGER refuse BEFORE UPDATE ON project_sites "
                              "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"_s)
                        .ok());
    }
    // Reads the rows on screen, not the site, so a comparison shows whether the view has caught up
    // with the model.
    static QStringList domains(const SiteAliasesView& view) {
        QStringList texts;
        for (const AliasDomainRow* row : view.aliasRows())
            texts.append(row->domain());
        return texts;
    }
    // Does nothing unless the environment variable names a folder, so ordinary runs write no
    // pictures.
    void screenshot(QWidget& widget, const QString& name) {
        if (const QByteArray dir = qgetenv("VELMORA_SCREENSHOT_DIR"); !dir.isEmpty())
            widget.grab().save(QString::fromLocal8Bit(dir) + u"/"_s + name);
    }

    // Members are built in the order declared here, and the constructor relies on it: the store
    // needs home, the context comes from the store, the runner takes the controller, and services
    // refers to most of them. Keep each one after what it uses.
    TempHome home;
    std::unique_ptr<ModelStore> store;
    ModelContext& context;
    AppState appState;
    IdleController controller;
    SiteRunner runner;
    LogStreamTable streams;
    QList<QUrl> opened;
    SiteScreenServices services;
    int reloads = 0;
    // The default is success; a test sets a failure to see how the view treats a reload that did
    // not work.
    Result<void, QString> reloadOutcome = {};
    ProjectSite* site = nullptr;
    LogCapture log;
};

} // namespace

TEST_F(SiteAliasesViewTest, ShowsTheEmptyStateUntilTheSiteHasAliases) {
    SiteAliasesView view(*site, services);
    view.resize(640, 420);
    // Qt reports a child as visible only when its ancestors are shown, so the checks below need
    // the view on screen.
    view.show();
    auto* count = view.findChild<QLabel*>(u"aliasCount"_s);
    auto* empty = view.findChild<ui::EmptyState*>();
    EXPECT_FALSE(count->isVisible());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), u"No Aliases Configured"_s);
    screenshot(view, u"site-aliases-empty.png"_s);

    // Only the site is changed, with no call to the view, which has to update by itself. The alias
    // that fails the domain check is counted and listed like the others, giving 3.
    site->setAliases({u"a.shop.test"_s, u"*.dev.shop.test"_s, u"bad_name.test"_s});
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), u"(3)"_s);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(domains(view), QStringList({u"a.shop.test"_s, u"*.dev.shop.test"_s, u"bad_name.test"_s}));
}

TEST_F(SiteAliasesViewTest, RowsShowBadgesValidityAndTheButtonsTheRunStateAllows) {
    // One alias of each kind: plain, wildcard, and one the domain check refuses because of its
    // underscore. The checks below find them by position 0, 1 and 2.
    site->setAliases({u"a.shop.test"_s, u"*.dev.shop.test"_s, u"bad_name.test"_s});
    SiteAliasesView view(*site, services);
    AliasDomainRow* primary = view.primaryRow();
    EXPECT_EQ(primary->domain(), u"shop.test"_s);
    EXPECT_NE(primary->findChild<QLabel*>(u"PRIMARY"_s), nullptr);
    EXPECT_TRUE(primary->buttonTexts().isEmpty()); // stopped: nothing to open, never edited
    for (const AliasDomainRow* row : view.aliasRows())
        EXPECT_EQ(row->buttonTexts(), QStringList({u"Edit"_s, u"Remove"_s}));

    site->setStatus(SiteStatus::Running);
    // The row is asked for again after each change, not kept from above, since the view may have
    // replaced it.
    EXPECT_EQ(view.primaryRow()->buttonTexts(), QStringList{u"HTTP"_s});
    site->setHasSSL(true);
    EXPECT_EQ(view.primaryRow()->buttonTexts(), QStringList({u"HTTP"_s, u"HTTPS"_s}));
    // Taken after the last change to the site, so these rows serve for the rest of the test.
    const QList<AliasDomainRow*> rows = view.aliasRows();
    EXPECT_EQ(rows.at(0)->buttonTexts(), QStringList({u"HTTP"_s, u"HTTPS"_s, u"Edit"_s, u"Remove"_s}));
    // Badges and symbols are found by object name, which is the badge's text or the symbol's name.
    EXPECT_NE(rows.at(1)->findChild<QLabel*>(u"WILDCARD"_s), nullptr);
    EXPECT_NE(rows.at(1)->findChild<QLabel*>(u"asterisk.circle.fill"_s), nullptr);
    EXPECT_EQ(rows.at(0)->findChild<QLabel*>(u"WILDCARD"_s), nullptr);
    // A stored domain that fails the check: marked, explained, never opened, still editable.
    EXPECT_FALSE(rows.at(2)->isValid());
    EXPECT_EQ(rows.at(2)->findChild<QLabel*>(u"validationError"_s)->text(), u"Invalid domain format"_s);
    EXPECT_NE(rows.at(2)->findChild<QLabel*>(u"exclamationmark.triangle.fill"_s), nullptr);
    EXPECT_EQ(rows.at(2)->buttonTexts(), QStringList({u"Edit"_s, u"Remove"_s}));

    view.resize(700, 560);
    view.show();
    screenshot(view, u"site-aliases.png"_s);
    QTest::mouseClick(rows.at(0)->button(u"HTTPS"_s), Qt::LeftButton);
    QTest::mouseClick(rows.at(1)->button(u"HTTPS"_s), Qt::LeftButton); // "*" is no host: ignored
    QTest::mouseClick(view.primaryRow()->button(u"HTTP"_s), Qt::LeftButton);
    // Three clicks but two addresses, in click order: the scheme comes from the button and the
    // host from the row.
    EXPECT_EQ(opened, QList<QUrl>({QUrl(u"https://a.shop.test"_s), QUrl(u"http://shop.test"_s)}));
}

TEST_F(SiteAliasesViewTest, AddingThroughTheSheetSavesTheAliasAndReloadsOnlyARunningSite) {
    SiteAliasesView view(*site, services);
    view.show();
    QPushButton* add = nullptr;
    for (QPushButton* button : view.findChildren<QPushButton*>())
        if (button->text() == u"Add Alias"_s)
            add = button;
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_NE(view.addDialog(), nullptr);
    // The text is cleaned in two steps. The sheet trims " Admin.Shop.test " to "Admin.Shop.test",
    // which the success notice repeats, and the site then stores "admin.shop.test".
    QTest::keyClicks(view.addDialog()->field(), u" Admin.Shop.test "_s);
    QTest::mouseClick(view.addDialog()->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(site->aliases(), QStringList{u"admin.shop.test"_s});
    EXPECT_EQ(storedAliases(), u"[\"admin.shop.test\"]"_s);
    EXPECT_EQ(view.successMessage(), u"Added alias 'Admin.Shop.test'"_s); // as the sheet handed it
    EXPECT_EQ(reloads, 0);
    EXPECT_FALSE(log.containsPart(u"Caddy configuration"_s));
    // The closed sheet goes away only once events have been processed, so this is awaited.
    EXPECT_TRUE(waitUntil([&] { return view.addDialog() == nullptr; }));

    site->setStatus(SiteStatus::Running);
    // Calls the view directly, without the sheet. The site now runs, so the saved change is
    // followed by one reload.
    view.addNewAlias(u"b.shop.test"_s);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(log.contains(u"Updated Caddy configuration for site 'Shop'"_s));
    // The alias is already saved when the reload fails. The failure therefore goes to the log
    // only, and the person still sees the success notice.
    reloadOutcome = Result<void, QString>::failure(u"Caddy server is not running"_s);
    view.deleteAlias(u"b.shop.test"_s);
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(log.contains(u"Failed to update Caddy configuration: Caddy server is not running"_s));
    EXPECT_EQ(view.successMessage(), u"Removed alias 'b.shop.test'"_s);
    EXPECT_TRUE(view.errorMessage().isEmpty());
}

TEST_F(SiteAliasesViewTest, EditingReplacesTheAliasAndRemovingActsAtOnce) {
    site->setAliases({u"a.shop.test"_s, u"b.shop.test"_s});
    ASSERT_TRUE(context.save().ok());
    SiteAliasesView view(*site, services);
    view.show();
    QTest::mouseClick(view.aliasRows().at(0)->button(u"Edit"_s), Qt::LeftButton);
    ASSERT_NE(view.editDialog(), nullptr);
    EXPECT_EQ(view.editingAlias(), u"a.shop.test"_s);
    view.editDialog()->field()->setText(u"C.shop.test"_s);
    // Return in the field confirms the sheet, as its button would.
    QTest::keyClick(view.editDialog()->field(), Qt::Key_Return);
    // The new alias does not take the old one's first position: a, b becomes b, c.
    EXPECT_EQ(site->aliases(), QStringList({u"b.shop.test"_s, u"c.shop.test"_s}));
    EXPECT_EQ(view.successMessage(), u"Updated alias to 'C.shop.test'"_s);
    EXPECT_FALSE(view.editingAlias().has_value());
    EXPECT_TRUE(waitUntil([&] { return view.editDialog() == nullptr; }));

    // After the edit, row 0 is b.shop.test. Remove asks no question, so the list and the file
    // change within the click.
    QTest::mouseClick(view.aliasRows().at(0)->button(u"Remove"_s), Qt::LeftButton);
    EXPECT_EQ(site->aliases(), QStringList{u"c.shop.test"_s});
    EXPECT_EQ(storedAliases(), u"[\"c.shop.test\"]"_s);
    EXPECT_EQ(domains(view), QStringList{u"c.shop.test"_s});
}

TEST_F(SiteAliasesViewTest, RefusedChangesLeaveTheListAsItWasAndSayWhy) {
    site->setAliases({u"a.shop.test"_s, u"bad_name.test"_s, u"c.shop.test"_s});
    // A second site that already owns blog.test and news.test, for the cases where two sites would
    // claim one address.
    auto* blog = new ProjectSite(u"Blog"_s, site->projectPath(), u"blog.test"_s);
    blog->addAlias(u"news.test"_s);
    context.insert(blog);
    ASSERT_TRUE(context.save().ok());
    const QStringList before = site->aliases();
    SiteAliasesView view(*site, services);
    struct Case {
        std::function<void()> act;
        QString error;
    };
    // The first two cases repeat the site's own alias and its own domain, differing only in letter
    // case. The next three use a name already in the list or one that is not there. The last two
    // collide with the other site.
    const Case cases[] = {
        {[&] { view.addNewAlias(u"A.shop.test"_s); },
         u"Failed to add alias. Check if it's valid and not already in use."_s},
        {[&] { view.addNewAlias(u"SHOP.test"_s); },
         u"Failed to add alias. Check if it's valid and not already in use."_s},
        {[&] { view.replaceAlias(u"bad_name.test"_s, u"c.shop.test"_s); },
         u"Failed to update alias. Check if the new alias is valid and not already in use."_s},
        {[&] { view.replaceAlias(u"gone.test"_s, u"d.shop.test"_s); },
         u"Failed to update alias. Check if the new alias is valid and not already in use."_s},
        {[&] { view.deleteAlias(u"gone.test"_s); }, u"Failed to remove alias 'gone.test'"_s},
        // Another site's domain or alias: the address would serve only one of them.
        {[&] { view.addNewAlias(u"Blog.test"_s); }, u"The domain “blog.test” is already used by the site “Blog”."_s},
        {[&] { view.replaceAlias(u"c.shop.test"_s, u"news.test"_s); },
         u"The domain “news.test” is already used by the site “Blog”."_s},
    };
    // Each case must leave the aliases untouched, so all of them start from the same list and
    // their order does not matter.
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(view.errorMessage(), c.error);
        EXPECT_EQ(site->aliases(), before); // a stored alias that fails the check is kept in place
        EXPECT_EQ(domains(view), before);
    }
    EXPECT_TRUE(view.successMessage().isEmpty());
    EXPECT_EQ(reloads, 0);
}

TEST_F(SiteAliasesViewTest, AFailedSavePutsThePreviousAliasesBackAndShowsTheError) {
    site->setAliases({u"a.shop.test"_s});
    // A running site would be reloaded after a successful save, so the zero reloads at the end
    // show that a failed save stops before that step.
    site->setStatus(SiteStatus::Running);
    // Saved before the trigger is added, since this save is itself an update the trigger would
    // refuse.
    ASSERT_TRUE(context.save().ok());
    SiteAliasesView view(*site, services);
    refuseSaves();
    view.addNewAlias(u"b.shop.test"_s);
    EXPECT_TRUE(view.errorMessage().startsWith(u"Failed to save alias: "_s))
        << view.errorMessage().toStdString();
    EXPECT_TRUE(view.errorMessage().contains(u"disk is full"_s));
    EXPECT_EQ(site->aliases(), QStringList{u"a.shop.test"_s});
    // Replacing and removing report a failed save with different words than adding does. The
    // removal gets as far as saving only because the refused replacement put a.shop.test back.
    for (const auto& act : std::initializer_list<std::function<void()>>{
             [&] { view.replaceAlias(u"a.shop.test"_s, u"b.shop.test"_s); },
             [&] { view.deleteAlias(u"a.shop.test"_s); }}) {
        act();
        EXPECT_TRUE(view.errorMessage().startsWith(u"Failed to save changes: "_s));
        EXPECT_EQ(site->aliases(), QStringList{u"a.shop.test"_s});
        EXPECT_EQ(domains(view), QStringList{u"a.shop.test"_s});
    }
    EXPECT_EQ(storedAliases(), u"[\"a.shop.test\"]"_s);
    EXPECT_TRUE(view.successMessage().isEmpty());
    EXPECT_EQ(reloads, 0);
}

TEST_F(SiteAliasesViewTest, NoticesGoOnTheirOwnTimersFromWhenTheyAppeared) {
    SiteAliasesView view(*site, services);
    // The first duration is for errors, the second for successes, so the success notice goes first
    // although it appears last.
    view.setNoticeDurations(std::chrono::milliseconds(1000), std::chrono::milliseconds(200));
    view.resize(640, 420);
    view.show();
    // The refused name raises the error notice. The valid one after it raises the success notice
    // without clearing the error.
    view.addNewAlias(u"bad_name"_s);
    view.addNewAlias(u"a.shop.test"_s);
    EXPECT_FALSE(view.errorMessage().isEmpty());
    EXPECT_FALSE(view.successMessage().isEmpty());
    EXPECT_TRUE(view.findChild<TimedNotice*>(u"errorNotice"_s)->isVisible());
    EXPECT_TRUE(view.findChild<TimedNotice*>(u"successNotice"_s)->isVisible());
    EXPECT_TRUE(view.primaryRow()->isVisible()); // rebuilt rows show at once
    screenshot(view, u"site-aliases-notices.png"_s);
    // The wait uses up at least the success notice's 200 ms of the error notice's 1000 ms.
    EXPECT_TRUE(waitUntil([&] { return view.successMessage().isEmpty(); }));
    EXPECT_FALSE(view.errorMessage().isEmpty()); // one notice going leaves the other
    const QTimer* errorTimer = view.findChild<TimedNotice*>(u"errorNotice"_s)->findChild<QTimer*>();
    ASSERT_TRUE(errorTimer && errorTimer->isActive());
    const int left = errorTimer->remainingTime(); // at most 800 ms: the other notice's 200 ms went by
    view.deleteAlias(u"gone.test"_s); // a new text on a shown notice does not restart its timer
    EXPECT_EQ(view.errorMessage(), u"Failed to remove alias 'gone.test'"_s);
    // A restarted timer would be back near 1000 ms, above the 800 ms or less noted before the new
    // text.
    EXPECT_LE(errorTimer->remainingTime(), left);
    EXPECT_TRUE(waitUntil([&] { return view.errorMessage().isEmpty(); }));
    EXPECT_FALSE(view.findChild<TimedNotice*>(u"errorNotice"_s)->isVisible());
}
