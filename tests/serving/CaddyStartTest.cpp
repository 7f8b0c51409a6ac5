// Starting Velmora's Caddy as a normal user would: the low-port right asked for once, an admin
// endpoint of its own, other servers left alone and named, and Caddy's own reason on a failure.
#include "ServingTestSupport.h"
#include "models/ProjectSite.h"
#include "platform/ProcessCommandExecutor.h"
#include "serving/CaddyAdminClient.h"
#include "serving/CaddyLaunch.h"
#include "serving/CaddyManager.h"
#include "platform/UserDefaults.h"
#include "serving/HostsFileManager.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::serving;

namespace {

// Builds no manager, because tests first change paths, settings or the hosts manager and then
// create their own. Each test starts from fresh paths and a hosts file with a single line.
class CaddyStartTest : public ::testing::Test {
protected:
    CaddyStartTest()
        : paths(test::servingPaths(home))
        , runner(test::sandboxedRunner(paths), home.executor())
        , hosts(paths.system.hostsFile, runner) {
        test::writeFile(paths.system.hostsFile, "127.0.0.1 localhost\n");
    }

    // Starts Caddy and waits up to 30 seconds for the callback. A timeout is recorded as a test
    // failure and also returned as a failed outcome, so the caller never reads an empty optional.
    CaddyOutcome start(CaddyManager& manager) {
        std::optional<CaddyOutcome> outcome;
        manager.startCaddy([&](const CaddyOutcome& o) { outcome = o; });
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
        return outcome.value_or(
            CaddyOutcome::failure(CaddyManagerError::of(CaddyManagerError::Code::CaddyNotRunning)));
    }

