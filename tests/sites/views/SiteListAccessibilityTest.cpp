/*
 * Follows one site's row in the accessibility tree through a whole run, using the real store and a
 * real process. An action done on the row goes through services.act, which the test either holds
 * unanswered or passes to a SiteRunner over the process manager. After each step the row's action
 * names, description and children must match the site's state.
 */
#include "SiteTabsSupport.h"

#include "AccessibleTree.h"
#include "models/RuntimeEnvironment.h"
#include "process/PortManager.h"
#include "process/ProcessManager.h"
#include "sites/views/SiteListModel.h"
#include "sites/views/SitesView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QTcpServer>

using namespace velmora;
using namespace velmora::sites::views;
using namespace Qt::StringLiterals;
using velmora::test::act;
using velmora::test::findAccessible;
using velmora::test::waitUntil;

namespace {

// The sites list over the real store.
class SiteListAccessibilityTest : public test::SiteTabsTest {};

// What the process manager needs beyond ports and log streams, doing nothing.
struct NoMail : SiteMailSettings {
    int smtpPort() const override { return 2525; }
    void configureSiteSMTP(const SiteRef&, const QVariantMap&) override {}
    void removeSiteSMTPConfiguration(const SiteRef&) override {}
};
struct NoDebug : DebugSessions {
    std::optional<QString> endSession(qint64) override { return std::nullopt; }
};
// Reads the state letter from /proc, which stands after the last ')' and a space: "42 (sleep) S 1"
// gives "S". The last one is sought because a command name may itself contain parentheses. A
// zombie, "Z", counts as gone: it has ended and only waits to be reaped.
bool processExists(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}
} // namespace

TEST_F(SiteListAccessibilityTest, ARowsButtonsAreItsActionsForAssistiveTechnology) {
    // The site's process runs for real: the process manager starts the Procfile's web process.
    ProjectSite* shop = addSite(u"shop"_s);
    test::writeFile(shop->projectPath() + u"/Procfile"_s, "web: sleep 1000\n");
    const QString installRoot = home.file(u".velmora"_s);
    auto* ruby = new RuntimeEnvironment(u"Test Ruby"_s, RuntimeType::Ruby, u"3.3.0"_s);
    context.insert(ruby);
    shop->addEnvironment(ruby);
    // Creates the environment's bin folder under the same install root that the runner is given
    // below.
    QDir().mkpath(*ruby->binPath(installRoot));
    {
        // Listening on port 0 lets the system pick a free port. The inner block closes the probe
        // again, so the port is free when the site starts.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        shop->setHttpPort(probe.serverPort());
    }
    PortManager ports(3950, 3999);
    NoMail mail;
    NoDebug debug;
    // Takes the objects declared above it, so they must outlive it; the runner in turn depends on
    // the manager.
    ProcessManager processes({ports, streams, mail, debug, []() -> Result<void, QString> { return {}; }});
    SiteRunner realRunner(processes, std::chrono::milliseconds(0), [installRoot] { return installRoot; });
    QList<SiteScreenServices::Done> pending;
    bool holdAnswers = false;
    services.act = [&](ProjectSite& site, SiteRunAction action, SiteScreenServices::Done done) {
        // The flag is captured by reference and read at each call. While it is set, the answer is
        // kept in pending and no process is started.
        if (holdAnswers)
            return pending.append(std::move(done));
        auto outcome = [done](const Result<void, QString>& result) { done(result); };
        action == SiteRunAction::Stop ? realRunner.stop(site, outcome) : realRunner.start(site, outcome);
    };
    // Built after services.act is in place and declared last, so it is destroyed before the
    // objects that callback uses.
    SitesView view(services);
    view.resize(900, 500);
    view.show();
    QAccessibleInterface* list = findAccessible(&view, QAccessible::List, u"Sites"_s);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2); // the section header and the row
    EXPECT_EQ(list->child(0)->role(), QAccessible::StaticText);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), u"Uncategorized"_s);
    QAccessibleInterface* row = findAccessible(list, QAccessible::ListItem, u"shop"_s);
    ASSERT_NE(row, nullptr);
    // Child 0 is the section header, so the site is child 1, the same position as its row in the
    // model.
    EXPECT_EQ(list->indexOfChild(row), 1);
    // Only sizes are compared: the accessible rectangle is in screen coordinates, the list's in
    // those of its viewport.
    EXPECT_EQ(row->rect().size(), view.list()->visualRect(view.model()->index(1, 0)).size());
    EXPECT_EQ(row->text(QAccessible::Description), u"STOPPED"_s);
    // Asks the row again at each call, because the offered actions change with the run state.
    const auto actions = [&row] { return row->actionInterface()->actionNames(); };
    EXPECT_EQ(actions(), (QStringList{u"View Site"_s, u"Start"_s, u"Show Menu"_s}));

    // While a start is asked and unanswered, Start is not offered.
    holdAnswers = true;
    act(row, u"Start"_s);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(actions(), (QStringList{u"View Site"_s, u"Show Menu"_s}));
    holdAnswers = false;
    // Answering the held request, even with a failure, ends the wait and must bring Start back.
    pending.takeFirst()(Result<void, QString>::failure(u"held"_s));
    ASSERT_TRUE(waitUntil([&] { return actions().contains(u"Start"_s); }));

    // Start through the row starts the site's process; Stop ends it.
    act(row, u"Start"_s);
    ASSERT_TRUE(waitUntil([&] { return shop->isRunning(); }));
    // The ids are kept so that the process can still be looked up after Stop.
    const QList<qint64> pids = processes.processIds(shop->id());
    ASSERT_EQ(pids.size(), 1);
    EXPECT_TRUE(processExists(pids.first()));
    // Awaited separately, since the row may offer Stop only some time after the site counts as
    // running.
    ASSERT_TRUE(waitUntil([&] { return actions().contains(u"Stop"_s); }));
    EXPECT_EQ(row->text(QAccessible::Description), u"RUNNING"_s);
    EXPECT_EQ(actions(), (QStringList{u"View Site"_s, u"Stop"_s, u"Restart"_s, u"Show Menu"_s}));
    act(row, u"Stop"_s);
    ASSERT_TRUE(waitUntil([&] { return shop->status() == SiteStatus::Stopped; }));
    EXPECT_FALSE(processExists(pids.first()));

    // Show Menu opens the row's actions menu, as the ellipsis button does, and returns while it is
    // open; the menu is the row's child in the tree until it closes.
    EXPECT_EQ(row->childCount(), 0);
    row->actionInterface()->doAction(u"Show Menu"_s);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->accessibleName(), u"Site Actions"_s);
    ASSERT_EQ(row->childCount(), 1);
    EXPECT_EQ(row->child(0)->object(), menu);
    EXPECT_EQ(row->child(0)->role(), QAccessible::PopupMenu);
    EXPECT_EQ(findAccessible(list, QAccessible::PopupMenu, u"Site Actions"_s), row->child(0));
    // Closing may delete the menu or only hide it. QPointer turns null on deletion, so the wait
    // can accept either without touching a dead object.
    QPointer<QMenu> opened(menu);
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return !opened || !opened->isVisible(); }));
    EXPECT_EQ(row->childCount(), 0);
    // View Site opens the page.
    act(row, u"View Site"_s);
    EXPECT_EQ(appState.selectedSite(), shop);
    EXPECT_EQ(appState.selectedTab(), AppState::AppTab::SiteDetail);
}

