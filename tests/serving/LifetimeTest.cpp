// Each service that runs work in the background is destroyed while that work runs: nothing of it
// may be touched afterwards (the sanitizer build watches), and no answer arrives for it.
#include "ServingTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "serving/CaddyManager.h"
#include "serving/DNSMasqManager.h"
#include "serving/HostsFileManager.h"
#include "serving/SSLCertificateGenerator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;

namespace {

class ServingLifetimeTest : public ::testing::Test {
protected:
    ServingLifetimeTest()
        : paths(test::servingPaths(home))
        , runner(test::sandboxedRunner(paths), executor) {
        test::writeFile(paths.system.hostsFile, "127.0.0.1 localhost\n");
    }

    // Once every command run has ended and what it handed to the main thread has been delivered,
    // an answer that should not come would have come.
    void drainEvents() {
        ASSERT_TRUE(executor.waitIdle(std::chrono::seconds(60)));
        ASSERT_TRUE(test::deliverPostedEvents());
    }
    // Waits for the work to show the condition without running the event loop, so that no answer
    // reaches the main thread before the service goes.
    static bool seenWithoutDelivery(const std::function<bool()>& condition) {
        QDeadlineTimer bound(std::chrono::seconds(30));
        while (!condition() && !bound.hasExpired())
            QThread::msleep(2);
        return condition();
    }

    test::TempHome home;
    ServingPaths paths;
    ProcessCommandExecutor executor;
    PrivilegedRunner runner;
};

TEST_F(ServingLifetimeTest, CertificateGeneratorDestroyedMidGeneration) {
    bool answered = false;
    {
        QObject receiver; // goes with the generator, as a screen would
        SSLCertificateGenerator generator(paths, executor, runner);
        generator.generateCertificateAsync(QStringLiteral("gone.test"), 3000, &receiver,
                                           [&](const auto&) { answered = true; });
        QThread::msleep(20); // openssl is making the key now
    }
    drainEvents();
    EXPECT_FALSE(answered);
    // No one is left to save the site with HTTPS on (the application quit): the certificate made
    // meanwhile is not left trusted.
    EXPECT_FALSE(QFileInfo::exists(paths.certificatePath(QStringLiteral("gone.test"))));
    EXPECT_FALSE(QFileInfo::exists(paths.system.caCertificatesDir + QStringLiteral("/velmora-gone.test.crt")));
}

TEST_F(ServingLifetimeTest, CaddyManagerDestroyedMidValidationAndReload) {
    HostsFileManager hosts(paths.system.hostsFile, runner);
    int answers = 0;
    {
        CaddyManager manager(paths, ServingSettings{}, executor, hosts);
        manager.validateConfiguration(manager.caddyfileText(), [&](const CaddyOutcome&) { ++answers; });
        manager.reloadConfiguration([&](const CaddyOutcome&) { ++answers; });
        manager.installCertificateUtilities([&](bool) { ++answers; });
        manager.scheduleRootCATrust(std::chrono::milliseconds(1));
        QThread::msleep(20);
    }
    drainEvents();
    EXPECT_EQ(answers, 0);
}

TEST_F(ServingLifetimeTest, DnsmasqManagerDestroyedMidJob) {
    int answers = 0;
    {
        DNSMasqManager manager(paths, ServingSettings{}, executor, runner);
        manager.configureSystemResolver([&](const DNSMasqOutcome&) { ++answers; });
        manager.install([&](const DNSMasqOutcome&) { ++answers; });
        // The resolver's drop-in is written: its reload, and then the installation, are under way.
        ASSERT_TRUE(seenWithoutDelivery([this] { return QFileInfo::exists(runner.paths().resolverFile); }));
    }
    drainEvents();
    EXPECT_EQ(answers, 0);
}

TEST_F(ServingLifetimeTest, HostsFileManagerDestroyedMidOperation) {
    int answers = 0;
    {
        QObject receiver;
        HostsFileManager hosts(paths.system.hostsFile, runner);
        for (int i = 0; i < 5; ++i)
            hosts.execute([i](HostsFileManager& m) { return m.addDomain(QStringLiteral("s%1.test").arg(i)); },
                          &receiver, [&](const HostsResult<bool>&) { ++answers; });
        // The first change is written; the others run or wait.
        ASSERT_TRUE(seenWithoutDelivery([this] { return test::readFile(paths.system.hostsFile).contains("s0.test"); }));
    }
    drainEvents();
    EXPECT_EQ(answers, 0);
}

} // namespace