    // A Caddy that Velmora did not start, with its admin endpoint where `adminPort` says.
    QProcess* foreignCaddy(int adminPort, int httpPort) {
        const QString config = home.file(QStringLiteral("foreign/Caddyfile"));
        test::writeFile(config, QStringLiteral("{\n    admin 127.0.0.1:%1\n}\n\nhttp://127.0.0.1:%2 {\n    respond \"foreign\"\n}\n")
                                    .arg(adminPort)
                                    .arg(httpPort)
                                    .toUtf8());
        // The owner is the parent, so a test that stops early still ends this process: destroying
        // a QProcess kills what it runs.
        auto* process = new QProcess(&owner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Caddy keeps its certificates and saved configuration below these two folders. Folders of
        // its own keep it apart from the Caddy under test and from one the person running the
        // tests may use.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("foreign/data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("foreign/config")));
        process->setProcessEnvironment(environment);
        // "run" stays in the foreground, so the QProcess stands for the server itself and its
        // state and terminate() apply to it.
        process->start(QStringLiteral("/usr/bin/caddy"), {QStringLiteral("run"), QStringLiteral("--config"), config,
                                                          QStringLiteral("--adapter"), QStringLiteral("caddyfile")});
        EXPECT_TRUE(process->waitForStarted());
        // A started process may not be listening yet. Returning only once the admin endpoint
        // answers means that both servers really do overlap in the test.
        EXPECT_TRUE(test::waitUntil([&] { return tcpAdminAnswers(adminPort); }));
        return process;
    }

    // Counts only a 200 from /config/ as an answer; a refused connection or another status gives
    // false.
    static bool tcpAdminAnswers(int port) {
        return test::fetch({QStringLiteral("http://127.0.0.1:%1/config/").arg(port)}).endsWith("200");
    }

    test::TempHome home;
    ServingPaths paths;
    ProcessCommandExecutor executor;
    PrivilegedRunner runner;
    HostsFileManager hosts;
    QObject owner;
};

} // namespace

// The ports count as low here (the limit is raised above them), so the path a normal user takes
// runs whoever runs the test: explained and asked once, the right given through the privileged
// runner's elevated path (an elevator that counts its runs stands in for pkexec) to a copy of the
// system's Caddy that root places in a folder of its own, together with the listed sites' hosts
// entries, and not asked again by later starts or runs. A program of the user that turns
// ~/.velmora/bin into a link to a root-owned folder beforehand gains nothing: no path of the user's
// reaches the step.
TEST_F(CaddyStartTest, TheLowPortRightIsAskedForOnceAndStaysWithRootsCopy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "setcap, standing in for the administrator's step, needs root here";
    // The highest port is 65535, so with this limit any port the paths hold counts as low. The
    // second flag must be false as well, because root could bind the ports without asking.
    paths.lowPortLimit = 65536;
    paths.mayBindLowPorts = false;
    const QString elevator = home.file(QStringLiteral("bin/elevate"));
    // Appends one line to "elevations" beside itself and then replaces itself with the command, so
    // the command's exit status reaches the runner unchanged. Counting the newlines gives the
    // number of elevated runs.
    test::writeFile(elevator, "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/elevations\"\nexec \"$@\"\n");
    QFile::setPermissions(elevator, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto options = test::sandboxedRunner(paths);
    options.elevate = true;
    options.elevator = elevator;
    // Uses the real executor so that the elevator script is truly run, and reaches the manager by
    // way of the hosts manager built from it.
    PrivilegedRunner elevating(options, executor);
    HostsFileManager elevatedHosts(paths.system.hostsFile, elevating);
    const auto elevations = [&] {
        return test::readFile(home.file(QStringLiteral("bin/elevations"))).count('\n');
    };
    // Declared outside the inner block, so it outlives the first manager that lists it.
    ProjectSite shop(QStringLiteral("shop"), home.file(QStringLiteral("shop")), QStringLiteral("shop.test"));
    int asked = 0;
    QString explanation;
    // Answers yes before returning, counts the questions and keeps the last text for the check of
    // what the person was told.
    const auto prompt = [&](const QString&, const QString& text, std::function<void(bool)> answer) {
        ++asked;
        explanation = text;
        answer(true);
    };
    ASSERT_FALSE(QFileInfo::exists(paths.caddyBinary));
    const QString rootsFolder = home.file(QStringLiteral("roots-folder"));
    // A harmless program under the name a careless step would find through the link. If the right
    // were given by way of the user's folder, this file would receive it, and the check on it
    // below would fail.
    test::writeFile(rootsFolder + QStringLiteral("/caddy"), test::readFile(QStringLiteral("/bin/true")));
    // A link cannot be created over an existing folder, so the folder goes first; mkpath() then
    // makes sure that the parent exists.
    QDir(paths.binDir).removeRecursively();
    QDir().mkpath(paths.velmoraRoot);
    ASSERT_TRUE(QFile::link(rootsFolder, paths.binDir));
    {
        // The inner block ends the first manager before the next one is built, which makes the
        // second one act as a later run of the program.
        CaddyManager manager(paths, ServingSettings{}, executor, elevatedHosts);
        manager.setPrivilegePrompt(prompt);
        manager.addSite(&shop);
        const CaddyOutcome first = start(manager);
        ASSERT_TRUE(first) << first.error().message().toStdString();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(elevations(), 1); // the right and the hosts entry, one password prompt
        EXPECT_TRUE(explanation.contains(QStringLiteral("cap_net_bind_service")));
        const QString copy = paths.system.lowPortCaddy;
        // The manager must switch to root's copy by itself; the path below the user's folder is
        // now only the link's target.
        EXPECT_EQ(manager.caddyBinaryPath(), copy);
        EXPECT_TRUE(launch::hasLowPortRight(copy));
        // The right is kept in the file's extended attributes, not in its content, so the copy
        // must still equal the system's Caddy byte for byte.
        EXPECT_EQ(test::readFile(copy), test::readFile(paths.system.systemCaddy));
        EXPECT_EQ(QFileInfo(copy).ownerId(), 0u);
        using P = QFileDevice;
        // permissions() also reports bits for the current user, which depend on who runs the test.
        // The mask leaves owner, group and others, and the expected value is 0755: only root may
        // write.
        const auto all = P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::WriteGroup | P::ExeGroup |
                         P::ReadOther | P::WriteOther | P::ExeOther;
        EXPECT_EQ(QFileInfo(copy).permissions() & all,
                  P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther);
        // The folder counts as much as the file: whoever owns it could put another program in the
        // copy's place.
        EXPECT_EQ(QFileInfo(QFileInfo(copy).absolutePath()).ownerId(), 0u);
        EXPECT_FALSE(launch::hasLowPortRight(rootsFolder + QStringLiteral("/caddy")));
        // The system's own Caddy must stay as it was; the right belongs to the copy alone.
        EXPECT_FALSE(launch::hasLowPortRight(paths.systemCaddyBinary));
        EXPECT_TRUE(test::readFile(paths.system.hostsFile).contains("127.0.0.1\tshop.test\n"));
        // The domain was already written together with the right, so adding it again must need no
        // further elevation, and the count stays at 1.
        ASSERT_TRUE(elevatedHosts.addDomains({QStringLiteral("shop.test")})); // the sync after a start
        EXPECT_EQ(elevations(), 1);
        // No site has this host, so the default page answers. Only the last three characters, the
        // status code, are compared.
        EXPECT_EQ(test::fetch({QStringLiteral("-H"), QStringLiteral("Host: any.test"),
                               QStringLiteral("http://127.0.0.1:%1/").arg(paths.httpPort)})
                      .right(3),
                  QByteArray("200"));
        // Stopping without a callback leaves the admin socket as the sign of the end. Waiting for
        // its silence makes the next start a real one and not an answer from the Caddy still
        // running.
        manager.stopCaddy({});
        ASSERT_TRUE(test::waitUntil([&] { return !CaddyAdminClient(paths.adminSocket, 300).isReachable(); }));
        ASSERT_TRUE(start(manager));
    }
    CaddyManager later(paths, ServingSettings{}, executor, elevatedHosts);
    later.setPrivilegePrompt(prompt);
    ASSERT_TRUE(start(later));
    EXPECT_EQ(later.caddyBinaryPath(), paths.system.lowPortCaddy);
    // Three starts by two managers have now led to one question and one elevated run.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(elevations(), 1);
}

TEST_F(CaddyStartTest, ARefusedLowPortRightIsAFailureThatSaysSoAndChangesNothing) {
    paths.lowPortLimit = 65536;
    paths.mayBindLowPorts = false;
    CaddyManager manager(paths, ServingSettings{}, executor, hosts);
    // Refuses at once. The start must then answer with a failure, not wait for a right that will
    // not come.
    manager.setPrivilegePrompt([](const QString&, const QString&, std::function<void(bool)> answer) { answer(false); });
    const CaddyOutcome outcome = start(manager);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), QStringLiteral("Failed to start Caddy server: Caddy was not allowed to use "
                                                        "ports %1 and %2")
                                             .arg(paths.httpPort)
                                             .arg(paths.httpsPort));
    EXPECT_FALSE(manager.isRunning());
    // A refusal must come before any change to the system, so not even a copy without the right
    // may exist.
    EXPECT_FALSE(QFileInfo::exists(paths.system.lowPortCaddy));
}

