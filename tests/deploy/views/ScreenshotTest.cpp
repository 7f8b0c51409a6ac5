/*
 * Drives the deployment screens against scripted Kamal commands and a local HTTP server, and
 * writes what they draw to PNG files. A test first prepares the fake answers, then builds the view
 * or a tab host around it, and waits until the asynchronous loading is over before it takes a
 * picture. The order matters: the fakes must be in place before the view asks for its data, and a
 * picture taken too early would show a loading state. Where a dialog belongs to the scene, the
 * test opens it through the view's own button or method and saves it as a separate picture.
 */
#include "DeployViewSupport.h"

#include "deploy/views/DeployWiring.h"
#include "deploy/views/DeploymentConfirmationSheet.h"
#include "deploy/views/DeploymentDetailsSheet.h"
#include "deploy/views/DeploymentHistoryView.h"
#include "deploy/views/DeploymentView.h"
#include "deploy/views/HatchboxDeploymentView.h"
#include "deploy/views/KamalDeploymentView.h"
#include "deploy/views/LogLinesView.h"
#include "models/ProjectSite.h"
#include "sites/views/SiteTabHost.h"
#include "support/PictureReady.h"
#include "ui/Theme.h"

#include <QPushButton>
#include <QTest>

using namespace velmora::deploy::views;
using test::shownDialog;

