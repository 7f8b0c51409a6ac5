/*
 * Drives the control center window with mouse clicks and row selections, and checks the texts,
 * buttons, colours and message boxes it answers with. The view sits on a real
 * ServiceStatusManager, whose SMTP server is a fake, so a click passes from the detail pane
 * through the board to the service, and the changed record comes back as new text. Message boxes
 * are answered from answers queued beforehand, so an answer must be set before the click that
 * raises the question. Rows follow the board's order: 0 Caddy, 1 dnsmasq, 2 SMTP, 3 hosts file.
 */
#include "serving/views/ControlCenterView.h"
#include "../FakeSmtp.h"
#include "../ServingTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "serving/CaddyManager.h"
#include "serving/DNSMasqManager.h"
#include "serving/HostsFileManager.h"
#include "serving/ServiceStatusManager.h"
#include "serving/views/ServiceDetailView.h"
#include "serving/views/ServiceListModel.h"
#include "ui/Dialogs.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include "serving/views/PrivilegePrompt.h"
#include "ui/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;
using namespace velmora::serving::views;

namespace {

// The view reads from the board and the board from the services, so they are built in that order
// and taken down in reverse.
class ControlCenterTest : public ::testing::Test {
protected:
    ControlCenterTest()
        : paths(test::servingPaths(home))
        , runner(test::sandboxedRunner(paths), home.executor())
        , hosts(paths.system.hostsFile, runner) {
        // The default locale belongs to the whole process. It is set before the view exists, so
        // that text formatted with it does not vary with the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        paths.dnsPort = 15353; // only shown, never bound here
        // Nothing exists at this path, so dnsmasq counts as not installed: its Start is disabled
        // and Install is enabled. Both path changes must come before the objects below are made
        // from the paths.
        paths.systemDnsmasqBinary = home.file(QStringLiteral("no-system-dnsmasq")); // dnsmasq to install
        test::writeFile(paths.system.hostsFile, "127.0.0.1 localhost\n");
        caddy = std::make_unique<CaddyManager>(paths, ServingSettings{}, executor, hosts);
        dnsmasq = std::make_unique<DnsmasqProcess>(paths);
        board = std::make_unique<ServiceStatusManager>(
            ServiceStatusManager::Services{*caddy, smtp, *dnsmasq, executor, runner, {}}, paths,
            ServingSettings{});
        // The port is passed as a function, so the view can ask for it when needed and does not
        // hold a fixed number.
        view = std::make_unique<ControlCenterView>(*board, [this] { return smtp.port(); });
        view->resize(900, 620);
        view->show();
    }
    // The view goes before the board it shows, and the board before the services, which the
    // members' own destruction removes afterwards.
    ~ControlCenterTest() override {
        view.reset();
        board.reset();
    }

    QListView* list() { return view->findChild<QListView*>(); }
    // Changing the current index stands in for choosing the row, and the detail pane follows it.
    void selectRow(int row) { list()->setCurrentIndex(list()->model()->index(row, 0)); }
    // Labels hidden within the view are left out, so text from a section that does not apply is
    // not found. The list keeps the order in which the labels are found, which one test uses to
    // compare positions.
    QStringList texts() {
        QStringList all;
        for (QLabel* l : view->findChildren<QLabel*>())
            if (l->isVisibleTo(view.get()))
                all.append(l->text());
        return all;
    }
    // Gives null when no visible button has this title; a disabled button is still returned.
    QPushButton* button(const QString& title) {
        for (QPushButton* b : view->findChildren<QPushButton*>())
            if (b->text() == title && b->isVisibleTo(view.get()))
                return b;
        return nullptr;
    }

    test::TempHome home;
    ServingPaths paths;
    PrivilegedRunner runner;
    HostsFileManager hosts;
    ProcessCommandExecutor executor;
    test::FakeSmtp smtp;
    std::unique_ptr<CaddyManager> caddy;
    std::unique_ptr<DnsmasqProcess> dnsmasq;
    std::unique_ptr<ServiceStatusManager> board;
    std::unique_ptr<ControlCenterView> view;
};

} // namespace

TEST_F(ControlCenterTest, ModelPassesTheTesterAndRowsCarryTheirState) {
    ServiceListModel model;
    // The tester watches the model's signals and aborts the run on the first broken rule, so the
    // calls below are checks even without an expectation of their own.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setServices(board->services());
    // The same list again, then none, then the full list: updating in place, removing all rows and
    // inserting them again each have to announce their changes correctly.
    model.setServices(board->services());
    model.setServices({});
    model.setServices(board->services());
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(1).data(ServiceListModel::PortTextRole).toString(), QStringLiteral(":15353"));
    // The hosts file is not a server and has no port, so its text is empty.
    EXPECT_EQ(model.index(3).data(ServiceListModel::PortTextRole).toString(), QString());
    ServiceStatus starting = board->services().first();
    starting.status = ServiceState::Starting;
    model.setServices({starting});
    // The row text has no separate wording for Starting and reads Stopped until the service runs;
    // the detail pane is where "Starting..." appears.
    EXPECT_EQ(model.index(0).data(ServiceListModel::StateTextRole).toString(), QStringLiteral("Stopped"));
}