// Velmora's own admin endpoint is a Unix socket in a folder only the user may enter: the owner's
// reloads reach it, another account cannot connect, and an old store's caddyAdminPort opens no TCP
// endpoint. The home and ~/.velmora are opened to everyone here, so the socket's folder alone keeps
// the other account out.
TEST_F(CaddyStartTest, TheAdminEndpointIsASocketOnlyTheUserCanOpen) {
    const int oldPort = test::freePort();
    home.defaults().set(QStringLiteral("caddyAdminPort"), oldPort); // a store from before
    const ServingSettings settings = ServingSettings::load(home.defaults());
    // The old value is still loaded, so the missing TCP endpoint below is due to the manager not
    // using it and not to a setting that was lost.
    EXPECT_EQ(settings.caddyAdminPort, oldPort);
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // The home is opened before the manager is built and ~/.velmora after it, so a mode set on
    // that folder during construction does not stay in force.
    QFile::setPermissions(home.path(), open);
    CaddyManager manager(paths, settings, executor, hosts);
    QFile::setPermissions(paths.velmoraRoot, open);
    ProjectSite shop(QStringLiteral("shop"), home.file(QStringLiteral("shop")), QStringLiteral("shop.test"));
    shop.setStatus(SiteStatus::Running);
    manager.addSite(&shop);
    ASSERT_TRUE(start(manager));

    EXPECT_EQ(manager.adminAddress(), QStringLiteral("unix/") + paths.adminSocket);
    // The newline is part of the match, so the admin line has to end right after the socket's
    // path.
    EXPECT_TRUE(QString::fromUtf8(test::readFile(paths.caddyfile))
                    .contains(QStringLiteral("admin unix/") + paths.adminSocket + u'\n'));
    EXPECT_EQ(QFileInfo(paths.adminSocketDir).permissions() & open,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(launch::portHolder(oldPort).has_value());
    EXPECT_FALSE(tcpAdminAnswers(oldPort));
    // 2019 is Caddy's default admin port, which it would open if the written configuration named
    // no endpoint of its own.
    EXPECT_FALSE(tcpAdminAnswers(2019));
    EXPECT_TRUE(CaddyAdminClient(paths.adminSocket, 1000).isReachable());
    std::optional<CaddyOutcome> reloaded;
    manager.reloadConfiguration([&](const CaddyOutcome& o) { reloaded = o; });
    ASSERT_TRUE(test::waitUntil([&] { return reloaded.has_value(); }));
    EXPECT_TRUE(*reloaded) << reloaded->error().message().toStdString();
    // The connection goes to the socket, so "admin" in the URL is only a name that is never looked
    // up. "Host;" with a semicolon makes curl send the header with no value. The output is just
    // the status code.
    const QStringList curl{QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("--unix-socket"),
                           paths.adminSocket, QStringLiteral("-H"), QStringLiteral("Host;"),
                           QStringLiteral("http://admin/config/")};
    // The same command first has to work for the owner; otherwise its failure for the other
    // account would prove nothing about the folder.
    EXPECT_EQ(test::runTool(curl.first(), curl.mid(1)).output, QByteArray("200"));

    if (::geteuid() != 0)
        GTEST_SKIP() << "another account's process needs root here (setpriv --reuid=nobody)";
    // Supplementary groups are cleared too, so no membership carried over from root can open the
    // folder.
    const test::ToolRun other = test::runTool(
        QStringLiteral("setpriv"),
        QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                    QStringLiteral("--")} + curl);
    EXPECT_EQ(other.exitCode, 7) << other.output.toStdString(); // curl: could not connect
    EXPECT_EQ(other.output, QByteArray("000"));
    // Caddy is still up, so the refused connection was not caused by a server that had gone away.
    EXPECT_TRUE(manager.isRunning());
}

