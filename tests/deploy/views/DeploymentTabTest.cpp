/*
 * Drives the Deployment tab through its widgets, from opening a site to confirming, watching and
 * cancelling a deployment. `open()` wires the screens into a registry, hosts the tab for a new
 * site and returns once the repository is loaded. The tests then press controls by their
 * accessible names and pump events until the view or the manager reaches the expected state.
 * Scripts for the fake `bundle`, stored history and replaced services have to be in place before
 * `open()`, because the tab starts loading as soon as it is hosted.
 */
#include "DeployViewSupport.h"

#include "deploy/views/DeployWiring.h"
#include "deploy/views/DeploymentConfirmationSheet.h"
#include "deploy/views/DeploymentHistoryModel.h"
#include "deploy/views/DeploymentHistoryView.h"
#include "deploy/views/DeploymentTargetViews.h"
#include "deploy/views/DeploymentView.h"
#include "deploy/views/KamalDeploymentView.h"
#include "deploy/views/LogLinesView.h"
#include "models/ProjectSite.h"
#include "sites/views/SiteTabHost.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace velmora::deploy::views;
using test::shownDialog;

namespace {

class DeploymentTabTest : public DeployViewTest {
protected:
    sites::views::SiteTabRegistry registry;
    std::unique_ptr<ProjectSite> site;
    std::unique_ptr<sites::views::SiteTabHost> host;

    void TearDown() override {
        // The tab goes first, while the services, the site and the registry it was built from
        // still exist.
        host.reset();
        DeployViewTest::TearDown();
    }
    // The Deployment tab of a site, as the site page hosts it, once its first load is done.
    DeploymentView& open(const QString& folder, bool kamal, const std::function<void(ProjectSite&)>& prepare = {}) {
        // The registry has to know the deploy screens before the host is built from it.
        wireDeployArea(registry, *services);
        site = std::make_unique<ProjectSite>(line("Shop"), folder);
        if (kamal) {
            site->setDeploymentType(line("kamal"));
            site->setKamalEnabled(true);
        }
        // Runs before the host exists, so the tab's first load already sees these settings.
        if (prepare)
            prepare(*site);
        host = std::make_unique<sites::views::SiteTabHost>(*site, registry, SiteDetailTab::Deployment);
        host->resize(1100, 760);
        host->show();
        auto* view = qobject_cast<DeploymentView*>(host->currentScreen());
        // These checks do not stop the test: GoogleTest's ASSERT macros return without a value,
        // which a function returning a reference cannot do.
        EXPECT_TRUE(view);
        EXPECT_TRUE(waitUntil([view] { return !view->isLoadingRepository(); }));
        return *view;
    }
    // Imitates a new start of the application with this history stored. Call it before `open()`,
    // since it replaces both the manager and the services.
    void restartWithHistory(const QList<DeploymentRecord>& records) {
        // Stored before the second `SetUp`, so that the new manager finds it.
        home.defaults().set(line("DeploymentHistory"), historyToJson(records));
        // The old services refer to the manager that `SetUp` is about to replace, so they are
        // dropped first.
        services.reset();
        DeployViewTest::SetUp();
    }
};

} // namespace