TEST_F(ControlCenterTest, FirstServiceIsSelectedAndItsDetailsShown) {
    ASSERT_TRUE(view->selectedService().has_value());
    EXPECT_EQ(view->selectedService()->id, QStringLiteral("caddy"));
    const QStringList shown = texts();
    for (const char* text :
         {"Caddy Server", "Stopped", "Service Details", "ACTIVE SITES", "CONFIG PATH", "DATA PATH",
          "TOTAL SITES", "Caddy Information", "Purpose:", "Web server and reverse proxy"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(text))) << text;
    EXPECT_TRUE(shown.contains(QStringLiteral("Port ") + QString::number(paths.httpPort)));
    // Detail headings have a set order, with active sites ahead of the total.
    EXPECT_LT(shown.indexOf(QStringLiteral("ACTIVE SITES")), shown.indexOf(QStringLiteral("TOTAL SITES")));
    ASSERT_NE(button(QStringLiteral("Start")), nullptr);
    EXPECT_TRUE(button(QStringLiteral("View Config"))->isEnabled());
    EXPECT_TRUE(texts().join(u'|').contains(QStringLiteral("Last updated: ")));

    selectRow(1);
    EXPECT_TRUE(texts().contains(QStringLiteral("Port 15353")));
    EXPECT_TRUE(texts().contains(QStringLiteral("DNSMasq Information")));
    // The resolver drop-in this platform writes, not another system's resolver folder.
    EXPECT_TRUE(texts().contains(QStringLiteral("/etc/systemd/resolved.conf.d/velmora-test.conf")));
    EXPECT_FALSE(texts().join(u'|').contains(QStringLiteral("/etc/resolver")));
    // Start is present but disabled, because dnsmasq is not installed in this fixture.
    EXPECT_FALSE(button(QStringLiteral("Start"))->isEnabled());
    selectRow(3);
    EXPECT_FALSE(texts().contains(QStringLiteral("Caddy Information")));
    // The hosts file has no information section at all, under any title.
    EXPECT_FALSE(texts().join(u'|').contains(QStringLiteral("Information")));
    view->grab().save(QDir::tempPath() + QStringLiteral("/velmora-control-center.png"));

    // The selected row's texts take the selection's text colour, not the plain one.
    const QRect row = list()->visualRect(list()->currentIndex());
    const QImage shot = list()->viewport()->grab(row).toImage();
    const QColor on = list()->palette().color(QPalette::HighlightedText);
    const QColor plain = list()->palette().color(QPalette::Text);
    int selectedInk = 0;
    int plainInk = 0;
    // Samples a strip of the row, columns 40 to 159 at most, and counts the pixels close to either
    // text colour.
    for (int x = 40; x < std::min(shot.width(), 160); ++x)
        for (int y = 0; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            // Adds up the differences of the three channels. White against (240, 240, 240) gives
            // 45 and counts as near; against (235, 235, 235) it gives 60 and does not.
            const auto near = [&c](const QColor& to) {
                return std::abs(c.red() - to.red()) + std::abs(c.green() - to.green()) +
                           std::abs(c.blue() - to.blue()) < 60;
            };
            selectedInk += near(on);
            plainInk += near(plain) && !near(on); // the dark look's two text colours are alike
        }
    // More than 20 matching pixels shows that text was really drawn in the selection's colour, so
    // the zero below does not pass on an empty picture.
    EXPECT_GT(selectedInk, 20);
    EXPECT_EQ(plainInk, 0);
    // The detail pane keeps within its width: a long path does not push it past the window.
    auto* detail = view->findChild<ServiceDetailView*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_LE(detail->widget()->minimumSizeHint().width(), detail->viewport()->width());
    // The layout may need some turns of the event loop to settle, so the actual width gets up to
    // five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return detail->widget()->width() <= detail->viewport()->width(); }, 5000));
    view->grab().save(QDir::tempPath() + QStringLiteral("/velmora-control-center-selected.png"));
}