// A Caddy that Velmora did not start is never stopped: both run side by side, each with its own
// admin endpoint.
TEST_F(CaddyStartTest, ACaddyVelmoraDidNotStartIsLeftAlone) {
    // Both ports differ from those in the paths, so nothing but the manager's own behaviour could
    // end the foreign server.
    const int foreignHttp = test::freePort();
    const int foreignAdmin = test::freePort();
    QProcess* foreign = foreignCaddy(foreignAdmin, foreignHttp);
    CaddyManager own(paths, ServingSettings{}, executor, hosts);
    ASSERT_TRUE(start(own));
    EXPECT_EQ(test::fetch({QStringLiteral("http://127.0.0.1:%1/").arg(foreignHttp)}), QByteArray("foreign\n200"));
    EXPECT_TRUE(tcpAdminAnswers(foreignAdmin));
    EXPECT_EQ(foreign->state(), QProcess::Running);
    // Ended and awaited here, so the process is gone before the fixture removes what it was using.
    foreign->terminate();
    foreign->waitForFinished();
}

// Another server on the HTTP port: named, and nothing is started.
TEST_F(CaddyStartTest, AnotherServerOnTheHttpPortIsNamedAndNothingStarts) {
    // The port is held by the test program itself, which is why the message is expected to give
    // this process's own id.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, paths.httpPort));
    CaddyManager manager(paths, ServingSettings{}, executor, hosts);
    const CaddyOutcome outcome = start(manager);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().message().contains(QStringLiteral("Port %1 is already in use by ").arg(paths.httpPort)))
        << outcome.error().message().toStdString();
    EXPECT_TRUE(outcome.error().message().contains(QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid())))
        << outcome.error().message().toStdString();
    EXPECT_FALSE(manager.isRunning());
    // The port must be checked before launching, as a Caddy that was started and then failed would
    // not count as "nothing starts".
    EXPECT_FALSE(manager.processId().has_value());
}

