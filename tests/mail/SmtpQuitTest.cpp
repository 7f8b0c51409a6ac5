#include "SmtpTestSupport.h"

#include "mail/SmtpSession.h"

#include <QTcpServer>
#include <QTcpSocket>

#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::test;
using namespace velmora::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Quitting while a message is parsed stops the parse, returns within the bound of owned work, and
// leaves the message unacknowledged and unstored: the client sends it again.
TEST(SmtpQuit, TheContextStopsAMessageBeingParsedAndLeavesItUnanswered) {
    MailFixture f;
    LogCapture log;
    auto context = std::make_unique<SmtpContext>(f.storage, f.notifications, SmtpLimits{});
    std::atomic<bool> parsing{false};
    context->parseBeginning = [&parsing](const std::atomic<bool>& stopping) {
        parsing = true;
        // Held until quit says stop: a parse that is never told would hold it far past the bound.
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
    };
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    std::unique_ptr<SmtpSession> session;
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        session = std::make_unique<SmtpSession>(listener.nextPendingConnection(), *context);
        session->start();
    });
    LineClient c(listener.serverPort());
    EXPECT_EQ(c.readLine(), u"220 Velmora Maildock Server Ready"_s);
    EXPECT_EQ(converse(c, {"MAIL FROM:<a@shop.test>\r\n", "DATA\r\n"}).last(),
              u"354 Start mail input; end with <CRLF>.<CRLF>"_s);
    c.send("Subject: held\r\n\r\nbody\r\n.\r\n");
    ASSERT_TRUE(waitUntil([&parsing] { return parsing.load(); }));
    session.reset(); // the server's sessions go first
    context.reset();
    EXPECT_FALSE(log.containsPart(u"still runs at shut-down"_s));
    EXPECT_TRUE(log.containsPart(u"stopped parsing a message at shut-down"_s));
    EXPECT_TRUE(c.waitForClose());
    EXPECT_EQ(c.readLine(100), QString()); // no reply came for the message
    ASSERT_TRUE(f.storage.queue().waitIdle(60s));
    EXPECT_TRUE(f.storage.getEmailsNow(std::nullopt, 10).isEmpty());
}