TEST_F(ControlCenterTest, StartRunsAtOnceAndStopAsksFirst) {
    selectRow(2);
    EXPECT_TRUE(texts().contains(QStringLiteral("telnet localhost 2525")));
    // The last prompt is kept for the whole process and may come from an earlier test, so asking
    // nothing is shown by its text staying the same.
    const QString lastPrompt = ui::MessageBox::lastText();
    QTest::mouseClick(button(QStringLiteral("Start")), Qt::LeftButton);
    EXPECT_EQ(ui::MessageBox::lastText(), lastPrompt); // nothing asked
    // The server starts within the click itself; the board's move from "Starting..." to "Running"
    // follows through the event loop.
    EXPECT_TRUE(smtp.running);
    EXPECT_TRUE(texts().contains(QStringLiteral("Starting...")));
    ASSERT_TRUE(test::waitUntil([&] { return texts().contains(QStringLiteral("Running")); }));

    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    QTest::mouseClick(button(QStringLiteral("Stop")), Qt::LeftButton);
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("Confirm Action"));
    EXPECT_EQ(ui::MessageBox::lastText(), QStringLiteral("Are you sure you want to stop Maildock Server?"));
    QCoreApplication::processEvents(); // the answer arrives on the next turn of the event loop
    EXPECT_TRUE(smtp.running);

    ui::MessageBox::setNextAnswer(QMessageBox::Yes); // "Stop"
    QTest::mouseClick(button(QStringLiteral("Stop")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !smtp.running; }));
    // The server stops before the board's record says so, hence a second wait.
    ASSERT_TRUE(test::waitUntil([&] { return board->services()[2].status == ServiceState::Stopped; }));
    // The update replaced the records, and the selection stayed on the same service.
    EXPECT_EQ(view->selectedService()->id, QStringLiteral("smtp_capture"));
}

// A start that fails says why over the board where Start was pressed, and the row stays stopped.
TEST_F(ControlCenterTest, AFailedStartShowsItsReason) {
    smtp.failStart = true;
    selectRow(2);
    // Queued answers are shared by the whole process, so leftovers from another test are dropped
    // before this one is set.
    ui::MessageBox::clearNextAnswers();
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(button(QStringLiteral("Start")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return ui::MessageBox::lastTitle() == QStringLiteral("Could Not Start Maildock Server"); }));
    EXPECT_EQ(ui::MessageBox::lastText(), QStringLiteral("No available ports in SMTP range (1025-1099)"));
    EXPECT_FALSE(smtp.running);
    // The board showed Starting in the meantime and must fall back once the start has failed.
    ASSERT_TRUE(test::waitUntil([&] { return board->services()[2].status == ServiceState::Stopped; }));
}

TEST_F(ControlCenterTest, DisabledActionCallsNothingAndRefreshMovesTheTime) {
    // A detail pane on its own, without the board, so its signal can be counted without anything
    // being performed.
    ServiceDetailView detail([] { return 2525; });
    ServiceStatus s = board->services()[1];
    // The record is a copy, and the made-up process id is there to be looked for in the labels.
    s.processId = 4312;
    detail.setService(s);
    int tapped = 0;
    QObject::connect(&detail, &ServiceDetailView::actionTapped, [&](const ServiceAction&) { ++tapped; });
    detail.show();
    for (QPushButton* b : detail.findChildren<QPushButton*>())
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(tapped, 1); // only "Install" is enabled
    bool pid = false;
    for (QLabel* l : detail.findChildren<QLabel*>())
        pid = pid || l->text() == QStringLiteral("PID 4312");
    EXPECT_TRUE(pid);

    const QDateTime before = board->lastUpdated();
    ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentDateTime() > before; })); // a later time to show
    QTest::mouseClick(view->findChild<QWidget*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    // The refresh button updates the board within the click, so the later time can be read
    // straight away.
    EXPECT_GT(board->lastUpdated(), before);
}

// Before the password prompt for the low-port right, the person reads why, and can say no.
TEST_F(ControlCenterTest, TheLowPortRightIsExplainedBeforeItIsAskedFor) {
    // A port is at most 65535, so with this limit the free ports chosen for the test count as low
    // ones, and Caddy needs the extra right to bind them.
    paths.lowPortLimit = 65536;
    paths.mayBindLowPorts = false;
    // A manager of its own, because the fixture's was built before these two values changed.
    CaddyManager manager(paths, ServingSettings{}, executor, hosts);
    QWidget window;
    connectPrivilegePrompt(manager, &window);
    // Declining has to end the start with an error; the outcome still arrives, and Caddy is not
    // left running.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    std::optional<CaddyOutcome> outcome;
    manager.startCaddy([&](const CaddyOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(ui::MessageBox::lastTitle(),
              QStringLiteral("Allow Caddy to use ports %1 and %2?").arg(paths.httpPort).arg(paths.httpsPort));
    EXPECT_EQ(ui::MessageBox::lastText(), CaddyManager::lowPortExplanation(paths));
    ASSERT_FALSE(*outcome);
    EXPECT_TRUE(outcome->error().message().contains(QStringLiteral("was not allowed")));
    EXPECT_FALSE(manager.isRunning());
}
