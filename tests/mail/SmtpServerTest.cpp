/*
 * Runs the capture server on real loopback sockets and checks which port it takes, what start and
 * stop do to the listener and its sessions, and how the limits on connections and idle time are
 * enforced. Most tests hand the server their own candidate ports, either ones the system has just
 * given out or 0, so the outcome does not hang on the usual mail ports being free. Connections are
 * accepted and dropped through the event loop, so the tests poll for those changes and read the
 * greeting before they go on.
 */
#include "SmtpTestSupport.h"

#include "mail/SmtpCaptureServer.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"

#include <QTcpServer>
#include <QTcpSocket>

#include "support/QtPrinters.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::test;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {
// Port 0 lets the system choose. The probe stops listening when it goes out of scope, so the
// number returned is no longer held by this process. It is 0 if the probe could not listen.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The server is a member of the derived struct, so it is destroyed before the storage and
// notification centre it was given. Nothing exists in it until make is called.
struct ServerFixture : MailFixture {
    std::unique_ptr<SmtpCaptureServer> server;
    void make(QList<int> candidates, SmtpLimits limits = {}) {
        server = std::make_unique<SmtpCaptureServer>(
            SmtpCaptureServer::Services{storage, notifications, nullptr}, std::move(candidates), limits);
    }
};
} // namespace

TEST(SmtpCaptureServer, CandidatePortsInOrder) {
    const QList<int> ports = SmtpCaptureServer::portCandidates();
    // The count fits 4 preferred ports followed by the range 10025 to 10099, which is 75 ports.
    // 10025 is in both, so it appears twice.
    ASSERT_EQ(ports.size(), 79);
    EXPECT_EQ(ports.mid(0, 5), (QList<int>{2525, 1587, 10025, 10587, 10025}));
    EXPECT_EQ(ports.back(), 10099);
    EXPECT_EQ(smtpCaptureServerErrorMessage(SmtpCaptureServerError::NoAvailableSMTPPorts),
              u"No available ports in SMTP range (1025-1099)"_s);
}

TEST(SmtpCaptureServer, TakesTheFirstCandidateItCanListenOn) {
    ServerFixture f;
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const int free = freePort();
    // The first candidate stays occupied by the listener above until the test ends, which forces
    // the server on to the second.
    f.make({taken.serverPort(), free});
    EXPECT_FALSE(f.server->isRunning());
    // Before a start the port reads 2525, even though the candidates given here do not include it.
    // The real port is known only after start.
    EXPECT_EQ(f.server->port(), 2525);
    LogCapture log;
    ASSERT_TRUE(f.server->start().ok());
    EXPECT_TRUE(f.server->isRunning());
    EXPECT_EQ(f.server->port(), free);
    EXPECT_TRUE(log.contains(u"✅ Maildock Server successfully started on port %1"_s.arg(free)));
    // A second start keeps the listener and the port.
    ASSERT_TRUE(f.server->start().ok());
    EXPECT_TRUE(log.contains(u"Maildock Server already running on port %1"_s.arg(free)));
    // A greeting on the same port shows that the second start left a working listener behind.
    LineClient client(free);
    EXPECT_EQ(client.readLine(), u"220 Velmora Maildock Server Ready"_s);
}

TEST(SmtpCaptureServer, FailsWhenEveryCandidateIsTaken) {
    ServerFixture f;
    QTcpServer a, b;
    ASSERT_TRUE(a.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(b.listen(QHostAddress::LocalHost, 0));
    f.make({a.serverPort(), b.serverPort()});
    LogCapture log;
    // This entry point is checked through the running state and the log line, not through a
    // returned result.
    f.server->startMailCaptureServer();
    EXPECT_FALSE(f.server->isRunning());
    EXPECT_TRUE(
        log.contains(u"Failed to start Maildock server: No available ports in SMTP range (1025-1099)"_s));
}

TEST(SmtpCaptureServer, StopClosesSessionsReleasesThePortAndRestartsOnIt) {
    PortManager ports(3990, 3999); // outlives the server, which releases its port on destruction
    ServerFixture f;
    // Built by hand because make passes no port manager, and this test needs one.
    f.server = std::make_unique<SmtpCaptureServer>(
        SmtpCaptureServer::Services{f.storage, f.notifications, &ports}, QList<int>{freePort()});
    f.server->stop(); // before any start: nothing happens
    ASSERT_TRUE(f.server->start().ok());
    const int port = f.server->port();
    LineClient a(port), b(port);
    a.readLine();
    b.readLine();
    // A client can be connected before the server has counted its session, so the count is polled.
    ASSERT_TRUE(waitUntil([&] { return f.server->connectionCount() == 2; }));
    a.send("QUIT\r\n");
    EXPECT_EQ(a.readLine(), u"221 Bye"_s);
    // The goodbye line can reach the client before the session is removed, hence another wait.
    ASSERT_TRUE(waitUntil([&] { return f.server->connectionCount() == 1; }));
    f.server->stop();
    EXPECT_FALSE(f.server->isRunning());
    // Checked without waiting: the sessions have to be gone by the time stop returns. The other
    // client sent no QUIT, so its close below comes from the server.
    EXPECT_EQ(f.server->connectionCount(), 0);
    EXPECT_TRUE(b.waitForClose());
    // The port is remembered across a stop, so whoever was told the number can go on using it.
    EXPECT_EQ(f.server->port(), port);
    // The same port again right away, although closed connections linger in TIME_WAIT.
    ASSERT_TRUE(f.server->start().ok());
    EXPECT_EQ(f.server->port(), port);
}

TEST(SmtpCaptureServer, ListensOnIpv6LoopbackToo) {
    ServerFixture f;
    f.make({0});
    ASSERT_TRUE(f.server->start().ok());
    QTcpSocket socket;
    // A plain socket is used because LineClient connects to the IPv4 loopback address only.
    socket.connectToHost(QHostAddress::LocalHostIPv6, quint16(f.server->port()));
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return socket.canReadLine(); }));
    // QTcpSocket::readLine keeps the line end, so the exact CR LF is checked here too.
    EXPECT_EQ(socket.readLine(), "220 Velmora Maildock Server Ready\r\n");
}

TEST(SmtpCaptureServer, BoundsConnectionsAndIdleTime) {
    ServerFixture f;
    SmtpLimits limits;
    limits.maxConnections = 1;
    limits.idleTimeout = std::chrono::milliseconds(300);
    f.make({0}, limits);
    ASSERT_TRUE(f.server->start().ok());
    LineClient first(f.server->port());
    EXPECT_EQ(first.readLine(), u"220 Velmora Maildock Server Ready"_s);
    LineClient second(f.server->port());
    // The first client still holds the single slot. The refusal has to come within its 300 ms of
    // idle time, since the timeout would free the slot.
    EXPECT_EQ(second.readLine(), u"421 Too many connections, try again later"_s);
    EXPECT_TRUE(second.waitForClose());
    // The first client has sent nothing since it connected, so its next line is the timeout
    // notice, followed by the close.
    EXPECT_EQ(first.readLine(), u"421 Idle timeout, closing connection"_s);
    EXPECT_TRUE(first.waitForClose());
}