TEST_F(DeploymentTabTest, AKamalSiteShowsItsScreenAndDeploysTheLastCommitWithALiveLog) {
    project.script(line("status"), "echo 'web running'\n");
    // The 3000 numbers arrive as one burst between two marked lines; the checks on "pushing
    // image", "3000" and "booted" show that neither its start nor its end is lost.
    project.script(line("deploy"), "echo 'pushing image'\nseq 1 3000\necho booted\n");
    DeploymentView& view = open(project.folder(), true);
    ASSERT_TRUE(view.repository());
    ASSERT_TRUE(view.selectedTarget());
    EXPECT_EQ(view.selectedTarget()->name, line("Kamal (Shop)"));
    EXPECT_TRUE(showsText(view, line("Clean")));
    EXPECT_TRUE(showsText(view, view.repository()->lastCommit()->shortHash()));
    auto* kamal = view.findChild<KamalDeploymentView*>();
    ASSERT_TRUE(kamal);
    // The status comes from a separate run of the fake, so it may arrive after the repository has
    // loaded.
    ASSERT_TRUE(waitUntil([kamal] { return kamal->kamalStatus().has_value(); }));
    EXPECT_TRUE(showsText(*kamal, line("Healthy")));
    EXPECT_EQ(kamal->kamalStatus()->services.size(), 1);
    // Choosing the selected target again keeps its screen and what it loaded.
    pressAccessibly(control<DeploymentTargetRow>(view, line("Kamal (Shop)")));
    QApplication::processEvents();
    EXPECT_EQ(view.findChild<KamalDeploymentView*>(), kamal);
    EXPECT_TRUE(control<DeploymentTargetRow>(view, line("Kamal (Shop)"))->isSelected());

    QPushButton* deploy = control<QPushButton>(view, line("Deploy Kamal (Shop)"));
    ASSERT_TRUE(deploy && deploy->isEnabled());
    pressAccessibly(deploy);
    auto* sheet = shownDialog<DeploymentConfirmationSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(showsText(*sheet, line("Deploy to Kamal (Shop)")));
    EXPECT_TRUE(showsText(*sheet, line("Kamal Configuration")));
    // Return accepts the sheet, and the view already counts as deploying when the key event has
    // been handled, so no wait is needed before the next check.
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(view.isDeploying());
    EXPECT_FALSE(deploy->isEnabled());
    ASSERT_TRUE(waitUntil([&view] { return !view.isDeploying(); }, std::chrono::seconds(30)));
    // The same button pointer is used before, during and after the run, so the button has to be
    // updated in place and not rebuilt.
    EXPECT_TRUE(deploy->isEnabled());

    const QStringList live = view.liveLog()->lines();
    EXPECT_TRUE(live.contains(line("pushing image")));
    EXPECT_TRUE(live.contains(line("3000")));
    EXPECT_TRUE(live.contains(line("booted")));
    ASSERT_EQ(manager->deploymentHistory().size(), 1);
    EXPECT_EQ(manager->deploymentHistory()[0].status, DeploymentStatus::Success);
    // The tab deploys the newest commit, unlike the records made by the fixture, which use the one
    // before it.
    EXPECT_EQ(manager->deploymentHistory()[0].commit.hash(), view.repository()->lastCommit()->hash());
    EXPECT_TRUE(showsText(view, line("Success")));
    EXPECT_TRUE(project.calls().contains(line("exec kamal deploy")));
}

TEST_F(DeploymentTabTest, ASiteWithoutTargetShowsTheRepositorysHistoryAndLeadsToItsSettings) {
    DeploymentRecord other = finishedRecord(DeploymentStatus::Failed);
    // A record without a repository belongs to no project, so of the three stored records only two
    // appear below.
    other.repository.reset();
    restartWithHistory(
        {finishedRecord(DeploymentStatus::Success), other, finishedRecord(DeploymentStatus::Failed)});
    DeploymentView& view = open(project.folder(), false);
    EXPECT_FALSE(view.selectedTarget());
    EXPECT_TRUE(showsText(view, line("No deployment configured")));
    // The button's name is "Deploy " followed by the target's name, so a button made without a
    // target would end after the prefix.
    EXPECT_FALSE(shows<QPushButton>(view, line("Deploy ")));
    auto* history = qobject_cast<DeploymentHistoryView*>(view.targetScreen());
    ASSERT_TRUE(history);
    EXPECT_EQ(history->model().rowCount(), 2);
    EXPECT_EQ(history->countText(), line("2 deployments"));

    pressAccessibly(control<QPushButton>(view, line("Open Settings")));
    EXPECT_EQ(host->selectedTab(), SiteDetailTab::Settings);
}

TEST_F(DeploymentTabTest, AFolderWithoutRepositoryOffersToCreateOne) {
    const QString plain = home.file(line("plain"));
    QDir().mkpath(plain);
    DeploymentView& view = open(plain, true);
    EXPECT_FALSE(view.repository());
    EXPECT_TRUE(showsText(view, line("No Git Repository")));
    pressAccessibly(control<QPushButton>(view, line("Initialize Git Repository")));
    // Creating the repository starts another load, so both conditions are needed: a repository is
    // known and the loading has ended.
    ASSERT_TRUE(waitUntil([&view] { return view.repository().has_value() && !view.isLoadingRepository(); }));
    EXPECT_TRUE(QFileInfo(plain + line("/.git")).isDir());
    // Initializing makes no commit, so the repository exists while its last commit is empty.
    EXPECT_FALSE(view.repository()->lastCommit());
    EXPECT_FALSE(showsText(view, line("Last Commit:")));
    // No commit yet: nothing to deploy.
    QPushButton* deploy = control<QPushButton>(view, line("Deploy Kamal (Shop)"));
    ASSERT_TRUE(deploy);
    EXPECT_FALSE(deploy->isEnabled());
}

