/*
 * Drives the Kamal screen of a test project whose commands are replaced by small shell scripts, so
 * statuses, logs and rollbacks are whatever a test has scripted. show() builds the view and waits
 * for its first status; tests then press buttons and compare both the display and the list of
 * command lines the project recorded. Scripts for the first load must be set before show(), and a
 * later call to script() changes what the next run prints. Message box answers are likewise set
 * before the press that asks.
 */
#include "DeployViewSupport.h"

#include "deploy/views/KamalBadges.h"
#include "deploy/views/KamalDeploymentView.h"
#include "ui/Dialogs.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velmora::deploy::views;
using test::shownDialog;

namespace {

class KamalScreenTest : public DeployViewTest {
protected:
    std::unique_ptr<KamalDeploymentView> view;

    void TearDown() override {
        view.reset();
        DeployViewTest::TearDown();
    }
    // The flag alone cannot tell a finished load from one not yet begun, so a status must have
    // arrived as well.
    KamalDeploymentView& show(QVariantMap configuration) {
        view = std::make_unique<KamalDeploymentView>(project.repository(), test::kamalTarget(configuration),
                                                     *services);
        view->resize(700, 700);
        view->show();
        EXPECT_TRUE(
            waitUntil([this] { return view->kamalStatus().has_value() && !view->isLoadingStatus(); }));
        return *view;
    }
    // Counts entries equal to the whole command line. "exec kamal status -d STAGING" is thus not
    // counted under "exec kamal status", and callers must use a configuration without an
    // environment or spell out the option.
    int callsOf(const QString& command) const { return int(project.calls().count(command)); }
};

} // namespace

TEST_F(KamalScreenTest, TheStatusShowsHealthServersAndServicesFromTheStatusCommand) {
    // One stopped service is enough to make the whole status unhealthy, although the other is
    // running.
    project.script(line("status"), "echo 'web running'\necho 'worker stopped'\n");
    // The empty piece between the two commas is dropped, which leaves two servers.
    show({{line("servers"), line("a.test,,b.test")}, {line("environment"), line("STAGING")}});
    EXPECT_TRUE(showsText(*view, line("Environment: Staging")));
    EXPECT_TRUE(showsText(*view, line("Issues")));
    EXPECT_FALSE(view->kamalStatus()->isHealthy);
    EXPECT_TRUE(showsText(*view, line("a.test")));
    EXPECT_TRUE(showsText(*view, line("b.test")));
    QStringList badges;
    // Hidden badges are skipped. Two server rows and two services give the four words compared
    // below.
    for (const ServiceStatusBadge* badge : view->findChildren<ServiceStatusBadge*>())
        if (badge->isVisibleTo(view.get()))
            badges.append(badge->word());
    // Both server rows show the first service's badge; the services card lists each service.
    EXPECT_EQ(badges, (QStringList{line("Running"), line("Running"), line("Running"), line("Stopped")}));
    // The environment is passed to the command as configured, in capitals; the "Staging" seen
    // above is for display only.
    EXPECT_EQ(project.calls(), QStringList{line("exec kamal status -d STAGING")});
    EXPECT_FALSE(view->secretsFileExists());
    EXPECT_TRUE(showsText(*view, line("Not Configured")));

    project.script(line("status"), "echo 'web running'\n");
    QPushButton* refresh = control<QPushButton>(*view, line("Refresh Status"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    // Read right after the click, with no wait: the flag is raised and the button disabled within
    // the click, so a second refresh cannot be started by it meanwhile.
    EXPECT_TRUE(view->isLoadingStatus());
    EXPECT_FALSE(refresh->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return !view->isLoadingStatus(); }));
    EXPECT_TRUE(showsText(*view, line("Healthy")));
}

TEST_F(KamalScreenTest, ViewLogsOpensTheSheetAndFillsItWhenTheLinesArrive) {
    // Two identical lines, as both must be kept: a log may repeat itself, and removing duplicates
    // would lose entries.
    project.script(line("logs"), "echo 'GET /up 200'\necho 'GET /up 200'\n");
    show({});
    // Attached before the press, so that the signal cannot be missed however soon the lines come.
    QSignalSpy loaded(view.get(), &KamalDeploymentView::logsLoaded);
    pressAccessibly(control<QPushButton>(*view, line("View Logs")));
    auto* sheet = shownDialog<KamalLogsSheet>();
    ASSERT_TRUE(sheet);
    // With no environment configured the title falls back to Production.
    EXPECT_EQ(sheet->windowTitle(), line("Kamal Logs - Production"));
    ASSERT_TRUE(waitUntil([&loaded] { return loaded.count() == 1; }));
    EXPECT_EQ(sheet->logs(), (QStringList{line("GET /up 200"), line("GET /up 200")}));
    EXPECT_GE(sheet->minimumWidth(), 600);
    pressAccessibly(control<QPushButton>(*sheet, line("Close")));
    EXPECT_TRUE(waitUntil([this] { return !view->logsSheet(); }));
    // The lines belong to the view and outlive the sheet that displayed them.
    EXPECT_EQ(view->logs().size(), 2);
}