// When Caddy itself refuses to run, its own reason reaches the person, not only "Failed to start".
TEST_F(CaddyStartTest, CaddysOwnReasonIsShownWhenItFails) {
    paths.bindAddresses = {QStringLiteral("192.0.2.1")}; // an address of no interface here
    CaddyManager manager(paths, ServingSettings{}, executor, hosts);
    const CaddyOutcome outcome = start(manager);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().message().startsWith(QStringLiteral("Failed to start Caddy server: Caddy stopped: ")))
        << outcome.error().message().toStdString();
    // The manager's fixed wording holds no address, so finding it in the message shows that
    // Caddy's own text was passed on.
    EXPECT_TRUE(outcome.error().message().contains(QStringLiteral("192.0.2.1")))
        << outcome.error().message().toStdString();
}

TEST(CaddyLaunch, CaddysWordsBecomeASentenceAPersonCanActOn) {
    // The first line is an ordinary log entry. The explanation has to come from the "Error:" line
    // after it, with the port taken from the failed listen.
    const QString denied = QStringLiteral(
        "{\"level\":\"info\",\"msg\":\"using config from file\"}\n"
        "Error: loading initial config: loading new config: http app module: start: listening on :80: listen tcp "
        "127.0.0.1:80: bind: permission denied");
    EXPECT_TRUE(launch::explainStartFailure(denied, 80, 443)
                    .startsWith(QStringLiteral("Caddy may not use port 80 (bind: permission denied).")));
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    // The holder's port is chosen by the system and is not one of the 80 and 443 passed in, so the
    // sentence can name it only by reading it from Caddy's text.
    const QString inUse = QStringLiteral("Error: loading initial config: listen tcp 127.0.0.1:%1: bind: address "
                                         "already in use")
                              .arg(holder.serverPort());
    // The first word of portHolder()'s text is taken as the program's name, and the process id is
    // this test's own, since it holds the port.
    EXPECT_EQ(launch::explainStartFailure(inUse, 80, 443),
              QStringLiteral("Port %1 is already in use by %2 (process %3) (address already in use). Stop that "
                             "server, then start Caddy again.")
                  .arg(holder.serverPort())
                  .arg(launch::portHolder(holder.serverPort()).value().section(u' ', 0, 0))
                  .arg(QCoreApplication::applicationPid()));
    EXPECT_EQ(launch::explainStartFailure(QString(), 80, 443), QStringLiteral("Caddy exited at once without saying why"));
}

// A level inside a JSON line outweighs the stream it came from: "info" on standard error stays
// plain, and "fatal" on standard output is an error. Without readable JSON the stream decides, so
// "{not json" on standard error is an error although it begins with a brace, and "plain words" on
// standard output is not.
TEST(CaddyLaunch, EachLogLineIsPrefixedByItsOwnLevel) {
    const struct {
        const char* line;
        bool standardError;
        const char* prefix;
    } cases[] = {
        {R"({"level":"info","ts":1.5,"msg":"using config from file"})", true, "[Caddy] "},
        {R"({"level":"debug","msg":"x"})", true, "[Caddy] "},
        {R"({"level":"warn","msg":"Caddyfile input is not formatted"})", true, "[Caddy Warning] "},
        {R"({"level":"error","msg":"listen"})", true, "[Caddy Error] "},
        {R"({"level":"fatal","msg":"x"})", false, "[Caddy Error] "},
        {"Error: loading initial config: bind: permission denied", true, "[Caddy Error] "},
        {"{not json", true, "[Caddy Error] "},
        {"plain words", false, "[Caddy] "},
    };
    // The line is printed on a mismatch, as the loop would otherwise not tell which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(launch::logPrefix(QString::fromUtf8(c.line), c.standardError), QString::fromUtf8(c.prefix))
            << c.line;
}