TEST_F(DeploymentTabTest, TheConfirmationSheetShowsTheKamalSettingsAndHandsOverOnePendingRecord) {
    // Each value shows one display rule. "PRODUCTION" is shown as "Production"; the server list is
    // cut at the comma alone, so the second label keeps its leading space; "TRUE" is not the exact
    // string "true", so setup is shown as "Required".
    const DeploymentTarget target = test::kamalTarget({{line("environment"), line("PRODUCTION")},
                                                       {line("servers"), line("a.test, b.test")},
                                                       {line("has_setup"), line("TRUE")},
                                                       {line("service"), line("web")}});
    QList<DeploymentRecord> handed;
    auto* sheet = new DeploymentConfirmationSheet(target, project.previousCommit(), project.repository());
    sheet->setOnDeploy([&handed](const DeploymentRecord& record) { handed.append(record); });
    sheet->open();
    for (const char* text : {"Production", "a.test", " b.test", "Required", "web", "Initial", "Ada Tester"})
        EXPECT_TRUE(showsText(*sheet, QString::fromUtf8(text))) << text;
    // The sheet deletes itself after closing, and the guarded pointer turns null when that has
    // happened.
    QPointer<DeploymentConfirmationSheet> guard(sheet);
    QTest::keyClick(sheet, Qt::Key_Return);
    // The sheet object still exists here, as its deletion waits for the event loop. A second
    // Return, like a fast double press, must not hand over another record.
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].status, DeploymentStatus::Pending);
    EXPECT_FALSE(handed[0].result);
    EXPECT_FALSE(handed[0].completedAt);
    EXPECT_EQ(handed[0].commit.hash(), project.previousCommit().hash());
    EXPECT_TRUE(waitUntil([&guard] { return !guard; }));

    DeploymentTarget hatchboxTarget = target;
    // The type is compared with its case, so "Kamal" does not count as "kamal" and the Kamal
    // section stays away.
    hatchboxTarget.type = DeploymentType{line("Kamal")};
    auto* other = new DeploymentConfirmationSheet(hatchboxTarget, project.previousCommit(), std::nullopt);
    other->setOnDeploy([&handed](const DeploymentRecord& record) { handed.append(record); });
    other->open();
    EXPECT_FALSE(showsText(*other, line("Kamal Configuration")));
    QPointer<DeploymentConfirmationSheet> second(other);
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&second] { return !second; }));
    // Escape closes the sheet without calling the handler, so the one record from the first sheet
    // is still the only one.
    EXPECT_EQ(handed.size(), 1);
}

