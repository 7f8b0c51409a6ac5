#include "support/TempHome.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// One launch of the helper program with its own HOME.
std::unique_ptr<QProcess> launch(const QString& home, const QStringList& arguments = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(VELMORA_SINGLE_INSTANCE_HELPER), arguments);
    return process;
}

QByteArray nextLine(QProcess& process) {
    while (!process.canReadLine())
        if (!process.waitForReadyRead(10000))
            return process.readAll();
    return process.readLine().trimmed();
}

// The launch ended by itself: its status and what it printed.
std::pair<int, QByteArray> outcome(QProcess& process) {
    if (!process.waitForFinished(20000))
        return {-1, {}};
    return {process.exitCode(), process.readAll().trimmed()};
}

} // namespace

TEST(SingleInstance, ASecondLaunchForTheSameHomeShowsTheFirstAndExits) {
    velmora::test::TempHome home;
    velmora::test::TempHome otherHome;
    auto first = launch(home.path());
    ASSERT_EQ(nextLine(*first), QByteArray("first"));

    auto second = launch(home.path());
    EXPECT_EQ(outcome(*second), std::make_pair(3, QByteArray("other")));
    EXPECT_EQ(nextLine(*first), QByteArray("shown"));

    // Another home folder is another instance.
    auto elsewhere = launch(otherHome.path());
    EXPECT_EQ(nextLine(*elsewhere), QByteArray("first"));
    elsewhere->closeWriteChannel();
    EXPECT_EQ(outcome(*elsewhere).first, 0);

    auto third = launch(home.path());
    EXPECT_EQ(outcome(*third), std::make_pair(3, QByteArray("other")));
    EXPECT_EQ(nextLine(*first), QByteArray("shown"));
    first->closeWriteChannel();
    EXPECT_EQ(outcome(*first).first, 0);
}

TEST(SingleInstance, AnInstanceThatDiedLeavesNothingInTheWay) {
    velmora::test::TempHome home;
    auto crashed = launch(home.path());
    ASSERT_EQ(nextLine(*crashed), QByteArray("first"));
    ::kill(pid_t(crashed->processId()), SIGKILL); // its socket stays behind
    ASSERT_TRUE(crashed->waitForFinished(10000));

    auto next = launch(home.path());
    EXPECT_EQ(nextLine(*next), QByteArray("first"));
    auto later = launch(home.path());
    EXPECT_EQ(outcome(*later), std::make_pair(3, QByteArray("other")));
    EXPECT_EQ(nextLine(*next), QByteArray("shown"));
    next->closeWriteChannel();
    EXPECT_EQ(outcome(*next).first, 0);
}

// The application opens its socket only once its window has painted: a launch in between finds
// the lock taken, waits for the socket and is answered.
TEST(SingleInstance, ALaunchBeforeTheFirstListensWaitsForItAndIsAnswered) {
    velmora::test::TempHome home;
    auto first = launch(home.path(), {QStringLiteral("--listen-after"), QStringLiteral("700")});
    ASSERT_EQ(nextLine(*first), QByteArray("first"));

    auto second = launch(home.path());
    EXPECT_EQ(outcome(*second), std::make_pair(3, QByteArray("other")));
    EXPECT_EQ(nextLine(*first), QByteArray("shown"));
    first->closeWriteChannel();
    EXPECT_EQ(outcome(*first).first, 0);
}