TEST_F(KamalScreenTest, RollbackRunsOnlyAfterConfirmationAndReloadsTheStatus) {
    show({});
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    pressAccessibly(control<QPushButton>(*view, line("Rollback")));
    EXPECT_EQ(ui::MessageBox::lastTitle(), line("Confirm Rollback"));
    // The answer comes back as a posted event. Without delivering it, the two checks below would
    // pass simply because nothing had been handled yet.
    ASSERT_TRUE(test::deliverPostedEvents()) << "the answer reaches the view";
    EXPECT_FALSE(view->isRollingBack());
    EXPECT_EQ(callsOf(line("exec kamal rollback")), 0);

    QSignalSpy finished(view.get(), &KamalDeploymentView::rollbackFinished);
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    pressAccessibly(control<QPushButton>(*view, line("Rollback")));
    ASSERT_TRUE(waitUntil([this] { return view->isRollingBack(); }));
    EXPECT_FALSE(control<QPushButton>(*view, line("Rollback"))->isEnabled());
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    EXPECT_TRUE(control<QPushButton>(*view, line("Rollback"))->isEnabled());
    EXPECT_EQ(callsOf(line("exec kamal rollback")), 1);
    // One status call from show() and one after the rollback.
    EXPECT_EQ(callsOf(line("exec kamal status")), 2) << "a successful rollback reloads the status";

    // An unsuccessful rollback leaves the status alone.
    project.script(line("rollback"), "echo 'no previous version'\nexit 1\n");
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    pressAccessibly(control<QPushButton>(*view, line("Rollback")));
    // The signal is sent for a failed rollback too, so it marks the end of the run and not its
    // success. The status count must still be 2.
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 2; }));
    EXPECT_EQ(callsOf(line("exec kamal status")), 2);
}

TEST_F(KamalScreenTest, TheSecretsFileIsCreatedOpenedAndRevealed) {
    show({});
    EXPECT_FALSE(shows<QPushButton>(*view, line("Show in Folder")));
    pressAccessibly(control<QPushButton>(*view, line("Create Secrets File")));
    const QString secrets = project.folder() + line("/.kamal/secrets");
    EXPECT_TRUE(QFile::exists(secrets));
    EXPECT_EQ(openedFiles, QStringList{secrets});
    EXPECT_TRUE(view->secretsFileExists());
    EXPECT_TRUE(showsText(*view, line("Configured")));
    // The created file is swapped for one with known contents, to prove that Edit Secrets opens an
    // existing file without writing over it.
    QFile::remove(secrets);
    test::writeFile(secrets, "KAMAL_REGISTRY_PASSWORD=$KAMAL_REGISTRY_PASSWORD\n# kept\n");
    pressAccessibly(control<QPushButton>(*view, line("Edit Secrets")));
    EXPECT_EQ(test::readFile(secrets),
              QByteArray("KAMAL_REGISTRY_PASSWORD=$KAMAL_REGISTRY_PASSWORD\n# kept\n"));
    pressAccessibly(control<QPushButton>(*view, line("Show in Folder")));
    EXPECT_EQ(revealedFiles, QStringList{secrets});
}

TEST(KamalBadges, EachServiceStatusAndHealthHasItsWord) {
    EXPECT_EQ(ServiceStatusBadge(KamalService::ServiceStatus::Running).word(), line("Running"));
    EXPECT_EQ(ServiceStatusBadge(KamalService::ServiceStatus::Stopped).word(), line("Stopped"));
    EXPECT_EQ(ServiceStatusBadge(KamalService::ServiceStatus::Error).word(), line("Error"));
    EXPECT_EQ(serviceStatusLook(KamalService::ServiceStatus::Error).color, ui::NamedColor::Red);
    EXPECT_EQ(serviceStatusLook(KamalService::ServiceStatus::Stopped).symbol, line("stop.circle.fill"));
    EXPECT_EQ(KamalStatusIndicator(true).word(), line("Healthy"));
    EXPECT_EQ(KamalStatusIndicator(false).word(), line("Issues"));
    // A sheet can stand without a view or lines. Its title lowers and capitalizes each word, so
    // "eu WEST" becomes "Eu West".
    KamalLogsSheet sheet({}, line("eu WEST"));
    EXPECT_EQ(sheet.windowTitle(), line("Kamal Logs - Eu West"));
    EXPECT_TRUE(sheet.logs().isEmpty());
}