// Coming back to the tab shows the deployment that still runs, with its log so far; a second one
// of the same repository does not start; Cancel asks first, then stops the run, and the card folds
// to its title when the deployment is over.
TEST_F(DeploymentTabTest, ARunningDeployShowsWhenTheTabComesBackAndCanBeCancelled) {
    // The sleep keeps the run going while the tab is left and entered again. The last line could
    // appear only if the script outlived the cancellation.
    project.script(line("deploy"), "echo 'pushing image'\nsleep 60\necho 'never printed'\n");
    DeploymentView* view = &open(project.folder(), true);
    pressAccessibly(control<QPushButton>(*view, line("Deploy Kamal (Shop)")));
    auto* sheet = shownDialog<DeploymentConfirmationSheet>();
    ASSERT_TRUE(sheet);
    QTest::keyClick(sheet, Qt::Key_Return);
    // Waits for output before leaving the tab, so that there is a log for the returning tab to
    // restore.
    ASSERT_TRUE(waitUntil([&] { return view->liveLog()->lines().contains(line("pushing image")); },
                          std::chrono::seconds(30)));

    host->select(SiteDetailTab::Settings);
    host->select(SiteDetailTab::Deployment);
    // Switching tabs may give another screen object, so the view is fetched again and the old
    // pointer is not used any more.
    view = qobject_cast<DeploymentView*>(host->currentScreen());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([view] { return !view->isLoadingRepository(); }));
    EXPECT_TRUE(view->isDeploying());
    EXPECT_TRUE(view->liveLog()->isVisible());
    EXPECT_TRUE(view->liveLog()->lines().contains(line("pushing image")));
    EXPECT_TRUE(showsText(*view, line("Running")));
    QPushButton* deploy = control<QPushButton>(*view, line("Deploy Kamal (Shop)"));
    ASSERT_TRUE(deploy);
    EXPECT_FALSE(deploy->isEnabled());

    // Whoever asks, the repository's second deployment is refused while the first runs.
    std::optional<Result<DeploymentRecord, DeploymentError>> second;
    const DeploymentRecord running = manager->activeDeployments().first();
    const DeploymentRecord again = manager->deploy(running.target, running.commit, running.repository, &receiver,
                                                   [&second](auto outcome) { second.emplace(outcome); });
    // The refused call returns the record of the running deployment, not a new one; the refusal
    // itself arrives through the callback.
    EXPECT_EQ(again.id, running.id);
    ASSERT_TRUE(waitUntil([&second] { return second.has_value(); }));
    EXPECT_FALSE(*second);
    EXPECT_EQ(second->error().description(), line("A deployment of this repository is already running"));
    EXPECT_EQ(manager->activeDeployments().size(), 1);

    QPushButton* cancel = control<QPushButton>(*view, line("Cancel Deployment"));
    ASSERT_TRUE(cancel);
    // The answer has to be queued before the press, because the question is asked and answered
    // while the press is handled.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    pressAccessibly(cancel);
    EXPECT_EQ(ui::MessageBox::lastTitle(), line("Cancel Deployment?"));
    // Gives a wrongly started cancellation the chance to show before the view is checked.
    QApplication::processEvents();
    EXPECT_TRUE(view->isDeploying());
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    pressAccessibly(cancel);
    ASSERT_TRUE(waitUntil([view] { return !view->isDeploying(); }, std::chrono::seconds(30)));
    // The refused second deployment leaves no entry, so the history holds just the cancelled one.
    ASSERT_EQ(manager->deploymentHistory().size(), 1);
    EXPECT_EQ(manager->deploymentHistory()[0].status, DeploymentStatus::Cancelled);
    EXPECT_TRUE(showsText(*view, line("Cancelled")));
    EXPECT_FALSE(view->liveLog()->lines().contains(line("never printed")));
    EXPECT_FALSE(view->isLiveLogExpanded());
    EXPECT_FALSE(shows<QPushButton>(*view, line("Cancel Deployment")));
    EXPECT_TRUE(deploy->isEnabled());
    QPushButton* toggle = control<QPushButton>(*view, line("Show Log"));
    ASSERT_TRUE(toggle);
    pressAccessibly(toggle);
    EXPECT_TRUE(view->isLiveLogExpanded());
    // The fake was started once, so the refused deployment never got as far as a command.
    EXPECT_EQ(project.calls().filter(line("exec kamal deploy")).size(), 1);
}

// After a restart a Hatchbox site's tokens are still in the secure store: the tab reads them in
// the background, shows "Loading…" meanwhile, and then the Hatchbox target.
TEST_F(DeploymentTabTest, AHatchboxSiteLoadsItsTokensAndShowsLoadingMeanwhile) {
    std::function<void()> answer;
    ProjectSite* asked = nullptr;
    // Keeps the completion callback instead of calling it, so the test decides how long the
    // loading state lasts. The replacement is made before `open()` hands the services to the tab.
    services->loadSecrets = [&](ProjectSite& s, QObject*, std::function<void()> done) {
        asked = &s;
        answer = std::move(done);
    };
    DeploymentView& view = open(project.folder(), false, [](ProjectSite& s) {
        s.setDeploymentType(line("hatchbox"));
        s.setHatchboxEnabled(true);
        s.setHatchboxAppId(line("app 1"));
        s.setHatchboxAccountId(line("acc"));
    });
    // Calling an empty `std::function` throws, so the test stops here if the tab never asked for
    // the secrets.
    ASSERT_TRUE(answer);
    EXPECT_EQ(asked, site.get());
    EXPECT_TRUE(view.isLoadingSecrets());
    EXPECT_TRUE(showsText(view, line("Loading…")));
    EXPECT_FALSE(showsText(view, line("No deployment configured")));
    EXPECT_FALSE(view.selectedTarget());

    // Both tokens are set before `answer()`, because the view looks at the site again when it is
    // told that loading is over.
    site->setHatchboxDeployToken(kDeployToken); // what the secure store's answer sets
    site->setHatchboxBearerToken(kBearer);
    answer();
    // The view leaves the loading state and selects its target inside the callback, so these
    // checks need no waiting.
    EXPECT_FALSE(view.isLoadingSecrets());
    ASSERT_TRUE(view.selectedTarget());
    EXPECT_EQ(view.selectedTarget()->type.rawValue, line("hatchbox"));
    EXPECT_FALSE(showsText(view, line("Loading…")));
    EXPECT_TRUE(shows<QPushButton>(view, line("Deploy Hatchbox (Shop)")));
}