namespace {

// Pictures of the screens with real data, for a person to look at. Set VELMORA_SCREENSHOT_DIR.
class DeployScreens : public DeployViewTest {
protected:
    // The folder is checked before the base fixture is set up, because GTEST_SKIP returns from
    // SetUp at once and googletest then leaves out the test body. The light appearance is applied
    // before a widget exists, so the pictures don't depend on the desktop's own setting.
    void SetUp() override {
        folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
        ui::applyAppearance(*qApp, ui::Appearance::Light);
        DeployViewTest::SetUp();
    }
    // An ASSERT in a helper leaves only this helper. A picture that can't be written fails the
    // test, but the test goes on to its next picture.
    void save(QWidget& widget, const QString& name) {
        ASSERT_TRUE(test::readyForPicture(widget));
        ASSERT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    QString folder;
};

} // namespace

TEST_F(DeployScreens, KamalTabDeployingWithItsLiveLog) {
    project.script(line("status"), "echo 'web running'\n");
    // Prints 41 lines and then holds the deployment open until the file "go" appears in the fake's
    // folder. Without that loop the script could end before the running state is pictured.
    project.script(line("deploy"),
                   "echo 'Acquiring the deploy lock...'\nfor i in $(seq 1 40); do echo \"  INFO [$i] Pushing "
                   "layer sha256:$i...\"; done\nwhile [ ! -f \"$FAKE_KAMAL_DIR/go\" ]; do sleep 0.05; done\n"
                   "echo 'Finished all in 12.4 seconds'\n");
    // The remainder keeps the minute at two digits: i=12 gives 10:02:00 and i=30 gives 10:00:00.
    project.script(line("logs"),
                   "for i in $(seq 1 30); do echo \"app-web-1 | I, [2026-12-17T10:0$((i%10)):00] INFO -- : "
                   "Completed 200 OK in ${i}ms\"; done\n");
    sites::views::SiteTabRegistry registry;
    wireDeployArea(registry, *services);
    ProjectSite site(line("Shop"), project.folder());
    site.setDeploymentType(line("kamal"));
    site.setKamalEnabled(true);
    sites::views::SiteTabHost host(site, registry, SiteDetailTab::Deployment);
    host.resize(1200, 820);
    host.show();
    auto* view = qobject_cast<DeploymentView*>(host.currentScreen());
    // The Kamal part is looked up only once the repository is loaded and the child exists. The
    // status is a second wait, since it comes from a command of its own.
    ASSERT_TRUE(waitUntil(
        [view] { return !view->isLoadingRepository() && view->findChild<KamalDeploymentView*>(); }));
    auto* kamal = view->findChild<KamalDeploymentView*>();
    ASSERT_TRUE(waitUntil([kamal] { return kamal->kamalStatus().has_value(); }));
    save(host, line("deploy-kamal-tab"));
    pressAccessibly(control<QPushButton>(*view, line("Deploy Kamal (Shop)")));
    auto* sheet = shownDialog<DeploymentConfirmationSheet>();
    ASSERT_TRUE(sheet);
    save(*sheet, line("deploy-confirmation"));
    pressAccessibly(control<QPushButton>(*sheet, line("Deploy")));
    // While it runs: the live log with Cancel; once over, the card folded to its outcome.
    ASSERT_TRUE(waitUntil([view] { return view->liveLog()->lines().size() >= 40; }, std::chrono::seconds(30)));
    save(host, line("deploy-kamal-live-log"));
    // Lets the waiting script print its last line and end. This must come after the picture of the
    // live log.
    test::writeFile(project.fakeDir() + line("/go"), "");
    ASSERT_TRUE(waitUntil([view] { return !view->isDeploying(); }, std::chrono::seconds(30)));
    save(host, line("deploy-kamal-finished"));
    pressAccessibly(control<QPushButton>(*kamal, line("View Logs")));
    // Exactly the 30 lines that the scripted log command prints, so the picture isn't taken of a
    // half-filled log.
    ASSERT_TRUE(waitUntil([kamal] { return kamal->logs().size() == 30; }));
    save(*kamal->logsSheet(), line("deploy-kamal-logs"));
}

TEST_F(DeployScreens, TabWithoutTargetAndWithoutRepository) {
    DeploymentRecord earlier =
        finishedRecord(DeploymentStatus::Success, line("https://shop.example.com"), {}, 42);
    // The history is stored first and the services are then built anew, so that they start with
    // the records already present. The base SetUp is called by name, which leaves out the folder
    // check and the appearance above.
    home.defaults().set(line("DeploymentHistory"),
                        historyToJson({earlier, finishedRecord(DeploymentStatus::Failed)}));
    services.reset();
    DeployViewTest::SetUp();
    sites::views::SiteTabRegistry registry;
    wireDeployArea(registry, *services);
    ProjectSite site(line("Shop"), project.folder());
    sites::views::SiteTabHost host(site, registry, SiteDetailTab::Deployment);
    host.resize(1200, 700);
    host.show();
    auto* view = qobject_cast<DeploymentView*>(host.currentScreen());
    ASSERT_TRUE(waitUntil([view] { return !view->isLoadingRepository(); }));
    save(host, line("deploy-tab-no-target"));
    // The temporary home itself serves as the project folder here, the case without a repository;
    // the first site has one but no deployment type.
    ProjectSite plain(line("Blog"), home.path());
    sites::views::SiteTabHost other(plain, registry, SiteDetailTab::Deployment);
    other.resize(1200, 700);
    other.show();
    auto* empty = qobject_cast<DeploymentView*>(other.currentScreen());
    ASSERT_TRUE(waitUntil([empty] { return !empty->isLoadingRepository(); }));
    save(other, line("deploy-tab-no-repository"));
}

TEST_F(DeployScreens, HistoryAndDetails) {
    QStringList logs{line("Acquiring the deploy lock..."), line("Building image"),
                     line("Finished all in 12.4 seconds")};
    DeploymentRecord staging =
        finishedRecord(DeploymentStatus::Success, line("https://shop.example.com"), logs, 74);
    staging.target.configuration.insert(line("environment"), line("staging"));
    DeploymentRecord failed = finishedRecord(DeploymentStatus::Failed, std::nullopt, logs, 9);
    failed.result->error = line("Kamal deployment failed: Kamal command failed with exit code 1");
    DeploymentHistoryView history(*services, std::nullopt);
    // Position 1, counted from zero, holds the failed record, which carries both log lines and an
    // error text for the details sheet.
    history.setHistory({staging, failed, finishedRecord(DeploymentStatus::Cancelled)});
    history.resize(760, 520);
    history.show();
    save(history, line("deploy-history"));
    history.showDetails(1);
    auto* details = shownDialog<DeploymentDetailsSheet>();
    ASSERT_TRUE(details);
    details->resize(640, 640);
    save(*details, line("deploy-details"));
}

TEST_F(DeployScreens, HatchboxScreen) {
    // Both answers are routed before the view is built, so its first requests already find them.
    server.route(
        "GET", kApiApp,
        HttpResponse::json(R"({"app":{"name":"shop","url":"https://shop.example.com","status":"running"}})"));
    server.route("GET", kApiApp + line("/domains"),
                 HttpResponse::json(
                     R"({"domains":[{"id":"d1","name":"shop.test"},{"id":"d2","name":"www.shop.test"}]})"));
    HatchboxDeploymentView view(project.repository(), target(), *services);
    view.resize(760, 980);
    view.show();
    // App info, domains and commits load independently and may end in any order, so the picture
    // waits for all three.
    ASSERT_TRUE(waitUntil([&view] {
        return !view.isLoadingAppInfo() && !view.isLoadingDomains() && !view.isLoadingCommits();
    }));
    save(view, line("deploy-hatchbox"));
    view.showAddDomain();
    save(*view.addDomainSheet(), line("deploy-hatchbox-add-domain"));
}
